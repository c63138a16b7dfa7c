// Public face of the application shell for features: the module list and the contribution
// points (guards, leave handlers, undo targets, caches, settings panes, the home screen), dialogs,
// toast, context menus, module dialogs and navigation.

export { isModuleName, isPopoutTab, moduleSpec, registerModule, setModuleRenderer } from './modules';
export type { ModuleRenderer, ModuleSpec, SidebarPlace } from './modules';
export {
  activeUndoTarget, addNavigationGuard, addUndoTarget, clearCaches, featureGate, flushEdits, moduleAvailable, moduleVisible, onFlushEdits,
  onLeaveWorkspace, onProjectOpening, registerCache, safely, setFeatureGateSource, setHomeScreen,
  addNewProjectPanel, addProjectCardAction, homeScreen, newProjectPanelList, projectCardActions, addDraftOpener, openDraft,
  homeRenderedSteps, onHomeRendered, projectRemote, setProjectRemote, setToolWindowView, chapterRewriting, onChapterRewrite,
} from './contributions';
export type {
  DraftOpener, FeatureGateResult, HomeScreen, LeaveHandler, LeaveReason, NavigationGuard, NewProjectPanel, NewProjectPanelSession,
  ChapterRewrite, ChapterRewriteKind, ProjectCardAction, ProjectCardBadge, ProjectOpenStep, ProjectRemote, RemoteProjectEntry, ToolWindowView, UndoTarget,
} from './contributions';
export { detachModule, modulePopoutButton } from './popout';
export { confirmThenRun, DIALOG_BUSY, isDialogOpen, promptThenRun, showAlert, showConfirm, showPrompt } from './dialogs';
export type { AlertOptions, ConfirmOptions, PromptOptions } from './dialogs';
export { showToast } from './toast';
export type { ToastKind } from './toast';
export { closeAllContextMenus, deleteMenuLabel, openContextMenu, openDeleteMenu } from './context-menu';
export type { MenuItem } from './context-menu';
export { hideModal, isModalShown, moduleModal, showModal } from './modal';
export { closeProjectForSignOut, openProject, returnToProjects, showHome, switchModule } from './navigation';
export { rerenderIfCurrent, showProjectsReplaced } from './events';
export { getCurrentModule, isProjectManagerShown, isWorkspaceShown } from './screens';
export { moduleHeader, renderEmptyState, renderModuleView } from './module-view';
export { renderSidebar } from './sidebar';
export { addSettingsSection, registerSettingsPane, settingsToggle } from './settings-screen';
export type { SettingsPaneSpec, SettingsSection } from './settings-screen';
export { pageParams } from './page-params';
export type { PageParams, WindowRole } from './page-params';
export { readAppSettings, writeAppSettings } from './app-settings';
export type { AppSettings } from './app-settings';
export { bootApplication } from './boot';
