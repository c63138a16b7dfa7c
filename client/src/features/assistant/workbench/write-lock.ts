/**
 * The module write lock: while the assistant writes its results into a story-bible module,
 * switching into that module, or away from the assistant, is refused. The lock is announced with
 * `vellam:assistant-write-lock` and the module's sidebar item is marked and disabled.
 */
import { addNavigationGuard, showToast } from '../../../core/shell';

export const WRITE_LOCK_EVENT = 'vellam:assistant-write-lock';
export const ASSISTANT_TAB = 'aiAssistant';

/** The modules the assistant writes into, with the label its notices use. */
export const WRITE_TARGETS: Record<string, string> = {
  outline: '大纲与细纲',
  setting: '世界观设定',
  character: '角色卡',
  skillTree: '技能树',
};

let locked: { tab: string; label: string } | null = null;

export function writeLockNotice(label: string): string {
  return `小栖正在将结果写入${label}功能区`;
}

function markNav(tab: string, on: boolean): void {
  for (const el of document.querySelectorAll<HTMLButtonElement>('.sidebar-item[data-module]')) {
    if (el.dataset.module !== tab) continue;
    // marked disabled, yet still clickable: the click reaches the guard, which says why
    el.classList.toggle('nav-item--write-locked', on);
    el.setAttribute('aria-disabled', String(on));
  }
}

/** Takes the lock for a module (a second lock replaces the first); returns its release. */
export function lockModule(tab: string): () => void {
  const label = WRITE_TARGETS[tab] ?? tab;
  if (locked) markNav(locked.tab, false);
  const mine = { tab, label };
  locked = mine;
  markNav(tab, true);
  window.dispatchEvent(new CustomEvent(WRITE_LOCK_EVENT, { detail: { active: true, tab, label } }));
  return () => {
    if (locked !== mine) return;
    locked = null;
    markNav(tab, false);
    window.dispatchEvent(new CustomEvent(WRITE_LOCK_EVENT, { detail: { active: false } }));
  };
}

export function currentWriteLock(): { tab: string; label: string } | null {
  return locked ? { ...locked } : null;
}

/** The refusal for a switch from `from` to `to` while locked, or null when it may go ahead. */
export function moduleWriteLock(to: string, from: string | null): string | null {
  if (!locked) return null;
  const notice = writeLockNotice(locked.label);
  if (to === locked.tab) return `${notice}，请稍候`;
  if (from === ASSISTANT_TAB && to !== ASSISTANT_TAB) return `${notice}，请等待完成后再切换模块`;
  return null;
}

/** Registers the lock with the shell's navigation. */
export function installWriteLockGuard(): () => void {
  return addNavigationGuard({
    beforeSwitch(to, from) {
      const refusal = moduleWriteLock(to, from);
      if (refusal) showToast(refusal, 'error');
      return refusal === null;
    },
    beforeReturn() {
      const refusal = moduleWriteLock('', ASSISTANT_TAB);
      if (refusal) showToast(refusal, 'error');
      return refusal === null;
    },
  });
}
