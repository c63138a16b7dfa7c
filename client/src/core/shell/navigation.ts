// Navigation between the home screen and the workspace, and between modules. Guards and the
// steps of leaving the workspace are contributed by the features (see contributions.ts).

import { store } from '../store';
import { repairOnOpen } from '../model';
import { closeAllContextMenus } from './context-menu';
import {
  featureGate, flushEdits, homeScreen, isOnline, navigationGuards, projectOpeningSteps, safely, workspaceLeaveHandlers, type LeaveReason,
} from './contributions';
import { showAlert } from './dialogs';
import { renderModuleView } from './module-view';
import { isModuleName, moduleSpec, modulesAt } from './modules';
import { pageParams } from './page-params';
import { getCurrentModule, isWorkspaceShown, setCurrentModule, showProjectManagerScreen, showWorkspaceScreen } from './screens';
import { markSidebarActive, renderSidebar } from './sidebar';

/** Shows the home screen (the project manager) with its content drawn again. */
export function showHome(): void {
  showProjectManagerScreen();
  safely('绘制项目列表', () => homeScreen()?.render());
}

function leaveCurrentModule(): void {
  const current = getCurrentModule();
  if (!current) return;
  safely(`离开${moduleSpec(current)?.label ?? current}`, () => moduleSpec(current)?.renderer?.leave?.());
  flushEdits();
  setCurrentModule(null);
}

/**
 * Closes the open project's workspace: every contributed leave handler runs, then the current
 * module is left and the project stops being current. The one way out of the workspace.
 */
export async function leaveWorkspace(reason: LeaveReason): Promise<void> {
  for (const handler of workspaceLeaveHandlers()) {
    try {
      await handler(reason);
    } catch (e) {
      console.warn('[shell] 离开工作区的步骤失败', e);
    }
  }
  leaveCurrentModule();
  if (reason === 'return') store.touchProject();
  if (reason !== 'open') {
    store.setCurrentProject(null);
    document.getElementById('mainContent')?.replaceChildren();
  }
}

/** Opens a project and shows the workspace on the first module of the sidebar (a detached module
 * window: its own module); false when the project does not exist. */
export async function openProject(projectId: string): Promise<boolean> {
  const role = pageParams().role;
  if (role.kind === 'correct' || role.kind === 'char-draft') {
    if (!store.projects.some((p) => p.id === projectId)) return false;
    store.setCurrentProject(projectId);
    return true;
  }
  if (!store.projects.some((p) => p.id === projectId)) {
    void showAlert('项目不存在或已删除', { danger: true }).catch(() => undefined);
    return false;
  }
  // Just after start-up a project's chapters may still be on their way in: open it with them.
  if (!store.isProjectLoaded(projectId) && !(await store.loadProject(projectId).catch(() => null))) {
    void showAlert('项目的章节读取失败，请稍后重试；本机数据没有被改动。', { danger: true }).catch(() => undefined);
    return false;
  }
  await leaveWorkspace('open');
  store.setCurrentProject(projectId);
  const project = store.currentProject();
  if (project && repairOnOpen(project)) store.touchProject();
  for (const step of projectOpeningSteps()) {
    try {
      await step(projectId);
    } catch (e) {
      console.warn('[shell] 打开项目的步骤失败', e);
    }
  }
  showWorkspaceScreen();
  renderSidebar();
  const first = role.kind === 'module' ? role.tab : modulesAt('list')[0]?.name;
  if (first) void switchModule(first);
  return true;
}

/** Closes the open project and shows the project manager; false when the user stayed. */
export async function returnToProjects(): Promise<boolean> {
  for (const guard of navigationGuards()) {
    if (guard.beforeReturn && !(await guard.beforeReturn())) return false;
  }
  await leaveWorkspace('return');
  showHome();
  return true;
}

/** Back to the project manager after the account signed out (no questions asked). */
export async function closeProjectForSignOut(): Promise<void> {
  if (isWorkspaceShown()) {
    await leaveWorkspace('signOut');
    showProjectManagerScreen();
  }
  safely('绘制项目列表', () => homeScreen()?.render());
}

/** Refuses (with the reason shown) a module that is switched off or needs the network; null when it may be entered. */
function refuseUnavailable(target: string): Promise<boolean> | null {
  const spec = moduleSpec(target);
  if (spec?.gated) {
    const gate = featureGate(target);
    if (!gate.enabled) return showAlert(`「${gate.label}」暂未开放，请稍后再试。`).catch(() => true).then(() => false);
  }
  if (spec?.offlineMessage && !isOnline()) return showAlert(spec.offlineMessage).catch(() => true).then(() => false);
  return null;
}

/** Switches the workspace to a module; false when a guard kept the current one. */
export async function switchModule(target: string): Promise<boolean> {
  if (target === 'backToProjects') return returnToProjects();
  if (!isModuleName(target)) return false;
  closeAllContextMenus();

  const refused = refuseUnavailable(target);
  if (refused) return refused;

  const current = getCurrentModule();
  for (const guard of navigationGuards()) {
    if (guard.beforeSwitch && !(await guard.beforeSwitch(target, current))) return false;
  }

  leaveCurrentModule();
  setCurrentModule(target);
  markSidebarActive(target);
  renderModuleView(target, { resetPane: true });
  return true;
}
