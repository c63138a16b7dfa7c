// HostBridge: the only module that touches the host's injected API (`window.__VELLAM_HOST__`).
// Outside the desktop host every call resolves to an error value and callers fall back.
// Nothing here throws into the caller: command and window-operation results are HostResult values.

import {
  CHAR_DRAFT_TOOL_LABEL, CORRECT_TOOL_LABEL, MAIN_WINDOW_LABEL, WINDOW_COMMANDS, WINDOW_OPS, isToolWindowLabel, modulePopoutLabel,
  type ArgsOf, type HostCaller, type HostCommand, type ResultOf, type ToolWindowLabel, type WindowOp,
} from './commands';
import type { HostInvoke, HostResult, HostWindowHandle, Unlisten, VellamHostApi } from './host-api';

export type { HostResult, HostWindowHandle } from './host-api';
export type { WindowOp } from './commands';

declare global {
  interface Window { __VELLAM_HOST__?: VellamHostApi }
}

const toolClosers: Partial<Record<ToolWindowLabel, () => Promise<void> | void>> = {};
let toolCloseRunning = false;

function api(): VellamHostApi | undefined {
  const host = typeof window === 'undefined' ? undefined : window.__VELLAM_HOST__;
  return host && typeof host === 'object' ? host : undefined;
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  try { return JSON.stringify(e); } catch { return String(e); }
}

async function settle<T>(run: () => Promise<T> | T): Promise<HostResult<T>> {
  try {
    return { ok: true, value: await run() };
  } catch (e) {
    return { ok: false, error: errorText(e) };
  }
}

function commandCaller(): HostInvoke | undefined {
  const host = api();
  if (!host) return undefined;
  if (typeof host.core?.invoke === 'function') return host.core.invoke.bind(host.core);
  if (typeof host.invoke === 'function') return host.invoke.bind(host);
  return undefined;
}

function currentWindow(): HostWindowHandle | undefined {
  try {
    return api()?.window?.getCurrent?.() ?? undefined;
  } catch {
    return undefined;
  }
}

async function runCommand<T>(name: string, args: object): Promise<HostResult<T>> {
  const invoke = commandCaller();
  if (!invoke) return { ok: false, error: `宿主命令不可用：${name}` };
  return settle(() => invoke(name, args as Record<string, unknown>) as Promise<T>);
}

/** The label this page's window would have, judged from the page's own mode flags. */
export function labelFromRoot(root: HTMLElement = document.documentElement): string {
  if (root.classList.contains('correct-popout-active')) return CORRECT_TOOL_LABEL;
  if (root.classList.contains('char-draft-popout-active')) return CHAR_DRAFT_TOOL_LABEL;
  const tab = root.dataset.modulePopoutTab;
  if (tab) return modulePopoutLabel(tab);
  return MAIN_WINDOW_LABEL;
}

async function viaHandle(op: WindowOp, args: { value?: boolean }): Promise<HostResult> {
  const win = currentWindow();
  if (!win) return { ok: false, error: `窗口 API 不可用：${op}` };
  const call = (fn: (() => Promise<unknown>) | undefined, missing: string): Promise<HostResult> =>
    fn ? settle(fn) : Promise.resolve({ ok: false, error: missing });
  switch (op) {
    case 'minimize': return call(win.minimize?.bind(win), `窗口 API 不可用：${op}`);
    case 'maximize': return call(win.maximize?.bind(win), `窗口 API 不可用：${op}`);
    case 'unmaximize': return call(win.unmaximize?.bind(win), `窗口 API 不可用：${op}`);
    case 'is_maximized': return call(win.isMaximized?.bind(win), `窗口 API 不可用：${op}`);
    case 'close': return call(win.close?.bind(win), `窗口 API 不可用：${op}`);
    case 'toggle_maximize':
      if (win.toggleMaximize) return settle(() => win.toggleMaximize!());
      return settle(async () => {
        if (!win.isMaximized || !win.maximize || !win.unmaximize) throw new Error(`窗口 API 不可用：${op}`);
        return (await win.isMaximized()) ? win.unmaximize() : win.maximize();
      });
    case 'set_always_on_top':
      return call(win.setAlwaysOnTop ? () => win.setAlwaysOnTop!(Boolean(args.value)) : undefined, 'setAlwaysOnTop 不可用');
    case 'is_always_on_top':
      return call(win.isAlwaysOnTop?.bind(win), 'isAlwaysOnTop 不可用');
  }
}

export const HostBridge = {
  /** True when the page runs inside the desktop host. */
  get isDesktop(): boolean {
    return api() !== undefined;
  },

  /** The host's command caller, absent outside the host. Prefer `call`, which never throws. */
  get invoke(): HostInvoke | undefined {
    return commandCaller();
  },

  get currentLabel(): string {
    const host = api();
    const label = host?.label ?? currentWindow()?.label;
    return typeof label === 'string' && label ? label : labelFromRoot();
  },

  /** Runs a host command of the table; a missing host or a failed command gives an error value. */
  async call<C extends HostCommand<object, unknown>>(
    cmd: C,
    ...rest: Record<string, never> extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>]
  ): Promise<HostResult<ResultOf<C>>> {
    return runCommand<ResultOf<C>>(cmd.name, rest[0] ?? {});
  },

  /** `call` as an injectable caller for features that take one. */
  caller: ((cmd, args) => runCommand(cmd.name, args)) as HostCaller,

  /** Runs one window operation on the current window (command channel first, then the window handle). */
  async windowOp<T = unknown>(op: WindowOp, args: { value?: boolean } = {}): Promise<HostResult<T>> {
    if (!(WINDOW_OPS as readonly string[]).includes(op)) return { ok: false, error: `未知窗口命令：${op}` };
    const label = HostBridge.currentLabel;
    if (op === 'close' && !toolCloseRunning && isToolWindowLabel(label)) {
      const closer = toolClosers[label];
      if (closer) {
        toolCloseRunning = true;
        try {
          return (await settle(closer)) as HostResult<T>;
        } finally {
          toolCloseRunning = false;
        }
      }
    }
    const invoke = commandCaller();
    if (invoke) {
      const payload: Record<string, unknown> = { ...args, label };
      if (op === 'set_always_on_top') payload.value = Boolean(args.value);
      return settle(() => invoke(WINDOW_COMMANDS[op].name, payload) as Promise<T>);
    }
    return (await viaHandle(op, args)) as HostResult<T>;
  },

  /** The current window's handle, when the host offers one. */
  currentWindow,

  /** Turns an absolute file path into a URL the page may load; undefined outside the host. */
  convertFileSrc(path: string): string | undefined {
    try {
      return api()?.convertFileSrc?.(path);
    } catch {
      return undefined;
    }
  },

  /** Subscribes to the host's close request for this window; a no-op outside the host. */
  onCloseRequested(handler: () => void | Promise<void>): Unlisten {
    try {
      return api()?.onCloseRequested?.(handler) ?? (() => {});
    } catch {
      return () => {};
    }
  },

  /** A tool window's own close path; `windowOp('close')` in that tool window runs it instead. */
  setToolCloser(label: ToolWindowLabel, closer: (() => Promise<void> | void) | undefined): void {
    toolClosers[label] = closer;
  },
};
