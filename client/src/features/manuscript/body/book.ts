/**
 * The book: a project's chapters in reading order, its volumes, character counts, new chapters,
 * retitling with renumbering, and the reconciliation of import overlays.
 *
 * Functions change the project in place and return what changed; the caller records history,
 * opens chapters and calls `touchProject` (or `saveProjects` where stated).
 */
import { newChapterTitle, parseChapterNumber } from './chapter-number';
import { isChapterEntry, newEntityId } from '../../../core/model';
import { normaliseChapterVolumes } from './repairs';
import type { ManuscriptProject, OutlineEntry, Volume } from './types';
import { VOL_BODY } from './types';

export function orderOf(entry: { order?: unknown }): number {
  const n = entry.order;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}

/** Chapter entries sorted by `order`; equal orders keep their list position. No side effects. */
export function sortedChapters(project: Pick<ManuscriptProject, 'outlines'>): OutlineEntry[] {
  const list = Array.isArray(project.outlines) ? project.outlines : [];
  return list.filter(isChapterEntry).sort((a, b) => orderOf(a) - orderOf(b));
}

export interface BookRead {
  chapters: OutlineEntry[];
  /** Overlay marks were removed: stamp `modifiedAt` and save. */
  overlaysChanged: boolean;
}

/** The book's chapters as the list and editor read them: overlays reconciled first. */
export function readBook(project: ManuscriptProject): BookRead {
  const overlaysChanged = reconcileImportOverlays(project);
  return { chapters: sortedChapters(project), overlaysChanged };
}

/** Volumes in `order`, after the volume normalisation of the model. */
export function sortedVolumes(project: ManuscriptProject): Volume[] {
  normaliseChapterVolumes(project);
  return [...project.volumes].sort((a, b) => orderOf(a) - orderOf(b));
}

/** The counting rule: UTF-16 code units, every character counts. */
export function countChars(text: unknown): number {
  return typeof text === 'string' ? text.length : 0;
}

/** The book's count: the sum over every entry of `outlines`. */
export function bookCharCount(project: Pick<ManuscriptProject, 'outlines'>): number {
  let total = 0;
  for (const entry of project.outlines ?? []) total += countChars(entry.content);
  return total;
}

export interface NewChapterTarget {
  /** A volume given by the menu that asked. */
  volumeId?: string | null;
  currentVolumeId?: string | null;
  openChapterId?: string | null;
}

export function resolveNewChapterVolume(project: ManuscriptProject, target: NewChapterTarget): string {
  if (target.volumeId) return target.volumeId;
  if (target.currentVolumeId) return target.currentVolumeId;
  const open = target.openChapterId ? project.outlines.find((e) => e.id === target.openChapterId) : undefined;
  return (open?.volumeId as string | null | undefined) || VOL_BODY;
}

/** Appends a new empty chapter at the end of its volume and returns it. */
export function createChapter(project: ManuscriptProject, target: NewChapterTarget = {}): OutlineEntry {
  const volumeId = resolveNewChapterVolume(project, target);
  const chapters = sortedChapters(project);
  let maxOrder = 0;
  for (const ch of chapters) if (ch.volumeId === volumeId) maxOrder = Math.max(maxOrder, orderOf(ch));
  const chapter: OutlineEntry = {
    id: newEntityId(),
    title: newChapterTitle(chapters.length),
    summary: '',
    content: '',
    order: maxOrder + 1,
    parentId: null,
    columnId: project.columns?.[0]?.id ?? 'col_outline',
    novelOnly: true,
    volumeId,
  };
  project.outlines.push(chapter);
  return chapter;
}

/**
 * Moves `edited` to its new number's place among the other chapters (before the first that has
 * exactly that number, else after the last with the greatest smaller number, else first) and
 * sets every chapter's `order` to its 1-based position. Titles and volumes are not touched.
 */
