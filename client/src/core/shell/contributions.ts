// What features add to the shell. Each extension point is a list a feature appends to when it
// installs (every `add…` returns its own removal); the shell runs the lists and never names the
// features behind them. An empty list is the shell alone.

import type { ToolKind as ToolWindowKind } from '../../platform/tool-windows';
import { moduleSpec } from './modules';

/** Runs a contributed effect, logging (never throwing) a failure of the feature behind it. */
export function safely(what: string, run: () => unknown): void {
  try {
    const r = run();
    if (r instanceof Promise) r.catch((e) => console.warn(`[shell] ${what}失败`, e));
  } catch (e) {
    console.warn(`[shell] ${what}失败`, e);
  }
}

function contributionList<T>() {
  const items: T[] = [];
  return {
    add(item: T): () => void {
      items.push(item);
      return () => {
        const i = items.indexOf(item);
        if (i >= 0) items.splice(i, 1);
      };
    },
    all: (): readonly T[] => [...items],
  };
}

// ---- navigation guards ----

/** Consulted before the workspace changes; a guard that answers false keeps things as they are
 * (it tells the user why itself). */
export interface NavigationGuard {
  /** Before switching from the current module to `to`. */
  beforeSwitch?(to: string, from: string | null): boolean | Promise<boolean>;
  /** Before closing the open project for the project manager. */
  beforeReturn?(): boolean | Promise<boolean>;
}

const guards = contributionList<NavigationGuard>();
export const addNavigationGuard = guards.add;
export const navigationGuards = guards.all;

// ---- leaving the workspace ----

/** Why the open project's workspace closes: opening another project, back to the project
 * manager, or the account signed out. */
export type LeaveReason = 'open' | 'return' | 'signOut';

/** Runs when the workspace of the open project closes, before the project stops being current. */
export type LeaveHandler = (reason: LeaveReason) => void | Promise<void>;

const leaveHandlers = contributionList<LeaveHandler>();
export const onLeaveWorkspace = leaveHandlers.add;
export const workspaceLeaveHandlers = leaveHandlers.all;

// ---- opening a project ----

/** Runs when a project opens, after it became current and before its workspace is shown (a step
 * may bring the project up to date, e.g. from files edited outside). */
export type ProjectOpenStep = (projectId: string) => void | Promise<void>;

const openSteps = contributionList<ProjectOpenStep>();
export const onProjectOpening = openSteps.add;
export const projectOpeningSteps = openSteps.all;

// ---- pending edits ----

const flushers = contributionList<() => void>();
/** A writer of pending edits into the project (run before saving, exporting or closing). */
export const onFlushEdits = flushers.add;

/** Writes every pending edit into the open project. */
export function flushEdits(): void {
  for (const flush of flushers.all()) safely('保存编辑', flush);
}

// ---- global undo and redo ----

export interface UndoTarget {
  /** Whether this target takes the keys now (default: always). */
  active?(): boolean;
  /** An editable element whose keys the target takes (other fields keep their own undo). */
  ownsElement?(el: Element): boolean;
  canUndo(): boolean;
  undo(): void;
  canRedo(): boolean;
  redo(): void;
}

const undoTargets = contributionList<UndoTarget>();
export const addUndoTarget = undoTargets.add;

/** The first target that takes the keys now. */
export function activeUndoTarget(): UndoTarget | undefined {
  return undoTargets.all().find((t) => t.active?.() ?? true);
}

// ---- run-time caches cleared by 清理缓存 ----

interface CacheEntry { name: string; clear: () => void | Promise<void>; order?: number }
const caches = contributionList<CacheEntry>();

/** A run-time cache that 清理缓存 clears: lower `order` first, caches without one last, in the
 * order they were added. */
export function registerCache(name: string, clear: () => void | Promise<void>, order?: number): () => void {
  return caches.add({ name, clear, order });
}

