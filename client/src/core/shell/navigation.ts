// Navigation between the project manager and the workspace, and between modules, with every guard
// the other features ask for (feature switches, the assistant's write lock, retreat mode).

import { store } from '../store';
import { migrateCharacterChangelogs } from '../model';
import { requestGridRender } from '../project-manager/grid';
import { closeAllContextMenus } from './context-menu';
import { MSG_CHAR_DRAFT_NO_PROJECT, MSG_CORRECT_NO_PROJECT } from './first-screen';
import { showAlert, showConfirm } from './dialogs';
import { renderModuleView } from './module-view';
import { GATED_MODULES, MODULES, isModuleName, type ModuleName } from './modules';
import { pageParams } from './page-params';
import { featureGate, hook, isOnline, moduleRenderer, safely } from './registry';
import { getCurrentModule, setCurrentModule, showProjectManagerScreen, showWorkspaceScreen } from './screens';
import { markSidebarActive, renderSidebar } from './sidebar';
import { showToast } from './toast';

export const MSG_RETREAT_BLOCKS_SWITCH = '闭关进行中：请先完成目标，或点击工具栏「退出闭关」后再切换模块。';
export const MSG_RETREAT_CONFIRM_RETURN = '闭关目标尚未达成。确定要返回项目管理并结束闭关？';
export const MSG_SANDBOX_OFFLINE = '沙盒工作台需联网后使用，请检查网络连接。';

async function endRetreatIfActive(): Promise<void> {
  const retreat = hook('retreat');
  if (retreat?.isActive()) {
    try { await retreat.end(); } catch (e) { console.warn('[shell] 结束闭关失败', e); }
  }
}

/** Runs the leave steps of the current module (the editor is flushed when the body is left). */
function leaveCurrentModule(): void {
  const current = getCurrentModule();
  if (!current) return;
  if (current === 'novelBody') safely('关闭纠错高亮', () => hook('correctionTool')?.clearHighlights?.());
  safely(`离开${MODULES[current].label}`, () => moduleRenderer(current)?.leave?.());
  if (current === 'novelBody') safely('保存正文', () => hook('editor')?.flushEditor());
  if (current === 'outline') safely('提交列标题', () => hook('outlineBoard')?.commitColumnTitleEdit());
  if (current === 'userProfile') safely('离开用户中心', () => hook('userProfile')?.leave());
}

/** Opens a project and shows the workspace; false when the project does not exist. */
export async function openProject(projectId: string): Promise<boolean> {
  const role = pageParams().role;
  if (role.kind === 'correct' || role.kind === 'char-draft') {
    if (!store.projects.some((p) => p.id === projectId)) return false;
    store.setCurrentProject(projectId);
    const message = role.kind === 'correct' ? MSG_CORRECT_NO_PROJECT : MSG_CHAR_DRAFT_NO_PROJECT;
    safely('刷新工具窗口', () => hook('toolWindow')?.enter(role.kind, projectId, message));
    return true;
  }
  if (!store.projects.some((p) => p.id === projectId)) {
    void showAlert('项目不存在或已删除', { danger: true }).catch(() => undefined);
    return false;
  }
  await endRetreatIfActive();
  safely('关闭正文浮层', () => hook('editor')?.closePopovers?.());
  safely('重置纠错状态', () => hook('correctionTool')?.reset());
  leaveCurrentModule();
  setCurrentModule(null);
  store.setCurrentProject(projectId);
  safely('重置地图视图', () => hook('mapView')?.reset());
  const project = store.currentProject();
  if (project && migrateCharacterChangelogs(project)) store.touchProject();

  const show = () => {
    showWorkspaceScreen();
    renderSidebar();
    safely('刷新云同步状态', () => hook('cloud')?.refreshStatus());
    void switchModule(role.kind === 'module' ? role.tab : 'novelBody');
  };
  const mirror = hook('chapterMirror');
  if (role.kind === 'module' || !mirror?.enabled()) {
    show();
  } else {
    try {
      await mirror.readInto(projectId);
    } catch (e) {
      console.warn('[shell] 读取章节文件失败', e);
    }
    if (store.currentProjectId === projectId) show();
  }
  return true;
}

/** Closes the open project and shows the project manager; false when the user stayed. */
export async function returnToProjects(): Promise<boolean> {
  const retreat = hook('retreat');
  if (retreat?.isActive() && !retreat.goalReached()) {
    const ok = await showConfirm(MSG_RETREAT_CONFIRM_RETURN, { danger: true }).catch(() => false);
    if (!ok) return false;
  }
  safely('关闭导出窗口', () => hook('exportDialog')?.close());
  await endRetreatIfActive();
  for (const tool of [hook('correctionTool'), hook('charDraftTool')]) {
    safely('关闭工具窗口', () => tool?.close());
    safely('重置工具状态', () => tool?.reset());
  }
  leaveCurrentModule();
  setCurrentModule(null);
  const projectId = store.currentProjectId;
  store.touchProject();
  const cloud = hook('cloud');
  if (projectId && cloud?.available()) safely('上传项目', () => cloud.upload(projectId));
  safely('重置地图视图', () => hook('mapView')?.reset());
  store.setCurrentProject(null);
  document.getElementById('mainContent')?.replaceChildren();
  showProjectManagerScreen();
  requestGridRender();
  return true;
}

/** Whether the sandbox may be entered now. */
export function sandboxAvailable(): boolean {
  return featureGate('sandbox').enabled && isOnline();
}

/** Switches the workspace to a module; false when a guard kept the current one. */
export async function switchModule(target: ModuleName | 'backToProjects'): Promise<boolean> {
  if (target === 'backToProjects') return returnToProjects();
  if (!isModuleName(target)) return false;
  closeAllContextMenus();

  if (GATED_MODULES.has(target)) {
    const gate = featureGate(target);
    if (!gate.enabled) {
      await showAlert(`「${gate.label}」暂未开放，请稍后再试。`).catch(() => undefined);
      return false;
    }
    if (target === 'sandbox' && !isOnline()) {
      await showAlert(MSG_SANDBOX_OFFLINE).catch(() => undefined);
      return false;
    }
  }

  const current = getCurrentModule();
  const lock = hook('assistantWriteLock');
  if (lock?.isWriting()) {
    if (current === 'aiAssistant' && target !== 'aiAssistant') {
      showToast(`${lock.label()}，请等待完成后再切换模块`);
      return false;
    }
    if (target === lock.targetModule()) {
      showToast(`${lock.label()}，请稍候`);
      return false;
    }
  }

  const retreat = hook('retreat');
  if (retreat?.isActive() && target !== 'novelBody') {
    if (!retreat.goalReached()) {
      await showAlert(MSG_RETREAT_BLOCKS_SWITCH).catch(() => undefined);
      return false;
    }
    await endRetreatIfActive();
  }

  leaveCurrentModule();
  setCurrentModule(target);
  markSidebarActive(target);
  renderModuleView(target, { resetPane: true });
  return true;
}
