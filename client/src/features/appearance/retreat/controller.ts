// Retreat mode on the page: entering and leaving, the progress refresh, the window-control lock,
// the host's shields (or browser full screen) and the guards the shell consults. Every outside
// effect is an injected dependency, so the controller runs the same in tests and in the page.

import { HOST_COMMANDS, type HostCaller } from '../../../platform/commands';
import { goalMet, progressOf, refreshIntervalMs, type Progress, type RetreatRecord } from './goal';
import { installRetreatKeys } from './keys';
import { writeRetreatPrefs, type GoalType, type PrefsStorage } from './prefs';
import { fetchRetreatQuote, type FetchJson } from './quote';

export const MSG_CONFIRM_EXIT = '闭关目标尚未达成，确定要退出闭关？';
export const CLASS_RETREAT = 'novel-retreat-mode';
export const CLASS_FOCUS = 'novel-focus-mode';
export const ROOT_RETREAT = 'vellam-retreat-active';
export const ROOT_MAXIMIZED = 'vellam-desktop--maximized';

export interface RetreatDeps {
  /** True when the host's commands are there (inside the desktop host). */
  hostAvailable(): boolean;
  call: HostCaller;
  bookLength(): number;
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  confirm(message: string): Promise<boolean>;
  /** The retreat lock of the window controls. */
  setLock(active: boolean, unlocked: boolean): void;
  fetchJson: FetchJson | null;
  fullscreen: { isFullscreen(): boolean; request(): Promise<void>; exit(): Promise<void> };
  appContainer(): HTMLElement | null;
  root(): HTMLElement;
  layoutPass(): void;
  refreshMaximized(): void | Promise<void>;
  storage: PrefsStorage | null;
}

export interface RetreatView {
  active: boolean;
  /** Shields and full screen come from the host (else the browser's full screen was asked for). */
  desktop: boolean;
  progress: Progress | null;
}

export interface RetreatController {
  start(goalType: GoalType, target: number): Promise<void>;
  end(): Promise<void>;
  isActive(): boolean;
  goalReached(): boolean;
  /** The toolbar button: ends at once when the goal is met, else after confirmation. */
  requestExit(): Promise<boolean>;
  refresh(): void;
  /** The manuscript view was rebuilt: set the classes again and refresh the display. */
  reapply(): void;
  view(): RetreatView;
  subscribe(fn: (v: RetreatView) => void): () => void;
  /** The capture-phase key listener (emergency exit, Alt+Tab); returns its removal. */
  installKeys(target?: EventTarget): () => void;
}

export function createRetreatController(deps: RetreatDeps): RetreatController {
  let record: RetreatRecord | null = null;
  let hostRunning = false;
  let enteredFullscreen = false;
  let timer: unknown = null;
  let run = 0;
  const listeners = new Set<(v: RetreatView) => void>();

  const view = (): RetreatView => ({
    active: record !== null,
    desktop: hostRunning,
    progress: record ? progressOf(record, deps.now(), deps.bookLength()) : null,
  });
  const notify = () => {
    const v = view();
    for (const fn of listeners) {
      try { fn(v); } catch (e) { console.warn('[retreat] 刷新闭关显示失败', e); }
    }
  };
  const setClasses = (on: boolean) => {
    const app = deps.appContainer();
    app?.classList.toggle(CLASS_RETREAT, on);
    app?.classList.toggle(CLASS_FOCUS, on);
  };

  function refresh(): void {
    if (!record) return;
    deps.setLock(true, goalMet(record, deps.now(), deps.bookLength()));
    notify();
  }

  async function enterBrowserFullscreen(): Promise<void> {
    if (deps.fullscreen.isFullscreen()) return;
    try {
      await deps.fullscreen.request();
      enteredFullscreen = true;
    } catch {
      // the browser may refuse (no user gesture); the page locks still apply
    }
  }

  async function start(goalType: GoalType, target: number): Promise<void> {
    if (record) return;
    const prefs = writeRetreatPrefs(goalType === 'chars' ? { goalType, targetChars: target } : { goalType, targetMinutes: target }, deps.storage);
    record = { goalType, targetChars: prefs.targetChars, targetMinutes: prefs.targetMinutes, startedAt: deps.now(), bookCharsStart: deps.bookLength() };
    const mine = ++run;
    setClasses(true);
    timer = deps.setInterval(refresh, refreshIntervalMs(goalType));
    refresh();

    if (deps.hostAvailable()) {
      const shieldQuote = await fetchRetreatQuote(deps.fetchJson);
      if (mine !== run) return;
      const r = await deps.call(HOST_COMMANDS.retreatBegin, { shieldQuote });
      if (mine !== run) {
        // ended while the host was starting: undo the host side too
        if (r.ok) void deps.call(HOST_COMMANDS.retreatEnd, {}).then((e) => { if (!e.ok) console.warn('[retreat] retreat_end 失败', e.error); });
        return;
      }
      if (r.ok) {
        hostRunning = true;
        deps.root().classList.add(ROOT_RETREAT, ROOT_MAXIMIZED);
        deps.layoutPass();
        notify();
        return;
      }
      console.warn('[retreat] retreat_begin 失败，改用浏览器全屏', r.error);
    }
    await enterBrowserFullscreen();
    notify();
  }

  async function end(): Promise<void> {
    if (!record) return;
    run += 1;
    const wasHost = hostRunning;
    const wasFullscreen = enteredFullscreen;
    hostRunning = false;
    enteredFullscreen = false;
    record = null;
    if (timer !== null) deps.clearInterval(timer);
    timer = null;
    setClasses(false);
    deps.root().classList.remove(ROOT_RETREAT);
    deps.setLock(false, true);
    notify();
    if (wasHost) {
      const r = await deps.call(HOST_COMMANDS.retreatEnd, {});
      if (!r.ok) console.warn('[retreat] retreat_end 失败', r.error);
      try { await deps.refreshMaximized(); } catch (e) { console.warn('[retreat] 刷新窗口状态失败', e); }
    }
    if (wasFullscreen) {
      try { await deps.fullscreen.exit(); } catch { /* already left */ }
    }
    deps.layoutPass();
  }

  const goalReached = () => goalMet(record, deps.now(), deps.bookLength());

  return {
    start,
    end,
    isActive: () => record !== null,
    goalReached,
    async requestExit() {
      if (!record) return false;
      if (!goalReached() && !(await deps.confirm(MSG_CONFIRM_EXIT))) return false;
      await end();
      return true;
    },
    refresh,
    reapply() {
      if (!record) return;
      setClasses(true);
      refresh();
    },
    view,
    subscribe(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    installKeys(target: EventTarget = window) {
      return installRetreatKeys(target, () => record !== null, () => void end());
    },
  };
}

/**
 * The mend at boot of the main page: a retreat left running by a page that reloaded or crashed
 * is ended, so the desktop is never left locked. `retreat_end` without a retreat does nothing.
 */
export async function endLeftoverRetreat(hostAvailable: boolean, isMainWindow: boolean, call: HostCaller): Promise<void> {
  if (!hostAvailable || !isMainWindow) return;
  const r = await call(HOST_COMMANDS.retreatEnd, {});
  if (!r.ok) console.warn('[retreat] 结束残留闭关失败', r.error);
}