/** Clears every registered cache in order; resolves to the number of kinds cleared. */
export async function clearCaches(): Promise<number> {
  const rank = (c: CacheEntry) => c.order ?? Number.POSITIVE_INFINITY;
  const ordered = caches.all().map((c, i) => ({ c, i })).sort((a, b) => rank(a.c) - rank(b.c) || a.i - b.i);
  let count = 0;
  for (const { c } of ordered) {
    try {
      await c.clear();
      count += 1;
    } catch (e) {
      console.warn(`[shell] 清理缓存 ${c.name} 失败`, e);
    }
  }
  return count;
}

// ---- the home screen ----

/** The screen shown without an open project; a feature registers it. */
export interface HomeScreen {
  render(): void;
  /** Shows a failure line (and a technical hint) instead of the usual content. */
  showFailure(message: string, detail?: string): void;
}

let home: HomeScreen | undefined;

export function setHomeScreen(screen: HomeScreen | undefined): void {
  home = screen;
}

export function homeScreen(): HomeScreen | undefined {
  return home;
}

// ---- remote feature switches ----

export interface FeatureGateResult { enabled: boolean; label?: string }
type GateSource = (module: string) => FeatureGateResult;
let gateSource: GateSource | undefined;

/** The source of the remote feature switches (the service configuration). */
export function setFeatureGateSource(source: GateSource | undefined): void {
  gateSource = source;
}

/** The switch of a module; modules without a switch are always open. */
export function featureGate(name: string): Required<FeatureGateResult> {
  const spec = moduleSpec(name);
  if (!spec?.gated) return { enabled: true, label: spec?.label ?? name };
  let r: FeatureGateResult = { enabled: spec.gateDefault ?? true };
  if (gateSource) {
    try { r = gateSource(name); } catch (e) { console.warn('[shell] 功能开关读取失败', e); }
  }
  return { enabled: Boolean(r.enabled), label: r.label || name };
}

export function isOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

/** Whether a module may be entered now: its switch is on and, when it needs one, the network is there. */
export function moduleAvailable(name: string): boolean {
  if (!featureGate(name).enabled) return false;
  return !moduleSpec(name)?.offlineMessage || isOnline();
}

/** Whether a module's sidebar item is shown. */
export const moduleVisible = moduleAvailable;

// ---- the project manager's project actions ----

/** An action a feature adds to the context menu of a local project's card. */
export interface ProjectCardAction {
  label: string;
  icon?: string;
  run(projectId: string): void | Promise<void>;
}

const cardActions = contributionList<ProjectCardAction>();
export const addProjectCardAction = cardActions.add;
export const projectCardActions = cardActions.all;

/** A panel a feature adds to the New Project form. */
export interface NewProjectPanel {
  /** Draws the panel into `host` (an element of the form) for the project being created. */
  open(host: HTMLElement, projectId: string): NewProjectPanelSession;
}

export interface NewProjectPanelSession {
  /** Before the form confirms: false keeps it open (the panel has told the writer why). */
  canConfirm?(): boolean | Promise<boolean>;
  /** After the form saved the project: true when the panel takes over from opening it. */
  afterConfirm?(projectId: string): boolean | Promise<boolean>;
  /** The form closes, confirmed or not. */
  close?(): void;
}

const newProjectPanels = contributionList<NewProjectPanel>();
export const addNewProjectPanel = newProjectPanels.add;
export const newProjectPanelList = newProjectPanels.all;

// ---- draft openers ----

/** Opens a draft that another feature just created (the manuscript's 新建设定 / 新建角色) in the
 * dialog of the module that owns it. */
export interface DraftOpener {
  module: string;
  open(id: string): void;
}

const draftOpeners = contributionList<DraftOpener>();
export const addDraftOpener = draftOpeners.add;

/** Opens the draft in its module's dialog; false when no feature opens drafts of that module. */
export function openDraft(module: string, id: string): boolean {
  const opener = draftOpeners.all().find((o) => o.module === module);
  if (!opener) return false;
  safely('打开草稿', () => opener.open(id));
  return true;
}

// ---- the project manager's cloud copies ----

/** A mark on a project card (e.g. its sync state); `kind` picks its colour. */
export interface ProjectCardBadge {
  text: string;
  kind: 'synced' | 'error' | 'pending' | 'local' | 'review';
  title?: string;
  /** Set when a click on the mark does something (e.g. settles a conflict). */
  run?(): void;
}

