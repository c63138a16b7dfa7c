// Writing detected chapters into projects: laid-out chapter records, a new project made of them,
// or placement into an existing project (numbered chapters go right after the existing chapter
// of their number as import overlays, the rest is appended).

import { createProject, DEFAULT_VOLUME_ID, isChapterEntry, newEntityId, type OutlineItem, type Project } from '../../../core/model';
import { formatManuscript, parseChapterNumber, reconcileImportOverlays, sortedChapters } from '../../manuscript/body';
import { chapterRewriting } from '../../../core/shell';
import type { ImportChapter } from './chapters';

export const SUMMARY_LENGTH = 200;
export const IMPORT_SOURCE = 'smart_import';
const OVERLAY_FALLBACK_TITLE = '导入章节';

const orderOf = (e: OutlineItem): number => (typeof e.order === 'number' && Number.isFinite(e.order) ? e.order : 0);

/** An imported chapter as a chapter record (body laid out, summary from its start). */
export function chapterRecord(ch: ImportChapter, order: number, volumeId: string, position: number, overlay = false): OutlineItem {
  const content = formatManuscript(ch.content);
  const title = ch.title.trim() || (overlay ? OVERLAY_FALLBACK_TITLE : `第 ${position} 章`);
  return {
    id: newEntityId(),
    title,
    summary: content.slice(0, SUMMARY_LENGTH),
    content,
    order,
    parentId: null,
    columnId: 'col_outline',
    novelOnly: true,
    source: IMPORT_SOURCE,
    volumeId,
  };
}

/** A new project holding the chapters in detection order. */
export function projectFromChapters(name: string, chapters: readonly ImportChapter[]): Project {
  const project = createProject(name);
  project.outlines = chapters.map((ch, i) => chapterRecord(ch, i + 1, DEFAULT_VOLUME_ID, i + 1));
  return project;
}

/**
 * Overlays kept in the older nested form (a `parentId` naming their chapter) become flat
 * chapters right after it, with their bound number and anchor recorded.
 */
export function flattenNestedOverlays(project: Project): boolean {
  let changed = false;
  const byId = new Map(project.outlines.filter(isChapterEntry).map((e) => [e.id, e]));
  for (const overlay of project.outlines) {
    if (overlay.importOverlay !== true || typeof overlay.parentId !== 'string' || !overlay.parentId) continue;
    const parent = byId.get(overlay.parentId);
    changed = true;
    if (parent) {
      if (typeof overlay.importOverlayBindNum !== 'number') {
        const n = parseChapterNumber(parent.title);
        if (n !== null) overlay.importOverlayBindNum = n;
      }
      if (typeof overlay.importOverlayAnchorId !== 'string') overlay.importOverlayAnchorId = parent.id;
      const at = orderOf(parent);
      for (const e of project.outlines) if (e !== overlay && isChapterEntry(e) && orderOf(e) > at) e.order = orderOf(e) + 1;
      overlay.order = at + 1;
    }
    overlay.parentId = null;
  }
  return changed;
}

export interface PlacementResult {
  written: OutlineItem[];
  overlaid: number;
  appended: number;
  /** Numbered placement was used (some imported numbers exist in the project). */
  numbered: boolean;
}

/** Places the chapters into an existing project (see the header); changes it in place. */
export function placeIntoProject(project: Project, chapters: readonly ImportChapter[]): PlacementResult {
  if (!Array.isArray(project.outlines)) project.outlines = [];
  flattenNestedOverlays(project);
  reconcileImportOverlays(project);
  const book = sortedChapters(project);
  const index = new Map<number, OutlineItem>();
  for (const ch of book) {
    if (ch.importOverlay === true) continue;
    const n = parseChapterNumber(ch.title);
    if (n !== null && !index.has(n)) index.set(n, ch);
  }
  const numbers = chapters.map((ch) => ch.order ?? parseChapterNumber(ch.title));
  const numbered = numbers.some((n) => n !== null && index.has(n));
  const written: OutlineItem[] = [];
  const rest: { ch: ImportChapter; position: number }[] = [];
  let overlaid = 0;
  const lastPlaced = new Map<number, OutlineItem>();
  chapters.forEach((ch, i) => {
    const n = numbers[i];
    const anchor = numbered && n !== null ? index.get(n) : undefined;
    if (!anchor || n === null) {
      rest.push({ ch, position: i + 1 });
      return;
    }
    if (!lastPlaced.has(n)) {
      chapterRewriting({ projectId: project.id, chapterId: anchor.id, kind: 'importOverlay', text: String(anchor.content ?? '') });
    }
    const after = lastPlaced.get(n) ?? anchor;
    const at = orderOf(after);
    for (const e of project.outlines) if (isChapterEntry(e) && orderOf(e) > at) e.order = orderOf(e) + 1;
    const record = chapterRecord(ch, at + 1, (after.volumeId as string) || DEFAULT_VOLUME_ID, i + 1, true);
    record.importOverlay = true;
    record.importOverlayBindNum = n;
    record.importOverlayAnchorId = anchor.id;
    project.outlines.push(record);
    lastPlaced.set(n, record);
    written.push(record);
    overlaid++;
  });
  const current = sortedChapters(project);
  const last = current[current.length - 1];
  let order = last ? orderOf(last) : 0;
  const volumeId = (last?.volumeId as string) || DEFAULT_VOLUME_ID;
  for (const { ch, position } of rest) {
    const record = chapterRecord(ch, ++order, volumeId, position);
    project.outlines.push(record);
    written.push(record);
  }
  return { written, overlaid, appended: rest.length, numbered };
}

/** The note that tells where the chapters went in an existing project. */
export function placementNote(r: PlacementResult): string {
  return r.numbered ? `（${r.overlaid} 章置于对应章号下方，${r.appended} 章续写于末尾）` : '（续写于作品末尾）';
}
