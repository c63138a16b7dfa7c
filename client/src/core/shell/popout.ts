// What the shell itself does in a detached module window: mark the root and the workspace so the
// sidebar is left out, and title the window after its module.

import { moduleSpec } from './modules';
import type { WindowRole } from './page-params';

export function applyModulePopoutFrame(role: WindowRole): void {
  if (role.kind !== 'module') return;
  const root = document.documentElement;
  root.classList.add('module-popout-active');
  root.dataset.modulePopoutTab = role.tab;
  document.getElementById('appContainer')?.classList.add('module-popout-mode');
  document.title = `栖文 · ${moduleSpec(role.tab)?.label ?? role.tab}`;
}
