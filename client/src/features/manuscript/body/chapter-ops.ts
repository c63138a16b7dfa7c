/**
 * Chapter operations of the chapter list: delete one, delete several, merge, move to a volume,
 * and the chapter clipboard (copy / cut / paste move chapters; nothing is duplicated).
 *
 * Each operation changes `project.outlines` in place, reconciles import overlays where the list
 * does, and returns the chapter to open next. The caller removes mirror files and correction
 * state for the returned ids, records history where noted, and touches the project.
 */
import { reconcileImportOverlays, sortedChapters } from './book';
import { isChapterEntry } from '../../../core/model';
import { chapterRewriting } from '../../../core/shell';
import type { ManuscriptProject, OutlineEntry } from './types';
import { VOL_BODY } from './types';

function findChapter(project: ManuscriptProject, id: string): OutlineEntry | undefined {
  return project.outlines.find((e) => e.id === id && isChapterEntry(e));
}

export interface DeleteOneResult {
  /** The removed chapter (the record itself) and its index in `outlines`, for the history. */
  chapter: OutlineEntry;
  insertIndex: number;
  focusChapterIdBefore: string | null;
  focusChapterIdAfter: string | null;
}

/** Deletes one chapter; an open chapter is replaced by the one now at its book position. */
export function deleteChapter(
  project: ManuscriptProject,
  chapterId: string,
  openChapterId: string | null,
): DeleteOneResult | null {
  const chapter = findChapter(project, chapterId);
  if (!chapter) return null;
  const position = sortedChapters(project).indexOf(chapter);
  const insertIndex = project.outlines.indexOf(chapter);
  project.outlines.splice(insertIndex, 1);
  reconcileImportOverlays(project);
  let after = openChapterId;
  if (openChapterId === chapterId) {
    const book = sortedChapters(project);
    after = book.length ? book[Math.min(position, book.length - 1)].id : null;
  }
  return { chapter, insertIndex, focusChapterIdBefore: openChapterId, focusChapterIdAfter: after };
}

export function deleteManyConfirmText(count: number): string {
  return `删除选中的 ${count} 章？`;
}
export const DELETE_ONE_CONFIRM = '删除该章节？';

export interface DeleteManyResult {
  removedIds: string[];
  openChapterId: string | null;
}

/** Deletes several chapters (no history entry); a removed open chapter gives the book's first. */
export function deleteChapters(
  project: ManuscriptProject,
  ids: Iterable<string>,
  openChapterId: string | null,
): DeleteManyResult {
  const wanted = new Set(ids);
  const removedIds: string[] = [];
  project.outlines = project.outlines.filter((e) => {
    if (!wanted.has(e.id) || !isChapterEntry(e)) return true;
    removedIds.push(e.id);
    return false;
  });
  reconcileImportOverlays(project);
  let open = openChapterId;
  if (open === null || removedIds.includes(open) || !findChapter(project, open)) {
    open = sortedChapters(project)[0]?.id ?? null;
  }
  return { removedIds, openChapterId: open };
}

export const MERGE_TOO_FEW = '请至少选择 2 章进行合并';

/** The chosen chapters in book order; unknown ids are ignored. */
export function chaptersInBookOrder(project: ManuscriptProject, ids: Iterable<string>): OutlineEntry[] {
  const wanted = new Set(ids);
  return sortedChapters(project).filter((c) => wanted.has(c.id));
}

/** The three-line confirmation shown before merging `chosen` (book order, first is the target). */
export function mergeConfirmText(chosen: OutlineEntry[]): string {
  const titles = chosen.slice(0, 3).map((c) => String(c.title ?? '')).join('、');
  const more = chosen.length > 3 ? '…' : '';
  return [
    `将 ${chosen.length} 章合并到「${String(chosen[0]?.title ?? '')}」？`,
    `（${titles}${more}）`,
    '其余章节将被删除，正文按顺序拼接。',
  ].join('\n');
}

/** Appends `next` to `text`, with a line break between when `text` does not end with one. */
export function joinChapterTexts(texts: string[]): string {
  let out = '';
  for (const t of texts) {
    if (!t) continue;
    if (out && !out.endsWith('\n')) out += '\n';
    out += t;
  }
  return out;
}

export type MergeResult =
  | { ok: true; target: OutlineEntry; removedIds: string[] }
  | { ok: false; message: string };

/**
 * Merges the chosen chapters into the first in book order. The others are removed with their
 * marks; the target keeps its own marks (its text only grows at the end).
 */
export function mergeChapters(project: ManuscriptProject, ids: Iterable<string>): MergeResult {
  const chosen = chaptersInBookOrder(project, ids);
  if (chosen.length < 2) return { ok: false, message: MERGE_TOO_FEW };
  const [target, ...rest] = chosen;
  chapterRewriting({ projectId: project.id, chapterId: target.id, kind: 'merge', text: String(target.content ?? '') });
  target.content = joinChapterTexts(chosen.map((c) => String(c.content ?? '')));
  const removed = new Set(rest);
  project.outlines = project.outlines.filter((e) => !removed.has(e));
  reconcileImportOverlays(project);
  return { ok: true, target, removedIds: rest.map((c) => c.id) };
}

/** Files the chapters under `volumeId` (null takes them out of every volume). Returns how many. */
export function moveChaptersToVolume(
  project: ManuscriptProject,
  ids: Iterable<string>,
  volumeId: string | null,
): number {
  let moved = 0;
  for (const id of ids) {
    const chapter = findChapter(project, id);
    if (!chapter) continue;
    chapter.volumeId = volumeId;
    moved++;
  }
  return moved;
}

export interface ChapterClipboard {
  ids: string[];
  mode: 'copy' | 'cut';
}

/**
 * Pastes the clipboard's chapters into `volumeId` (`vol_body` when none): they are moved, never
 * duplicated. Returns the clipboard to keep: empty after a cut, unchanged after a copy.
 */
export function pasteChapters(
  project: ManuscriptProject,
  clipboard: ChapterClipboard | null,
  volumeId: string | null | undefined,
): { moved: number; clipboard: ChapterClipboard | null } {
  if (!clipboard || clipboard.ids.length === 0) return { moved: 0, clipboard };
  const moved = moveChaptersToVolume(project, clipboard.ids, volumeId || VOL_BODY);
  return { moved, clipboard: clipboard.mode === 'cut' ? null : clipboard };
}
