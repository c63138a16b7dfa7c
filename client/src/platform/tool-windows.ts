// Detached windows, page side: the module popouts and the two tool windows (correction,
// character draft). Inside the desktop host they are host windows opened by command; in a plain
// browser they are ordinary pop-up windows. The main window records which tool is open and polls
// whether it still is; a tool window saves its own bounds when it closes.
//
// Geometry is kept in logical pixels throughout (`vellam_offline_ui_prefs`); the host converts.
// Nothing here shows a dialog: failures come back as values with the user-facing text, and the
// caller (a feature or the shell) shows them.

import { HostBridge } from './bridge';
import {
  CHAR_DRAFT_TOOL_LABEL, CORRECT_TOOL_LABEL, HOST_COMMANDS, isModulePopoutTab, type ModulePopoutTab, type ToolWindowLabel,
} from './commands';

export type ToolKind = 'correct' | 'char-draft';

/** Outer bounds of a window in logical pixels. */
export interface WindowGeometry { left: number; top: number; width: number; height: number }

export interface ToolSpec {
  label: ToolWindowLabel;
  title: string;
  /** The broadcast channel the tool and the main window talk over. */
  channel: string;
  /** Name of the browser pop-up window. */
  windowName: string;
  geomField: 'correctWindowGeom' | 'charDraftWindowGeom';
  placedField: 'correctWindowGeomUserPlaced' | 'charDraftWindowGeomUserPlaced';
  /** Root class and data flag the tool window carries. */
  rootClass: string;
  rootFlag: 'vellamCorrectPopout' | 'vellamCharDraftPopout';
  /** Said when the browser refuses the pop-up. */
  blockedMessage: string;
  /** The id of the tool's own close button. */
  closeButtonId: string;
}

export const TOOL_SPECS: Readonly<Record<ToolKind, ToolSpec>> = {
  correct: {
    label: CORRECT_TOOL_LABEL,
    title: '栖文 · 标点与病句纠错',
    channel: 'vellam-correct-tool-v1',
    windowName: 'vellam-tool-correct',
    geomField: 'correctWindowGeom',
    placedField: 'correctWindowGeomUserPlaced',
    rootClass: 'correct-popout-active',
    rootFlag: 'vellamCorrectPopout',
    blockedMessage: '无法打开纠错窗口，请检查浏览器是否拦截了弹出窗口。',
    closeButtonId: 'novelCorrectToolClose',
  },
  'char-draft': {
    label: CHAR_DRAFT_TOOL_LABEL,
    title: '栖文 · 待编辑角色',
    channel: 'vellam-char-draft-tool-v1',
    windowName: 'vellam-tool-char-draft',
    geomField: 'charDraftWindowGeom',
    placedField: 'charDraftWindowGeomUserPlaced',
    rootClass: 'char-draft-popout-active',
    rootFlag: 'vellamCharDraftPopout',
    blockedMessage: '无法打开待编辑窗口，请检查是否拦截了弹出窗口。',
    closeButtonId: 'charDraftToolClose',
  },
};

export const OFFLINE_UI_PREFS_KEY = 'vellam_offline_ui_prefs';
export const TOOL_MIN_WIDTH = 260;
export const TOOL_MIN_HEIGHT = 360;
export const TOOL_DEFAULT_WIDTH = 320;
export const TOOL_DEFAULT_HEIGHT = 720;
/** How often the main window asks whether an open tool window still exists. */
export const TOOL_POLL_MS = 1500;
/** After opening, the tool gets its state this much later. */
export const TOOL_STATE_DELAY_MS = 120;

export const POPOUT_BLOCKED_MESSAGE = '无法打开新窗口，请检查浏览器是否拦截了弹出窗口。';
export const POPOUT_NO_PROJECT_MESSAGE = '请先打开一个项目，再窗口化该功能区。';

// ---- which window this is ----

export function toolKindOfPage(search: string = location.search, root: HTMLElement = document.documentElement, label = HostBridge.currentLabel): ToolKind | null {
  const popout = new URLSearchParams(search).get('popout');
  for (const kind of Object.keys(TOOL_SPECS) as ToolKind[]) {
    const spec = TOOL_SPECS[kind];
    if (label === spec.label || root.dataset[spec.rootFlag] === '1' || popout === kind) return kind;
  }
  return null;
}

export function isToolWindow(kind: ToolKind): boolean {
  return toolKindOfPage() === kind;
}

// ---- addresses ----

/** The address of a detached window: the page's own absolute web address with this query (no
 * fragment) when it runs from a web server, else the built-in "index.html?" + query. */
