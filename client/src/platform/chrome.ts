// Desktop window chrome, started once at page boot in every window of the desktop host:
// wraps the page in the desktop shell, inserts the control strip and drag rails, binds the
// controls, tracks the maximised state and keeps the strip docked. Does nothing in a browser.

import { HostBridge } from './bridge';
import { ensureControlStrip, ensureDragRails, stripButton, type StripButton } from './chrome-dom';
import { scheduleLayoutPass } from './layout';
import { refreshPin, restorePin, togglePin } from './pin';
import { applyRetreatLock, isRetreatLocked, onRetreatLockReleased, setRetreatLock } from './retreat-lock';

const BOUND_FLAG = 'vellamBound';
let started = false;
let resizeSubscribed = false;

/** Moves every body child except the boot splash into `desktopShell > desktopShellContent`. */
export function wrapDesktopShell(): void {
  if (document.getElementById('desktopShell')) return;
  const shell = document.createElement('div');
  shell.id = 'desktopShell';
  shell.className = 'desktop-shell';
  const content = document.createElement('div');
  content.id = 'desktopShellContent';
  content.className = 'desktop-shell-content';
  for (const child of [...document.body.childNodes]) {
    if (child instanceof HTMLElement && child.id === 'vellamBootSplash') continue;
    if (child instanceof HTMLScriptElement) continue;
    content.append(child);
  }
  shell.append(content);
  const splash = document.getElementById('vellamBootSplash');
  if (splash?.parentElement === document.body) splash.after(shell);
  else document.body.prepend(shell);
}

export async function refreshMaximizedState(): Promise<void> {
  const r = await HostBridge.windowOp<boolean>('is_maximized');
  if (!r.ok) return;
  const maximized = Boolean(r.value);
  const btn = stripButton('max');
  if (btn) {
    if (!isRetreatLocked()) {
      const title = maximized ? '还原' : '最大化';
      btn.title = title;
      btn.setAttribute('aria-label', title);
    }
    const icon = btn.querySelector('i');
    if (icon) icon.className = maximized ? 'fa-regular fa-clone' : 'fa-regular fa-square';
  }
  document.documentElement.classList.toggle('vellam-desktop--maximized', maximized);
  scheduleLayoutPass();
}

function logFailure(what: string, r: { ok: boolean; error?: string }): void {
  if (!r.ok) console.warn(`[window] ${what}失败`, r.error);
}

async function toggleMaximize(): Promise<void> {
  const r = await HostBridge.windowOp('toggle_maximize');
  if (!r.ok) {
    logFailure('切换最大化', r);
    const state = await HostBridge.windowOp<boolean>('is_maximized');
    if (state.ok) logFailure('最大化', await HostBridge.windowOp(state.value ? 'unmaximize' : 'maximize'));
  }
  await refreshMaximizedState();
}

const ACTIONS: Record<StripButton, () => Promise<void>> = {
  min: async () => logFailure('最小化', await HostBridge.windowOp('minimize')),
  max: toggleMaximize,
  close: async () => logFailure('关闭窗口', await HostBridge.windowOp('close')),
  pin: togglePin,
};

function bindControls(): void {
  for (const kind of Object.keys(ACTIONS) as StripButton[]) {
    const btn = stripButton(kind);
    if (!btn || btn.dataset[BOUND_FLAG] === '1') continue;
    btn.dataset[BOUND_FLAG] = '1';
    btn.addEventListener('click', (e) => {
      e.stopPropagation();
      if (isRetreatLocked()) return;
      ACTIONS[kind]().catch((err) => console.warn('[window] 窗口操作失败', err));
    });
  }
}

function subscribeResize(): void {
  if (resizeSubscribed) return;
  resizeSubscribed = true;
  const win = HostBridge.currentWindow();
  try {
    void win?.onResized?.(() => {
      void refreshMaximizedState();
      void refreshPin();
    });
  } catch (e) {
    console.warn('[window] 无法订阅窗口尺寸变化', e);
  }
  window.addEventListener('resize', () => scheduleLayoutPass());
}

/** Tells the chrome that the workspace navigation was collapsed or expanded. */
export function setNavCollapsedChrome(collapsed: boolean): void {
  if (!HostBridge.isDesktop) return;
  document.documentElement.classList.toggle('desktop-nav-collapsed', collapsed);
  scheduleLayoutPass();
}

function whenReady(fn: () => void): void {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
  else fn();
}

/** Page start of the desktop chrome; returns false (and changes nothing) outside the host. */
export function startDesktopChrome(): boolean {
  if (!HostBridge.isDesktop) return false;
  if (started) return true;
  started = true;
  document.documentElement.classList.add('vellam-desktop');
  whenReady(() => {
    wrapDesktopShell();
    ensureControlStrip();
    ensureDragRails();
    bindControls();
    applyRetreatLock();
    onRetreatLockReleased(() => {
      void refreshMaximizedState();
      void refreshPin();
    });
    subscribeResize();
    window.addEventListener('vellam:retreat-lock', (e) => {
      const d = (e as CustomEvent<{ active?: boolean; unlocked?: boolean } | null>).detail;
      setRetreatLock(Boolean(d?.active), Boolean(d?.unlocked));
    });
    void refreshMaximizedState();
    void restorePin();
    scheduleLayoutPass();
  });
  return true;
}
