// Page events the shell reacts to: remote configuration and connectivity, cloud lists, sign-out,
// theme changes, module refresh requests, the assistant's full-summary shortcut, and project
// lists changed by another window.

import { store } from '../store';
import { requestGridRender } from '../project-manager/grid';
import { renderModuleView } from './module-view';
import type { ModuleName } from './modules';
import { sandboxAvailable, switchModule } from './navigation';
import { hook, moduleRenderer, safely } from './registry';
import { getCurrentModule, isProjectManagerShown, isWorkspaceShown, setCurrentModule, showProjectManagerScreen } from './screens';
import { renderSidebar } from './sidebar';

function rerenderIfCurrent(name: ModuleName): void {
  if (getCurrentModule() === name && isWorkspaceShown()) renderModuleView(name);
}

function onAvailabilityChange(): void {
  if (isWorkspaceShown()) renderSidebar();
  if (getCurrentModule() === 'sandbox' && !sandboxAvailable()) void switchModule('novelBody');
}

function onSignedOut(): void {
  if (isWorkspaceShown()) {
    safely('结束闭关', () => hook('retreat')?.isActive() && hook('retreat')?.end());
    for (const tool of [hook('correctionTool'), hook('charDraftTool')]) {
      safely('关闭工具窗口', () => tool?.close());
      safely('重置工具状态', () => tool?.reset());
    }
    const current = getCurrentModule();
    if (current) safely('离开模块', () => moduleRenderer(current)?.leave?.());
    if (current === 'novelBody') safely('保存正文', () => hook('editor')?.flushEditor());
    setCurrentModule(null);
    store.setCurrentProject(null);
    document.getElementById('mainContent')?.replaceChildren();
    showProjectManagerScreen();
  }
  requestGridRender();
  safely('刷新云同步状态', () => hook('cloud')?.refreshStatus());
}

/** Re-renders what shows data of projects that another window changed. */
function onExternalChange(changedIds: readonly string[]): void {
  if (isProjectManagerShown()) requestGridRender();
  const current = getCurrentModule();
  const projectId = store.currentProjectId;
  if (!current || !projectId || !isWorkspaceShown()) return;
  if (!store.projects.some((p) => p.id === projectId)) return;
  if (changedIds.length > 0 && !changedIds.includes(projectId)) return;
  renderSidebar();
  const renderer = moduleRenderer(current);
  if (renderer?.onExternalChange) safely('刷新模块', () => renderer.onExternalChange!(changedIds));
  else renderModuleView(current);
}

export function subscribeShellEvents(): void {
  window.addEventListener('vellam:remote-config', onAvailabilityChange);
  window.addEventListener('offline', onAvailabilityChange);
  window.addEventListener('online', onAvailabilityChange);
  window.addEventListener('vellam:cloud-projects', () => {
    if (isProjectManagerShown()) requestGridRender();
  });
  // Only a change from a signed-in user to none closes the project: a start without any account
  // also announces "no user", and must not throw the writer out of the project just opened.
  let hadUser = Boolean(hook('session')?.signedIn());
  window.addEventListener('vellam:user-session', (e) => {
    const detail = (e as CustomEvent).detail as { user?: unknown } | null | undefined;
    const hasUser = Boolean(detail?.user);
    if (!hasUser && hadUser) onSignedOut();
    hadUser = hasUser;
  });
  window.addEventListener('vellam:theme-bg', () => {
    safely('应用正文字体', () => hook('editor')?.applyFonts?.());
    rerenderIfCurrent('themeBackground');
  });
  window.addEventListener('vellam:outline-board-changed', () => rerenderIfCurrent('outline'));
  window.addEventListener('vellam:settings-drafts-changed', () => rerenderIfCurrent('setting'));
  window.addEventListener('vellam:characters-drafts-changed', () => rerenderIfCurrent('character'));
  window.addEventListener('vellam:open-xiaoqi-full-summary', () => {
    void switchModule('aiAssistant').then((ok) => {
      if (!ok) return;
      requestAnimationFrame(() =>
        window.dispatchEvent(new CustomEvent('vellam:xiaoqi-smart-summary', {
          detail: { prompt: '全文归纳', scope: 'fullBody', autoSend: false, openPanel: true },
        })),
      );
    });
  });
  store.onExternalChange(onExternalChange);
}