export function detachedPageUrl(popout: string, projectId: string | null, pageHref: string = location.href): string {
  const q = new URLSearchParams({ popout });
  if (projectId) q.set('project', projectId);
  let base: URL | null = null;
  try { base = new URL(pageHref); } catch { base = null; }
  if (base && (base.protocol === 'http:' || base.protocol === 'https:')) {
    base.search = q.toString();
    base.hash = '';
    return base.toString();
  }
  return `index.html?${q.toString()}`;
}

// ---- stored geometry ----

type Prefs = Record<string, unknown>;

function readPrefs(storage: Storage | null = safeStorage()): Prefs {
  try {
    const raw = storage?.getItem(OFFLINE_UI_PREFS_KEY);
    const v: unknown = raw ? JSON.parse(raw) : {};
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Prefs) : {};
  } catch {
    return {};
  }
}

/** Merges `patch` into the stored preferences (every write keeps the other fields). */
export function writeOfflineUiPrefs(patch: Prefs, storage: Storage | null = safeStorage()): void {
  try {
    storage?.setItem(OFFLINE_UI_PREFS_KEY, JSON.stringify({ ...readPrefs(storage), ...patch }));
  } catch {
    /* storage unavailable: the geometry is not remembered */
  }
}

function safeStorage(): Storage | null {
  try { return typeof localStorage === 'undefined' ? null : localStorage; } catch { return null; }
}

function finiteGeometry(v: unknown): WindowGeometry | null {
  if (!v || typeof v !== 'object') return null;
  const g = v as Record<string, unknown>;
  const nums = [g.left, g.top, g.width, g.height];
  if (!nums.every((n) => typeof n === 'number' && Number.isFinite(n))) return null;
  return { left: g.left as number, top: g.top as number, width: g.width as number, height: g.height as number };
}

/** The stored bounds of a tool, only when the user left them there and all four are finite. */
export function readToolGeometry(kind: ToolKind, storage: Storage | null = safeStorage()): WindowGeometry | null {
  const spec = TOOL_SPECS[kind];
  const prefs = readPrefs(storage);
  return prefs[spec.placedField] === true ? finiteGeometry(prefs[spec.geomField]) : null;
}

export function storeToolGeometry(kind: ToolKind, geom: WindowGeometry, userPlaced: boolean, storage: Storage | null = safeStorage()): void {
  const spec = TOOL_SPECS[kind];
  writeOfflineUiPrefs({ [spec.geomField]: geom, [spec.placedField]: userPlaced }, storage);
}

/** Size limits and the on-screen check of a tool's bounds; `screenSize` is the available area.
 * With `onAnyMonitor` a finite position is kept as it is: the host checks it against the real
 * monitor list (a tool left on a second monitor lies outside this screen and stays there). */
export function sanitiseToolGeometry(
  g: Partial<WindowGeometry> | null, screenSize: { width: number; height: number }, onAnyMonitor = false,
): WindowGeometry {
  const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
  const w0 = num(g?.width);
  const h0 = num(g?.height);
  const width = Math.max(TOOL_MIN_WIDTH, w0 === undefined ? TOOL_DEFAULT_WIDTH : Math.round(w0));
  const height = Math.max(TOOL_MIN_HEIGHT, h0 === undefined ? TOOL_DEFAULT_HEIGHT : Math.round(h0));
  let left = num(g?.left);
  let top = num(g?.top);
  const sw = screenSize.width;
  const sh = screenSize.height;
  const offScreen = (l: number, t: number) => !onAnyMonitor && (l < 48 - width || t < -48 || l > sw - 48 || t > sh - 48);
  if (left === undefined || top === undefined || offScreen(left, top)) {
    left = Math.max(16, sw - width - 24);
    top = 48;
  }
  return { left: Math.round(left), top: Math.round(top), width, height };
}

function screenArea(): { width: number; height: number } {
  const s = typeof screen === 'undefined' ? undefined : screen;
  const width = s?.availWidth || window.innerWidth || 1280;
  const height = s?.availHeight || window.innerHeight || 800;
  return { width, height };
}

// ---- the main window's record of open tools ----

interface ToolRecord {
  open: boolean;
  popup: Window | null;
  poll: ReturnType<typeof setInterval> | null;
  onGone?: () => void;
}

const records: Record<ToolKind, ToolRecord> = {
  correct: { open: false, popup: null, poll: null },
  'char-draft': { open: false, popup: null, poll: null },
};

/** Whether the main window has this tool recorded as open. */
export function isToolWindowOpen(kind: ToolKind): boolean {
  return records[kind].open;
}

function stopPoll(rec: ToolRecord): void {
  if (rec.poll !== null) clearInterval(rec.poll);
  rec.poll = null;
}

