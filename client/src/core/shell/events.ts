// Page events the shell itself reacts to: remote configuration and connectivity (a module that
// became unavailable is left), and project lists changed by another window. Features listen to
// their own events and ask the shell to redraw through `rerenderIfCurrent`.

import { store } from '../store';
import { homeScreen, moduleAvailable, safely } from './contributions';
import { renderModuleView } from './module-view';
import { modulesAt, moduleSpec } from './modules';
import { switchModule } from './navigation';
import { getCurrentModule, isProjectManagerShown, isWorkspaceShown } from './screens';
import { renderSidebar } from './sidebar';

/** Draws a module again when it is the one shown. */
export function rerenderIfCurrent(name: string): void {
  if (getCurrentModule() === name && isWorkspaceShown()) renderModuleView(name);
}

function onAvailabilityChange(): void {
  if (isWorkspaceShown()) renderSidebar();
  const current = getCurrentModule();
  if (current && !moduleAvailable(current)) {
    const fallback = modulesAt('list').find((m) => m.name !== current && moduleAvailable(m.name));
    if (fallback) void switchModule(fallback.name);
  }
}

/** Tells the views that these projects were replaced in the store from outside this window's
 * editors (another window, or a copy taken from the service): they draw them again. */
export function showProjectsReplaced(changedIds: readonly string[]): void {
  onExternalChange(changedIds);
}

/** Re-renders what shows data of projects that another window changed. */
function onExternalChange(changedIds: readonly string[]): void {
  if (isProjectManagerShown()) safely('绘制项目列表', () => homeScreen()?.render());
  const current = getCurrentModule();
  const projectId = store.currentProjectId;
  if (!current || !projectId || !isWorkspaceShown()) return;
  if (!store.projects.some((p) => p.id === projectId)) return;
  if (changedIds.length > 0 && !changedIds.includes(projectId)) return;
  renderSidebar();
  const renderer = moduleSpec(current)?.renderer;
  if (renderer?.onExternalChange) safely('刷新模块', () => renderer.onExternalChange!(changedIds));
  else renderModuleView(current);
}

export function subscribeShellEvents(): void {
  window.addEventListener('vellam:remote-config', onAvailabilityChange);
  window.addEventListener('offline', onAvailabilityChange);
  window.addEventListener('online', onAvailabilityChange);
  store.onExternalChange(onExternalChange);
}
