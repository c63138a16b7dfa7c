/**
 * `EditHistory`: the undo and redo stacks of the body module (in memory, per window).
 *
 * Text snapshots of the open chapter (content + highlighter marks) are taken 420 ms after typing
 * pauses, or at once before program-made edits; structural records (chapter create / delete,
 * retitle with renumbering, drafts made from selected text) are pushed with `record`. Each stack
 * keeps the newest 120 entries.
 *
 * The editor is reached through `HistoryHost` (a text-area-like adapter plus the few UI effects
 * undo needs), so this module holds no DOM code. Rules beyond the basic ones:
 * - a program-made edit first takes the pending checkpoint, then pauses scheduled ones, so undoing
 *   it never skips text typed just before;
 * - `undo()` checkpoints before it looks at the stack, so the first undo in a fresh chapter is the
 *   app's (the key goes to the browser only when it returns false);
 * - when another project is open the stacks are emptied: no undo writes one project's records
 *   into another.
 */
import { isChapterEntry } from '../../../core/model';
import { orderOf, sortedChapters, type TitleOrderRecord } from './book';
import { normaliseMarkers } from './markers';
import type { ManuscriptProject, Marker, OutlineEntry } from './types';

export const HISTORY_LIMIT = 120;
export const CHECKPOINT_DELAY_MS = 420;

export interface TextSnapshot {
  chapterId: string | null;
  content: string;
  markers: Marker[];
}

type Rec = { id: string; [field: string]: unknown };

export type StructuralEntry =
  /** `relations`: those the undo took away with the character, given back by redo. */
  | { kind: 'characterAdd'; char: Rec; relations?: Rec[] }
  | { kind: 'settingAdd'; setting: Rec }
  | { kind: 'locationAdd'; loc: Rec }
  | { kind: 'chapterCreate'; chapter: OutlineEntry; prevChapterId: string | null }
  | {
      kind: 'chapterDelete';
      chapter: OutlineEntry;
      insertIndex: number;
      focusChapterIdBefore: string | null;
      focusChapterIdAfter: string | null;
    }
  | { kind: 'outlineBookTitleOrder'; snapshot: TitleOrderRecord[] };

/** A plain string is the older form of a text snapshot of the open chapter without marks. */
export type HistoryEntry = TextSnapshot | StructuralEntry | string;

/** What the UI does after the history changed records; it redraws and forgets as named. */
export type HistoryEffect =
  | { type: 'characterRemoved'; id: string }
  | { type: 'settingRemoved'; id: string }
  | { type: 'locationRemoved'; id: string }
  | { type: 'recordRestored'; kind: 'characterAdd' | 'settingAdd' | 'locationAdd'; id: string }
  /** Drop the chapter's correction state and remembered view. */
  | { type: 'chapterRemoved'; id: string }
  | { type: 'chapterRestored'; id: string }
  | { type: 'titlesRestored' };

export interface HistoryHost {
  /** The open project, or null. */
  project(): ManuscriptProject | null;
  /** The open chapter as the editor shows it now (text area content and the chapter's marks). */
  snapshot(): TextSnapshot;
  /**
   * Writes content and marks into the chapter and the text area, restores the selection clamped
   * to the new length, refreshes the layers, focuses without scrolling, raises a program input.
   */
  restore(snapshot: TextSnapshot): void;
  /** Opens a chapter (null: none). The UI re-renders, which calls `resetForChapter`. */
  openChapter(id: string | null): void;
  touch(): void;
  effect(effect: HistoryEffect): void;
}

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function isSnapshot(entry: HistoryEntry): entry is TextSnapshot {
  return typeof entry === 'object' && !('kind' in entry);
}

export function snapshotsEqual(a: TextSnapshot | null, b: TextSnapshot | null): boolean {
  if (!a || !b) return a === b;
  return a.chapterId === b.chapterId && a.content === b.content && JSON.stringify(a.markers) === JSON.stringify(b.markers);
}

type Stack = HistoryEntry[];

function push(stack: Stack, entry: HistoryEntry): void {
  stack.push(entry);
  if (stack.length > HISTORY_LIMIT) stack.splice(0, stack.length - HISTORY_LIMIT);
}

