// Always-on-top pin of sub-windows (module popouts and the two tool windows).
// The state is the host's always-on-top flag, mirrored in local storage under a per-window key.

import { HostBridge } from './bridge';
import { stripButton } from './chrome-dom';
import { isRetreatLocked } from './retreat-lock';
import { MAIN_WINDOW_LABEL, modulePopoutLabel, modulePopoutTab } from './commands';

export const PIN_KEY_BASE = 'vellam_subwin_pin';

/** Storage key of a window's pin: per popout tab, else per label, else the bare base key. */
export function pinStorageKey(label: string, popoutTab?: string | null): string {
  if (popoutTab) return `${PIN_KEY_BASE}_${modulePopoutLabel(popoutTab)}`;
  if (label && label !== MAIN_WINDOW_LABEL) return `${PIN_KEY_BASE}_${label}`;
  return PIN_KEY_BASE;
}

export function isSubWindowLabel(label: string): boolean {
  return label !== MAIN_WINDOW_LABEL;
}

function currentPopoutTab(): string | null {
  const tab = document.documentElement.dataset.modulePopoutTab;
  if (tab) return tab;
  return modulePopoutTab(HostBridge.currentLabel);
}

export function currentPinKey(): string {
  return pinStorageKey(HostBridge.currentLabel, currentPopoutTab());
}

export function readStoredPin(key: string): boolean {
  try {
    return localStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

export function storePin(key: string, pinned: boolean): void {
  try {
    localStorage.setItem(key, pinned ? '1' : '0');
  } catch {
    /* storage unavailable: the pin simply is not remembered */
  }
}

export async function readPinned(key = currentPinKey()): Promise<boolean> {
  const r = await HostBridge.windowOp<boolean>('is_always_on_top');
  return r.ok ? Boolean(r.value) : readStoredPin(key);
}

/** Shows a pin state on the strip's pin button and on the floating-tool pin buttons. */
export function showPinState(pinned: boolean): void {
  const btn = stripButton('pin');
  if (btn) {
    if (!isRetreatLocked()) {
      const title = pinned ? '取消置顶' : '窗口置顶';
      btn.title = title;
      btn.setAttribute('aria-label', title);
    }
    btn.setAttribute('aria-pressed', String(pinned));
    btn.classList.toggle('desktop-win-btn--pin-active', pinned);
  }
  for (const el of document.querySelectorAll<HTMLElement>('.float-tool-pin-btn')) {
    el.classList.toggle('float-tool-pin-btn--active', pinned);
    el.setAttribute('aria-pressed', String(pinned));
    el.title = pinned ? '取消置顶' : '置顶显示';
  }
}

export async function refreshPin(): Promise<void> {
  if (!isSubWindowLabel(HostBridge.currentLabel)) return;
  showPinState(await readPinned());
}

export async function togglePin(): Promise<void> {
  const key = currentPinKey();
  const next = !(await readPinned(key));
  const r = await HostBridge.windowOp('set_always_on_top', { value: next });
  if (!r.ok) console.warn('[window] 置顶切换失败', r.error);
  storePin(key, next);
  await refreshPin();
}

/** At start in a sub-window: re-apply a stored pin, then show the state. */
export async function restorePin(): Promise<void> {
  if (!isSubWindowLabel(HostBridge.currentLabel)) return;
  const key = currentPinKey();
  if (readStoredPin(key)) {
    const r = await HostBridge.windowOp('set_always_on_top', { value: true });
    if (!r.ok) console.warn('[window] 恢复置顶失败', r.error);
  }
  await refreshPin();
}