function markClosed(kind: ToolKind): void {
  const rec = records[kind];
  rec.open = false;
  stopPoll(rec);
}

/** Asks the host (or the browser pop-up) whether the tool window still exists. */
export async function toolWindowExists(kind: ToolKind): Promise<boolean> {
  const rec = records[kind];
  if (rec.popup) return !rec.popup.closed;
  const cmd = kind === 'correct' ? HOST_COMMANDS.correctToolIsOpen : HOST_COMMANDS.charDraftToolIsOpen;
  const r = await HostBridge.call(cmd);
  return r.ok ? r.value === true : false;
}

function startPoll(kind: ToolKind): void {
  const rec = records[kind];
  stopPoll(rec);
  rec.poll = setInterval(() => {
    void toolWindowExists(kind).then((alive) => {
      if (alive || !rec.open) return;
      markClosed(kind);
      rec.onGone?.();
    });
  }, TOOL_POLL_MS);
}

export interface OpenToolOptions {
  /** The project the tool works on (the main window's current one). */
  projectId: string | null;
  /** The tool's default placement, used when no bounds were stored by the user. */
  defaultPlacement?: Partial<WindowGeometry>;
  /** Sends the tool its state; runs 120 ms after a host window opened, at once for a refocused pop-up. */
  sendState?: () => void;
  /** Runs when the poll finds the tool window gone without a "closed" message. */
  onExternallyClosed?: () => void;
}

export type OpenOutcome =
  | { ok: true; via: 'self' | 'host' | 'browser' }
  | { ok: false; message: string; error?: string };

/** Opens a tool window (or brings it forward). In the tool window itself nothing happens. */
export async function openToolWindow(kind: ToolKind, opts: OpenToolOptions): Promise<OpenOutcome> {
  if (isToolWindow(kind)) return { ok: true, via: 'self' };
  const spec = TOOL_SPECS[kind];
  const url = detachedPageUrl(kind, opts.projectId);
  const geom = sanitiseToolGeometry(readToolGeometry(kind) ?? opts.defaultPlacement ?? null, screenArea(), HostBridge.isDesktop);
  const rec = records[kind];
  rec.onGone = opts.onExternallyClosed;
  let hostError: string | undefined;
  if (HostBridge.isDesktop) {
    const cmd = kind === 'correct' ? HOST_COMMANDS.openCorrectTool : HOST_COMMANDS.openCharDraftTool;
    const r = await HostBridge.call(cmd, { url, title: spec.title, x: geom.left, y: geom.top, width: geom.width, height: geom.height });
    if (r.ok) {
      rec.open = true;
      rec.popup = null;
      startPoll(kind);
      if (opts.sendState) setTimeout(opts.sendState, TOOL_STATE_DELAY_MS);
      return { ok: true, via: 'host' };
    }
    hostError = r.error;
    console.warn(`[window] 打开${spec.title}失败`, r.error);
  }
  if (rec.popup && !rec.popup.closed) {
    rec.popup.focus();
    rec.open = true;
    opts.sendState?.();
    return { ok: true, via: 'browser' };
  }
  const features = `noopener,width=${geom.width},height=${geom.height},left=${geom.left},top=${geom.top}`;
  // With noopener the browser returns null even when it opened the window; open without it and
  // cut the opener link by hand, so the poll can see the window close.
  const popup = window.open(url, spec.windowName, features.replace('noopener,', ''));
  if (!popup) return { ok: false, message: spec.blockedMessage, error: hostError };
  try { popup.opener = null; } catch { /* cross-origin: nothing to cut */ }
  rec.popup = popup;
  rec.open = true;
  startPoll(kind);
  if (opts.sendState) setTimeout(opts.sendState, TOOL_STATE_DELAY_MS);
  return { ok: true, via: 'browser' };
}

function postClosed(kind: ToolKind): void {
  if (typeof BroadcastChannel !== 'function') return;
  try {
    const ch = new BroadcastChannel(TOOL_SPECS[kind].channel);
    ch.postMessage(kind === 'char-draft' ? { type: 'closed', userInitiated: true } : { type: 'closed' });
    ch.close();
  } catch (e) {
    console.warn('[window] 工具窗口关闭通知失败', e);
  }
}

async function runCloseCommand(kind: ToolKind): Promise<void> {
  const spec = TOOL_SPECS[kind];
  const cmd = kind === 'correct' ? HOST_COMMANDS.closeCorrectTool : HOST_COMMANDS.closeCharDraftTool;
  const r = await HostBridge.call(cmd);
  if (r.ok) return;
  console.warn(`[window] 关闭命令失败：${spec.label}`, r.error);
  if (HostBridge.currentLabel === spec.label) {
    const w = HostBridge.currentWindow();
    if (w?.close) {
      try { await w.close(); return; } catch (e) { console.warn('[window] 窗口句柄关闭失败', e); }
    }
    if (isToolWindow(kind)) window.close();
  }
}

