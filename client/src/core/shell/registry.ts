// Extension points of the shell. Every hook defaults to "not present", so the shell runs alone;
// feature code registers its part when it loads.

import type { ModuleName } from './modules';
import { GATED_MODULES, MODULES } from './modules';

/** A module renderer: draws into the element it is given; `leave` runs when the module is left. */
export interface ModuleRenderer {
  render(main: HTMLElement): void;
  leave?(): void;
  /** Another window changed the stored projects; without it the module is re-rendered. */
  onExternalChange?(changedIds: readonly string[]): void;
}

export interface FeatureGateResult { enabled: boolean; label?: string }

/** Hooks the navigation guards and paths consult. */
export interface ShellHooks {
  retreat: { isActive(): boolean; goalReached(): boolean; end(): void | Promise<void> };
  assistantWriteLock: { isWriting(): boolean; label(): string; targetModule(): ModuleName | null };
  editor: { flushEditor(): void; closePopovers?(): void; applyFonts?(): void };
  correctionTool: { close(): void | Promise<void>; reset(): void; clearHighlights?(): void };
  charDraftTool: { close(): void | Promise<void>; reset(): void };
  exportDialog: { close(): void };
  mapView: { reset(): void };
  cloud: { available(): boolean; refreshStatus(): void; upload(projectId: string): void | Promise<void> };
  chapterMirror: { enabled(): boolean; readInto(projectId: string): Promise<void> };
  /** Draws the chapter-file mirror's folder and format controls into the storage pane. */
  mirrorSettings: { render(host: HTMLElement): void };
  userProfile: { leave(): void };
  /** The account session, so a sign-out can be told from a start without any account. */
  session: { signedIn(): boolean };
  outlineBoard: { commitColumnTitleEdit(): void };
  featureGate: (module: ModuleName) => FeatureGateResult;
  /** Tool windows (correction, character draft) enter their own mode with the chosen project. */
  toolWindow: { enter(kind: 'correct' | 'char-draft', projectId: string | null, missingMessage: string): void };
  /** Project-manager actions offered once their feature exists. */
  importProject: () => void;
  smartImport: () => void;
  exportProject: (projectId: string) => void;
  newProject: () => void;
}

const hooks: Partial<ShellHooks> = {};

export function setHook<K extends keyof ShellHooks>(name: K, impl: ShellHooks[K] | undefined): void {
  if (impl === undefined) delete hooks[name];
  else hooks[name] = impl;
}

export function hook<K extends keyof ShellHooks>(name: K): ShellHooks[K] | undefined {
  return hooks[name];
}

/** Runs a hook's effect, logging (never throwing) a failure of the feature behind it. */
export function safely(what: string, run: () => unknown): void {
  try {
    const r = run();
    if (r instanceof Promise) r.catch((e) => console.warn(`[shell] ${what}失败`, e));
  } catch (e) {
    console.warn(`[shell] ${what}失败`, e);
  }
}

// ---- module renderers ----

const modules = new Map<ModuleName, ModuleRenderer>();

export function registerModule(name: ModuleName, renderer: ModuleRenderer): void {
  modules.set(name, renderer);
}

export function moduleRenderer(name: ModuleName): ModuleRenderer | undefined {
  return modules.get(name);
}

// ---- feature switches ----

/** The remote switch of a module; by default all open except the sandbox, which needs the switch. */
export function featureGate(name: ModuleName): Required<FeatureGateResult> {
  if (!GATED_MODULES.has(name)) return { enabled: true, label: MODULES[name].label };
  const gate = hooks.featureGate;
  let r: FeatureGateResult = { enabled: name !== 'sandbox' };
  if (gate) {
    try { r = gate(name); } catch (e) { console.warn('[shell] 功能开关读取失败', e); }
  }
  return { enabled: Boolean(r.enabled), label: r.label || name };
}

export function isOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

/** Whether a module's sidebar item is shown (its switch is on; the sandbox also needs the network). */
export function moduleVisible(name: ModuleName): boolean {
  if (!featureGate(name).enabled) return false;
  return name !== 'sandbox' || isOnline();
}

// ---- run-time caches cleared by 清理缓存 ----

/** Clearing order of the known caches; others follow in registration order. */
const CACHE_ORDER = ['xiaoqiIndex', 'xiaoqiPackScan', 'correctResults', 'retreatSlogans', 'themeDerivation', 'pdfFont'];
const caches = new Map<string, () => void | Promise<void>>();

export function registerCache(name: string, clear: () => void | Promise<void>): void {
  caches.set(name, clear);
}

/** Clears every registered cache in order; resolves to the number of kinds cleared. */
export async function clearCaches(): Promise<number> {
  const names = [...caches.keys()].sort((a, b) => rank(a) - rank(b));
  let count = 0;
  for (const name of names) {
    try {
      await caches.get(name)!();
      count += 1;
    } catch (e) {
      console.warn(`[shell] 清理缓存 ${name} 失败`, e);
    }
  }
  return count;
}

function rank(name: string): number {
  const i = CACHE_ORDER.indexOf(name);
  return i < 0 ? CACHE_ORDER.length + [...caches.keys()].indexOf(name) : i;
}

// ---- edit history for the global undo/redo keys ----

export interface EditHistoryPort { canUndo(): boolean; undo(): void; canRedo(): boolean; redo(): void }
let editHistory: EditHistoryPort | undefined;

export function registerEditHistory(h: EditHistoryPort | undefined): void {
  editHistory = h;
}

export function currentEditHistory(): EditHistoryPort | undefined {
  return editHistory;
}
