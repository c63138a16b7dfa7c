// Retreat lock on the window controls: set by retreat mode with its two flags (directly, or by the
// page event `vellam:retreat-lock` with detail {active, unlocked}); the lock is on while retreat is
// active and not yet unlocked. While on, every control is disabled.

import { controlStrip } from './chrome-dom';

export const RETREAT_LOCK_TITLE = '闭关进行中，完成目标后可操作窗口';

let locked = false;
const releaseListeners = new Set<() => void>();

export function isRetreatLocked(): boolean {
  return locked;
}

/** Called when the lock goes off (the chrome refreshes its titles and states). */
export function onRetreatLockReleased(fn: () => void): () => void {
  releaseListeners.add(fn);
  return () => releaseListeners.delete(fn);
}

export function setRetreatLock(active: boolean, unlocked: boolean): void {
  const next = active && !unlocked;
  const changed = next !== locked;
  locked = next;
  applyRetreatLock();
  if (changed && !next) for (const fn of releaseListeners) fn();
}

/** Applies the current lock state to every control strip on the page. */
export function applyRetreatLock(): void {
  const strips = document.querySelectorAll<HTMLElement>('.desktop-window-controls');
  for (const strip of strips) {
    strip.classList.toggle('desktop-window-controls--retreat-locked', locked);
    if (locked) strip.setAttribute('aria-disabled', 'true');
    else strip.removeAttribute('aria-disabled');
    for (const btn of strip.querySelectorAll<HTMLButtonElement>('.desktop-win-btn')) {
      btn.disabled = locked;
      if (locked) {
        btn.tabIndex = -1;
        btn.title = RETREAT_LOCK_TITLE;
        btn.setAttribute('aria-label', RETREAT_LOCK_TITLE);
      } else {
        btn.removeAttribute('tabindex');
      }
    }
  }
  if (!locked) {
    const restore = (sel: string, title: string) => {
      const btn = controlStrip()?.querySelector<HTMLButtonElement>(sel);
      if (btn) { btn.title = title; btn.setAttribute('aria-label', title); }
    };
    restore('.desktop-win-btn--min', '最小化');
    restore('.desktop-win-btn--close', '关闭');
  }
}