export class EditHistory {
  private readonly undoStack: Stack = [];
  private readonly redoStack: Stack = [];
  private baseline: TextSnapshot | null = null;
  private paused = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private projectId: string | null = null;

  constructor(private readonly host: HistoryHost) {}

  get undoDepth(): number {
    return this.undoStack.length;
  }
  get redoDepth(): number {
    return this.redoStack.length;
  }
  /** Copies of the stacks, oldest first (for inspection and tests). */
  entries(): { undo: HistoryEntry[]; redo: HistoryEntry[] } {
    return { undo: clone(this.undoStack), redo: clone(this.redoStack) };
  }

  /** After each input in the text area. */
  scheduleCheckpoint(): void {
    if (this.paused) return;
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.capture();
    }, CHECKPOINT_DELAY_MS);
  }

  checkpointNow(): void {
    if (this.paused) return;
    this.cancelTimer();
    this.capture();
  }

  /**
   * Wraps a program-made edit (replace, replace all, formatting, a correction): the pending
   * checkpoint is taken first, then scheduled checkpoints pause while `edit` runs; the state
   * after it becomes the baseline. Highlighter changes pass `{ pause: false }`.
   */
  programEdit(edit: () => void, options: { pause?: boolean } = {}): void {
    this.syncProject();
    this.checkpointNow();
    const pause = options.pause !== false;
    if (pause) this.paused = true;
    const before = this.baseline ?? this.host.snapshot();
    push(this.undoStack, before);
    this.redoStack.length = 0;
    try {
      edit();
    } finally {
      const after = this.host.snapshot();
      if (snapshotsEqual(after, before) && this.undoStack[this.undoStack.length - 1] === before) this.undoStack.pop();
      this.baseline = after;
      if (pause) this.paused = false;
    }
  }

  /** Pushes a structural record; the redo stack is cleared. */
  record(entry: StructuralEntry): void {
    this.syncProject();
    push(this.undoStack, clone(entry));
    this.redoStack.length = 0;
  }

  /**
   * Each time the body module renders its open chapter: keep structural records and this
   * chapter's snapshots, drop the rest, and take the chapter's current state as the baseline.
   * Switching to another project empties both stacks.
   */
  resetForChapter(): void {
    this.cancelTimer();
    this.paused = false;
    this.syncProject();
    const current = this.host.snapshot();
    const keep = (e: HistoryEntry) => typeof e !== 'string' && (!isSnapshot(e) || e.chapterId === current.chapterId);
    for (const stack of [this.undoStack, this.redoStack]) {
      const kept = stack.filter(keep);
      stack.length = 0;
      stack.push(...kept);
    }
    this.baseline = current.chapterId === null ? { chapterId: null, content: '', markers: [] } : current;
  }

  /** Empties both stacks (another project was opened, or the project was closed). */
  clear(): void {
    this.cancelTimer();
    this.paused = false;
    this.undoStack.length = 0;
    this.redoStack.length = 0;
    this.baseline = null;
  }

  /** Undoes the newest entry; false when there was nothing to undo (let the key through). */
  undo(): boolean {
    return this.step('undo');
  }

  redo(): boolean {
    return this.step('redo');
  }

  private step(direction: 'undo' | 'redo'): boolean {
    if (!this.syncProject()) return false;
    this.checkpointNow();
    const from = direction === 'undo' ? this.undoStack : this.redoStack;
    const to = direction === 'undo' ? this.redoStack : this.undoStack;
    const raw = from.pop();
    if (raw === undefined) return false;
    const project = this.host.project();
    if (!project) return false;
    const entry: TextSnapshot | StructuralEntry =
      typeof raw === 'string' ? { chapterId: this.host.snapshot().chapterId, content: raw, markers: [] } : raw;
    if (isSnapshot(entry)) this.stepText(entry, from, to);
    else if (direction === 'undo') this.undoStructural(project, entry, to);
    else this.redoStructural(project, entry, from, to);
    return true;
  }

  private stepText(entry: TextSnapshot, from: Stack, to: Stack): void {
    const current = this.host.snapshot();
    if (entry.chapterId !== current.chapterId) {
      push(from, entry);
      return;
    }
    this.paused = true;
    try {
      push(to, this.baseline ?? current);
      const target = { chapterId: entry.chapterId, content: entry.content, markers: normaliseMarkers(entry.markers) };
      this.host.restore(target);
      this.baseline = target;
    } finally {
      this.paused = false;
    }
    this.host.touch();
  }

  private undoStructural(project: ManuscriptProject, entry: StructuralEntry, redo: Stack): void {
    switch (entry.kind) {
      case 'characterAdd':
      case 'settingAdd':
      case 'locationAdd': {
        const { list, record } = recordOf(project, entry);
        const index = list.findIndex((r) => r.id === record.id);
        const current = index >= 0 ? list[index] : record;
        const relations = entry.kind === 'characterAdd' ? takeRelationsOf(project, record.id) : undefined;
        push(redo, { ...entry, [payloadKey(entry.kind)]: clone(current), ...(relations ? { relations } : {}) } as StructuralEntry);
        if (index >= 0) list.splice(index, 1);
        this.host.touch();
        this.host.effect({ type: removedEffect(entry.kind), id: record.id });
        return;
      }
      case 'chapterCreate': {
        const index = project.outlines.findIndex((c) => c.id === entry.chapter.id);
        const current = index >= 0 ? clone(project.outlines[index]) : entry.chapter;
        push(redo, { kind: 'chapterCreate', chapter: current, prevChapterId: entry.prevChapterId });
        if (index >= 0) project.outlines.splice(index, 1);
        this.host.effect({ type: 'chapterRemoved', id: entry.chapter.id });
        const prev = entry.prevChapterId && chapterExists(project, entry.prevChapterId) ? entry.prevChapterId : null;
        this.host.openChapter(prev ?? sortedChapters(project)[0]?.id ?? null);
        this.host.touch();
        return;
      }
      case 'chapterDelete': {
        push(redo, clone(entry));
        if (!chapterExists(project, entry.chapter.id)) {
          const at = Math.min(Math.max(0, entry.insertIndex), project.outlines.length);
          project.outlines.splice(at, 0, clone(entry.chapter));
        }
        const before = entry.focusChapterIdBefore;
        this.host.effect({ type: 'chapterRestored', id: entry.chapter.id });
        this.host.openChapter(before && chapterExists(project, before) ? before : entry.chapter.id);
        this.host.touch();
        return;
      }
      case 'outlineBookTitleOrder':
        push(redo, { kind: 'outlineBookTitleOrder', snapshot: currentTitleOrder(project) });
        applyTitleOrder(project, entry.snapshot);
        this.host.touch();
        this.host.effect({ type: 'titlesRestored' });
        return;
    }
  }

  private redoStructural(project: ManuscriptProject, entry: StructuralEntry, redo: Stack, undo: Stack): void {
    switch (entry.kind) {
      case 'characterAdd':
      case 'settingAdd':
      case 'locationAdd': {
        const { list, record } = recordOf(project, entry);
        if (!list.some((r) => r.id === record.id)) list.push(clone(record));
        if (entry.kind === 'characterAdd' && entry.relations?.length) {
          // Only those whose other end still exists: a relation never points at a missing character.
          const ids = new Set(list.map((c) => c.id));
          const back = entry.relations.filter((r) => ids.has(String(r.sourceId)) && ids.has(String(r.targetId)));
          if (!Array.isArray(project.relations)) project.relations = [];
          project.relations.push(...(clone(back) as unknown as typeof project.relations));
        }
        push(undo, clone({ ...entry, relations: undefined }));
        this.host.touch();
        this.host.effect({ type: 'recordRestored', kind: entry.kind, id: record.id });
        return;
      }
      case 'chapterCreate': {
        const before = this.host.snapshot().chapterId;
        if (!chapterExists(project, entry.chapter.id)) project.outlines.push(clone(entry.chapter));
        push(undo, { kind: 'chapterCreate', chapter: clone(entry.chapter), prevChapterId: before });
        this.host.effect({ type: 'chapterRestored', id: entry.chapter.id });
        this.host.openChapter(entry.chapter.id);
        this.host.touch();
        return;
      }
      case 'chapterDelete': {
        const index = project.outlines.findIndex((c) => c.id === entry.chapter.id && isChapterEntry(c));
        if (index < 0) {
          push(redo, entry);
          return;
        }
        const [removed] = project.outlines.splice(index, 1);
        push(undo, { ...entry, chapter: clone(removed), insertIndex: index });
        this.host.effect({ type: 'chapterRemoved', id: entry.chapter.id });
        const after = entry.focusChapterIdAfter;
        let open: string | null = after && chapterExists(project, after) ? after : null;
        if (!open) {
          const at = project.outlines[Math.min(index, project.outlines.length - 1)];
          open = at && isChapterEntry(at) ? at.id : (sortedChapters(project).at(-1)?.id ?? null);
        }
        this.host.openChapter(open);
        this.host.touch();
        return;
      }
      case 'outlineBookTitleOrder':
        push(undo, { kind: 'outlineBookTitleOrder', snapshot: currentTitleOrder(project) });
        applyTitleOrder(project, entry.snapshot);
        this.host.touch();
        this.host.effect({ type: 'titlesRestored' });
        return;
    }
  }

  private capture(): void {
    const current = this.host.snapshot();
    if (!this.baseline) {
      this.baseline = current;
      return;
    }
    if (snapshotsEqual(current, this.baseline)) return;
    push(this.undoStack, this.baseline);
    this.baseline = current;
    this.redoStack.length = 0;
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Empties the stacks when the open project changed since they were filled; false with none open. */
  private syncProject(): boolean {
    const id = this.host.project()?.id ?? null;
    if (id !== this.projectId) {
      this.clear();
      this.projectId = id;
    }
    return id !== null;
  }
}

