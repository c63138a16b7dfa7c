// Which screen a window shows first, decided from its role, its address and the stored state.

import type { WindowRole } from './page-params';

export const MSG_CHAR_DRAFT_NO_PROJECT = '请先在主窗口打开项目，待编辑角色会同步显示在此。';
export const MSG_CORRECT_NO_PROJECT = '请先在主窗口打开项目，再点击「纠错」。';
export const MSG_POPOUT_NO_PROJECT = '请先在主窗口打开项目，再点击工具栏「窗口化」。';

export interface FirstScreenInput {
  role: WindowRole;
  projectParam: string | null;
  lastProjectId: string | null;
  openLastProjectOnLaunch: boolean;
  exists(id: string): boolean;
}

export type FirstScreen =
  | { kind: 'tool'; tool: 'correct' | 'char-draft'; projectId: string | null; message: string }
  | { kind: 'open'; projectId: string }
  | { kind: 'popoutEmpty'; message: string }
  | { kind: 'manager' };

export function chooseFirstScreen(i: FirstScreenInput): FirstScreen {
  const named = (id: string | null) => (id && i.exists(id) ? id : null);
  const candidate = named(i.projectParam) ?? named(i.lastProjectId);
  switch (i.role.kind) {
    case 'char-draft':
      return { kind: 'tool', tool: 'char-draft', projectId: candidate, message: MSG_CHAR_DRAFT_NO_PROJECT };
    case 'correct':
      return { kind: 'tool', tool: 'correct', projectId: candidate, message: MSG_CORRECT_NO_PROJECT };
    case 'module':
      return candidate ? { kind: 'open', projectId: candidate } : { kind: 'popoutEmpty', message: MSG_POPOUT_NO_PROJECT };
    case 'main': {
      const last = i.openLastProjectOnLaunch ? named(i.lastProjectId) : null;
      return last ? { kind: 'open', projectId: last } : { kind: 'manager' };
    }
  }
}
