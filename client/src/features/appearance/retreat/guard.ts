// Retreat mode's say in navigation: while it is active only the manuscript may be shown until the
// goal is reached (reaching it and switching away ends retreat), and leaving for the project
// manager first asks. Whenever the workspace closes, retreat ends.

import type { NavigationGuard } from '../../../core/shell';

export const MSG_RETREAT_BLOCKS_SWITCH = '闭关进行中：请先完成目标，或点击工具栏「退出闭关」后再切换模块。';
export const MSG_RETREAT_CONFIRM_RETURN = '闭关目标尚未达成。确定要返回项目管理并结束闭关？';

/** The module retreat mode keeps the writer in. */
export const RETREAT_MODULE = 'novelBody';

export interface RetreatState { isActive(): boolean; goalReached(): boolean; end(): void | Promise<void> }
export interface GuardPrompts { alert(message: string): Promise<void>; confirm(message: string): Promise<boolean> }

export async function endIfActive(retreat: RetreatState): Promise<void> {
  if (!retreat.isActive()) return;
  try { await retreat.end(); } catch (e) { console.warn('[retreat] 结束闭关失败', e); }
}

export function retreatGuard(retreat: RetreatState, prompts: GuardPrompts): NavigationGuard {
  return {
    async beforeSwitch(to) {
      if (!retreat.isActive() || to === RETREAT_MODULE) return true;
      if (!retreat.goalReached()) {
        await prompts.alert(MSG_RETREAT_BLOCKS_SWITCH);
        return false;
      }
      await endIfActive(retreat);
      return true;
    },
    async beforeReturn() {
      if (!retreat.isActive() || retreat.goalReached()) return true;
      return prompts.confirm(MSG_RETREAT_CONFIRM_RETURN);
    },
  };
}