type RecordEntry = Extract<StructuralEntry, { kind: 'characterAdd' | 'settingAdd' | 'locationAdd' }>;

function payloadKey(kind: RecordEntry['kind']): 'char' | 'setting' | 'loc' {
  return kind === 'characterAdd' ? 'char' : kind === 'settingAdd' ? 'setting' : 'loc';
}

function removedEffect(kind: RecordEntry['kind']): 'characterRemoved' | 'settingRemoved' | 'locationRemoved' {
  return kind === 'characterAdd' ? 'characterRemoved' : kind === 'settingAdd' ? 'settingRemoved' : 'locationRemoved';
}

function recordOf(project: ManuscriptProject, entry: RecordEntry): { list: Rec[]; record: Rec } {
  const field = entry.kind === 'characterAdd' ? 'characters' : entry.kind === 'settingAdd' ? 'settings' : 'locations';
  if (!Array.isArray(project[field])) (project as Record<string, unknown>)[field] = [];
  const list = project[field] as unknown as Rec[];
  const record = entry.kind === 'characterAdd' ? entry.char : entry.kind === 'settingAdd' ? entry.setting : entry.loc;
  return { list, record };
}

/** Removes (and returns) the relations that name the character at either end. */
function takeRelationsOf(project: ManuscriptProject, id: string): Rec[] {
  if (!Array.isArray(project.relations)) return [];
  const taken = project.relations.filter((r) => r && (r.sourceId === id || r.targetId === id));
  if (taken.length > 0) project.relations = project.relations.filter((r) => !taken.includes(r));
  return clone(taken) as unknown as Rec[];
}

function chapterExists(project: ManuscriptProject, id: string): boolean {
  return project.outlines.some((c) => c.id === id && isChapterEntry(c));
}

function currentTitleOrder(project: ManuscriptProject): TitleOrderRecord[] {
  return project.outlines.filter(isChapterEntry).map((c) => ({ id: c.id, title: String(c.title ?? ''), order: orderOf(c) }));
}

function applyTitleOrder(project: ManuscriptProject, snapshot: TitleOrderRecord[]): void {
  const byId = new Map(snapshot.map((r) => [r.id, r]));
  for (const chapter of project.outlines) {
    const rec = isChapterEntry(chapter) ? byId.get(chapter.id) : undefined;
    if (!rec) continue;
    chapter.title = rec.title;
    chapter.order = rec.order;
  }
}