/** Closes a tool window: from inside it (saves its bounds first) or from the main window. */
export async function closeToolWindow(kind: ToolKind): Promise<void> {
  const inside = isToolWindow(kind);
  if (inside) void saveToolGeometry(kind);
  postClosed(kind);
  await runCloseCommand(kind);
  if (!inside) {
    const rec = records[kind];
    if (rec.popup && !rec.popup.closed) rec.popup.close();
    rec.popup = null;
  }
  markClosed(kind);
}

/** The main window heard "closed" from the tool: record it as closed without closing again. */
export function noteToolWindowClosed(kind: ToolKind): void {
  markClosed(kind);
  records[kind].popup = null;
}

/** In a tool window: its current outer bounds, in logical pixels, stored as placed by the user. */
export async function saveToolGeometry(kind: ToolKind): Promise<void> {
  const ratio = window.devicePixelRatio || 1;
  const w = HostBridge.currentWindow();
  let geom: WindowGeometry | null = null;
  if (w) {
    try {
      const pos = await (w.outerPosition ?? w.innerPosition)?.call(w);
      const size = await (w.outerSize ?? w.innerSize)?.call(w);
      if (pos && size) geom = { left: pos.x / ratio, top: pos.y / ratio, width: size.width / ratio, height: size.height / ratio };
    } catch (e) {
      console.warn('[window] 读取窗口位置失败', e);
    }
  }
  geom ??= { left: window.screenX, top: window.screenY, width: window.outerWidth, height: window.outerHeight };
  if (finiteGeometry(geom)) storeToolGeometry(kind, geom, true);
}

/** In a tool window: mouse-down and click on a close control, and Escape, run `onClose` instead
 * (capture phase, once per window). Also saves the bounds when the page unloads. */
let captureInstalled = false;
export function installToolCloseCapture(kind: ToolKind, onClose: () => void = () => void closeToolWindow(kind)): void {
  if (captureInstalled) return;
  captureInstalled = true;
  const spec = TOOL_SPECS[kind];
  const isCloseTarget = (t: EventTarget | null): boolean =>
    t instanceof Element && (t.closest('.desktop-win-btn--close') !== null || t.closest(`#${spec.closeButtonId}`) !== null);
  const onPointer = (e: Event): void => {
    if (!isCloseTarget(e.target)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.type === 'click') onClose();
  };
  document.addEventListener('mousedown', onPointer, true);
  document.addEventListener('click', onPointer, true);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    onClose();
  }, true);
  window.addEventListener('pagehide', () => void saveToolGeometry(kind));
  HostBridge.setToolCloser(spec.label, () => closeToolWindow(kind));
  const w = HostBridge.currentWindow();
  void Promise.resolve(w?.onDestroyed?.(() => postClosed(kind))).catch(() => undefined);
}

// ---- module popouts ----

const popups = new Map<string, Window>();

/** Opens the detached window of a module tab (or brings it forward). `title` is the window title
 * ("栖文 · " + the module's title). An unknown tab is an error, never a blank window. */
export async function openModulePopout(tab: string, opts: { projectId: string | null; title: string }): Promise<OpenOutcome> {
  if (!isModulePopoutTab(tab)) return { ok: false, message: `无法窗口化：未知的功能区「${tab}」。` };
  if (!opts.projectId) return { ok: false, message: POPOUT_NO_PROJECT_MESSAGE };
  const url = detachedPageUrl(tab, opts.projectId);
  let hostError: string | undefined;
  if (HostBridge.isDesktop) {
    const r = await HostBridge.call(HOST_COMMANDS.openModulePopout, { tab: tab as ModulePopoutTab, url, title: opts.title });
    if (r.ok) return { ok: true, via: 'host' };
    hostError = r.error;
    console.warn(`[window] 打开窗口化功能区失败：${tab}`, r.error);
  }
  const existing = popups.get(tab);
  if (existing && !existing.closed) {
    existing.focus();
    return { ok: true, via: 'browser' };
  }
  const popup = window.open(url, `vellam-popout-${tab}`, 'width=1280,height=800');
  if (!popup) return { ok: false, message: POPOUT_BLOCKED_MESSAGE, error: hostError };
  try { popup.opener = null; } catch { /* nothing to cut */ }
  popups.set(tab, popup);
  return { ok: true, via: 'browser' };
}
