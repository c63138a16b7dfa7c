// Public face of the application shell for feature modules: registries and hooks, dialogs, toast,
// context menus, module dialogs and navigation.

export { MODULES, MODULE_NAMES, POPOUT_TABS, isModuleName, isPopoutTab } from './modules';
export type { ModuleInfo, ModuleName, PopoutTab } from './modules';
export {
  clearCaches, currentEditHistory, featureGate, hook, moduleVisible, registerCache, registerEditHistory,
  registerModule, setHook,
} from './registry';
export type { EditHistoryPort, FeatureGateResult, ModuleRenderer, ShellHooks } from './registry';
export { confirmThenRun, DIALOG_BUSY, isDialogOpen, promptThenRun, showAlert, showConfirm, showPrompt } from './dialogs';
export type { AlertOptions, ConfirmOptions, PromptOptions } from './dialogs';
export { showToast } from './toast';
export type { ToastKind } from './toast';
export { closeAllContextMenus, deleteMenuLabel, openContextMenu, openDeleteMenu } from './context-menu';
export type { MenuItem } from './context-menu';
export { hideModal, showModal } from './modal';
export { openProject, returnToProjects, sandboxAvailable, switchModule } from './navigation';
export { getCurrentModule, isProjectManagerShown, isWorkspaceShown } from './screens';
export { moduleHeader, renderEmptyState, renderModuleView } from './module-view';
export { renderSidebar } from './sidebar';
export { pageParams } from './page-params';
export type { PageParams, WindowRole } from './page-params';
export { readAppSettings, writeAppSettings } from './app-settings';
export type { AppSettings } from './app-settings';
export { bootApplication } from './boot';
