// The window's role, told by the page address: `popout` ("correct", "char-draft" or a module tab)
// and `project` (the id of the project to show).

import { isPopoutTab } from './modules';

export type WindowRole =
  | { kind: 'main' }
  | { kind: 'correct' }
  | { kind: 'char-draft' }
  | { kind: 'module'; tab: string };

export interface PageParams { role: WindowRole; projectId: string | null }

export function parsePageParams(search: string, root?: HTMLElement): PageParams {
  const q = new URLSearchParams(search);
  const popout = q.get('popout');
  const projectId = q.get('project')?.trim() || null;
  let role: WindowRole = { kind: 'main' };
  if (popout === 'correct' || root?.dataset.vellamCorrectPopout === '1') role = { kind: 'correct' };
  else if (popout === 'char-draft' || root?.dataset.vellamCharDraftPopout === '1') role = { kind: 'char-draft' };
  else if (isPopoutTab(popout)) role = { kind: 'module', tab: popout };
  return { role, projectId };
}

/** This window's parameters. Read anew each time: a module tab counts once its feature registered it. */
export function pageParams(): PageParams {
  return parsePageParams(location.search, document.documentElement);
}