/** A project that exists only as a remote copy, shown as its own card. */
export interface RemoteProjectEntry {
  id: string;
  name: string;
  /** `clientModifiedAt`, else `updatedAt` (may be empty). */
  modifiedAt: string;
}

/**
 * Remote copies of projects, as the project manager shows them: pairing, card marks, cards of
 * projects that exist only remotely, uploads and the deletion that keeps the remote copy. A
 * feature sets it; without one the grid shows local projects alone.
 */
export interface ProjectRemote {
  available(): boolean;
  /** Whether a local project has a remote copy. */
  isPaired(projectId: string): boolean;
  badges(projectId: string): ProjectCardBadge[];
  /** Remote-only entries, in display order. */
  remoteOnly(): RemoteProjectEntry[];
  /** A project was added here (new or imported): it follows after the usual pause. */
  added(projectId: string): void;
  /** 上传到云端: uploads now; rejects with the reason. */
  upload(projectId: string): Promise<void>;
  /** Removes the local copy once the remote holds its content; rejects (keeping it) otherwise. */
  deleteLocal(projectId: string): Promise<void>;
  /** A local project was deleted outright. */
  forget(projectId: string): void;
  /** Fetches a remote project into the local list; resolves to its local id. */
  download(remoteId: string): Promise<string>;
  /** Asks, then deletes the remote copy; false when the writer declined. */
  deleteRemote(remoteId: string): Promise<boolean>;
  /** Fetches the remote list again. */
  refresh(): Promise<void>;
  /** The review verdict on the project's current cover, when it was rejected. */
  coverRejection?(projectId: string): Promise<string | null>;
}

let remote: ProjectRemote | undefined;

export function setProjectRemote(r: ProjectRemote | undefined): void {
  remote = r;
}

export function projectRemote(): ProjectRemote | undefined {
  return remote;
}

/** Runs after each drawing of the project manager (bars and hubs around the grid redraw). */
const homeRenderSteps = contributionList<() => void>();
export const onHomeRendered = homeRenderSteps.add;
export const homeRenderedSteps = homeRenderSteps.all;

// ---- what a tool window draws ----

/** A tool window's content (the correction tool, the character-draft tool). */
export interface ToolWindowView {
  /** Draws the tool into its root element (id `novelCorrectTool` or `charDraftTool`) for a project.
   * The root holds the tool's drag handle, pin button (`.float-tool-pin-btn`), close button and
   * window-control slot; the shell wires them. Called at start and when the project changes. */
  render(root: HTMLElement, projectId: string): void;
}

const toolViews = new Map<ToolWindowKind, ToolWindowView>();

/** Sets what the tool window of `kind` draws; without one it says the tool is not here yet. */
export function setToolWindowView(kind: ToolWindowKind, view: ToolWindowView): () => void {
  toolViews.set(kind, view);
  return () => {
    if (toolViews.get(kind) === view) toolViews.delete(kind);
  };
}

export function toolWindowView(kind: ToolWindowKind): ToolWindowView | undefined {
  return toolViews.get(kind);
}

// ---- wholesale chapter rewrites ----

/** What rewrites a chapter as a whole (a snapshot of the text before it can be taken). */
export type ChapterRewriteKind = 'format' | 'replaceAll' | 'correction' | 'merge' | 'mirror' | 'importOverlay' | 'restore';

export interface ChapterRewrite {
  projectId: string;
  chapterId: string;
  kind: ChapterRewriteKind;
  /** The chapter's text just before the rewrite (pending editor edits included). */
  text: string;
}

const rewriteWatchers = contributionList<(r: ChapterRewrite) => void>();
/** Runs before an operation rewrites a chapter wholesale; a watcher must not change the chapter. */
export const onChapterRewrite = rewriteWatchers.add;

/** Called by an operation right before it rewrites a chapter wholesale. */
export function chapterRewriting(r: ChapterRewrite): void {
  for (const watch of rewriteWatchers.all()) safely('保存快照', () => watch(r));
}