export function renumberForNewNumber(bookOrder: OutlineEntry[], edited: OutlineEntry, newNumber: number): void {
  const others = bookOrder.filter((c) => c !== edited);
  const numbers = others.map((c) => parseChapterNumber(c.title));
  let insertAt = numbers.indexOf(newNumber);
  if (insertAt < 0) {
    let best = -1;
    let bestNumber = -Infinity;
    numbers.forEach((n, i) => {
      if (n !== null && n < newNumber && n >= bestNumber) {
        bestNumber = n;
        best = i;
      }
    });
    insertAt = best + 1;
  }
  others.splice(insertAt, 0, edited);
  others.forEach((c, i) => {
    c.order = i + 1;
  });
}

export interface TitleOrderRecord {
  id: string;
  title: string;
  order: number;
}

export function titleOrderSnapshot(project: ManuscriptProject): TitleOrderRecord[] {
  return sortedChapters(project).map((c) => ({ id: c.id, title: String(c.title ?? ''), order: orderOf(c) }));
}

export interface RetitleResult {
  changed: boolean;
  /** Titles and orders before the change, for the history (`outlineBookTitleOrder`). */
  before: TitleOrderRecord[];
  renumbered: boolean;
}

/**
 * Sets a chapter's title. A changed number moves the chapter (see `renumberForNewNumber`);
 * import overlays are reconciled afterwards. An unknown id or an unchanged title changes nothing.
 */
export function retitleChapter(project: ManuscriptProject, chapterId: string, newTitle: string): RetitleResult {
  const chapter = project.outlines.find((e) => e.id === chapterId && isChapterEntry(e));
  if (!chapter || chapter.title === newTitle) return { changed: false, before: [], renumbered: false };
  const before = titleOrderSnapshot(project);
  const oldNumber = parseChapterNumber(chapter.title);
  const newNumber = parseChapterNumber(newTitle);
  chapter.title = newTitle;
  const renumbered = newNumber !== null && newNumber !== oldNumber;
  if (renumbered) renumberForNewNumber(sortedChapters(project), chapter, newNumber);
  reconcileImportOverlays(project);
  return { changed: true, before, renumbered };
}

/** Retitle from the editor heading: trimmed; empty or unchanged does nothing. */
export function retitleFromHeading(project: ManuscriptProject, chapterId: string, input: string): RetitleResult {
  const title = input.trim();
  if (!title) return { changed: false, before: [], renumbered: false };
  return retitleChapter(project, chapterId, title);
}

/**
 * Removes the overlay marks of every import overlay that no longer belongs to an existing
 * chapter of its number. Returns whether anything changed.
 */
export function reconcileImportOverlays(project: Pick<ManuscriptProject, 'outlines'>): boolean {
  const outlines = Array.isArray(project.outlines) ? project.outlines : [];
  const byId = new Map<string, OutlineEntry>();
  const plainNumbers = new Map<number, number>();
  let overlays = 0;
  for (const entry of outlines) {
    if (!isChapterEntry(entry)) continue;
    byId.set(entry.id, entry);
    if (entry.importOverlay === true) overlays++;
    else {
      const n = parseChapterNumber(entry.title);
      if (n !== null) plainNumbers.set(n, (plainNumbers.get(n) ?? 0) + 1);
    }
  }
  if (overlays === 0) return false;
  let changed = false;
  for (const entry of outlines) {
    if (!isChapterEntry(entry) || entry.importOverlay !== true) continue;
    if (overlayStillBound(entry, byId, plainNumbers)) continue;
    delete entry.importOverlay;
    delete entry.importOverlayBindNum;
    delete entry.importOverlayAnchorId;
    entry.parentId = null;
    changed = true;
  }
  return changed;
}

function overlayStillBound(
  overlay: OutlineEntry,
  byId: Map<string, OutlineEntry>,
  plainNumbers: Map<number, number>,
): boolean {
  const bind = typeof overlay.importOverlayBindNum === 'number' ? overlay.importOverlayBindNum : null;
  const anchorId = overlay.importOverlayAnchorId;
  if (typeof anchorId === 'string' && anchorId) {
    const anchor = byId.get(anchorId);
    if (!anchor || anchor.importOverlay === true) return false;
    return bind === null || parseChapterNumber(anchor.title) === bind;
  }
  const n = bind ?? parseChapterNumber(overlay.title);
  return n !== null && (plainNumbers.get(n) ?? 0) > 0;
}
