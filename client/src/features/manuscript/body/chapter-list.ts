/**
 * The chapter list's view model: one group per volume in volume order, then "未分卷" when
 * chapters belong to no existing volume. Built from the project on every change; rendering
 * (lit-html) only maps it to markup.
 *
 * Chapters whose volume no longer exists (for example after `vol_body` itself was deleted) are
 * listed under "未分卷" rather than vanishing from the list.
 */
import { countChars, readBook, sortedVolumes } from './book';
import { chapterLabel, stripChapterPrefix } from './chapter-number';
import { normaliseChapterVolumes } from './repairs';
import { caseInsensitiveMatcher } from './text-match';
import type { ManuscriptProject, OutlineEntry, Volume } from './types';

export type ChapterBadge = '新导入' | '已有正文' | '待创作';

export interface ChapterRow {
  chapter: OutlineEntry;
  id: string;
  /** 0-based position in the book. */
  position: number;
  label: string;
  subtitle: string;
  count: number;
  badge: ChapterBadge;
  open: boolean;
  selected: boolean;
}

export interface ChapterGroup {
  /** The volume, or null for the unassigned group. */
  volume: Volume | null;
  title: string;
  /** "{n}章" for volume headers: every chapter of the group, shown or filtered out. */
  countText: string;
  chapterCount: number;
  collapsed: boolean;
  /** The rows shown (a find filter hides some). */
  rows: ChapterRow[];
}

export interface ChapterListModel {
  chapters: OutlineEntry[];
  groups: ChapterGroup[];
  /** Overlay marks were removed while reading: stamp `modifiedAt` and save. */
  overlaysChanged: boolean;
}

export interface ChapterListOptions {
  openChapterId?: string | null;
  selectedIds?: ReadonlySet<string>;
  /** The find popover's term: rows whose title and text both lack it are hidden, except the open
   * chapter's (replacing every match must not make the chapter being edited vanish). */
  filterTerm?: string;
}

export const UNASSIGNED_TITLE = '未分卷';
export const UNASSIGNED_TOOLTIP = '未归入任何分卷的章节';
export const EMPTY_VOLUME_TEXT = '暂无章节';
export const LIST_HELP_TEXT =
  '点击标题改名，失焦保存；侧栏章节列表请双击章节号或标题行编辑。修改「第N章」后仅调整本章在列表中的位置，其他章标题不变';

export function badgeOf(chapter: OutlineEntry): ChapterBadge {
  if (chapter.importOverlay === true) return '新导入';
  return countChars(chapter.content) > 0 ? '已有正文' : '待创作';
}

export function buildChapterList(project: ManuscriptProject, options: ChapterListOptions = {}): ChapterListModel {
  const { chapters, overlaysChanged } = readBook(project);
  normaliseChapterVolumes(project);
  const volumes = sortedVolumes(project);
  const matcher = options.filterTerm ? caseInsensitiveMatcher(options.filterTerm) : null;
  const rowsByVolume = new Map<string, ChapterRow[]>(volumes.map((v) => [v.id, []]));
  const countByVolume = new Map<string, number>();
  const unassigned: ChapterRow[] = [];
  let unassignedCount = 0;

  chapters.forEach((chapter, position) => {
    const volumeId = typeof chapter.volumeId === 'string' && rowsByVolume.has(chapter.volumeId) ? chapter.volumeId : null;
    if (volumeId === null) unassignedCount++;
    else countByVolume.set(volumeId, (countByVolume.get(volumeId) ?? 0) + 1);
    if (matcher && chapter.id !== options.openChapterId) {
      const inTitle = matcher.indexIn(String(chapter.title ?? ''), 0) >= 0;
      if (!inTitle && matcher.indexIn(String(chapter.content ?? ''), 0) < 0) return;
    }
    const row: ChapterRow = {
      chapter,
      id: chapter.id,
      position,
      label: chapterLabel(chapter, position),
      subtitle: stripChapterPrefix(chapter.title),
      count: countChars(chapter.content),
      badge: badgeOf(chapter),
      open: chapter.id === options.openChapterId,
      selected: options.selectedIds?.has(chapter.id) ?? false,
    };
    (volumeId === null ? unassigned : rowsByVolume.get(volumeId)!).push(row);
  });

  const group = (volume: Volume | null, count: number, rows: ChapterRow[]): ChapterGroup => ({
    volume, title: volume?.title ?? UNASSIGNED_TITLE, countText: `${count}章`, chapterCount: count, collapsed: !!volume?.collapsed, rows,
  });
  const groups = volumes.map((volume) => group(volume, countByVolume.get(volume.id) ?? 0, rowsByVolume.get(volume.id) ?? []));
  if (unassignedCount > 0) groups.push(group(null, unassignedCount, unassigned));
  return { chapters, groups, overlaysChanged };
}

/** Vertical extent of one group as laid out on screen (client coordinates). */
export interface GroupBox {
  volumeId: string | null;
  collapsed: boolean;
  headerTop: number;
  headerBottom: number;
  /** The chapter area below the header (empty for a collapsed volume). */
  areaTop: number;
  areaBottom: number;
}

/**
 * The volume a blank-area menu aims at, for a pointer at `y`: the expanded volume whose area
 * holds it; else the unassigned group holding it; else the last expanded volume above it; else,
 * on a collapsed header, the nearest expanded volume before it, then after it; else the first
 * expanded volume. Undefined when nothing qualifies; null means the unassigned group.
 */
export function blankAreaTargetVolume(boxes: GroupBox[], y: number): string | null | undefined {
  const inside = (b: GroupBox) => y >= b.areaTop && y <= b.areaBottom;
  const expanded = boxes.filter((b) => b.volumeId !== null && !b.collapsed);
  const hit = expanded.find(inside);
  if (hit) return hit.volumeId;
  const unassigned = boxes.find((b) => b.volumeId === null);
  if (unassigned && y >= unassigned.headerTop && y <= unassigned.areaBottom) return null;
  const above = expanded.filter((b) => b.areaBottom < y);
  if (above.length) return above[above.length - 1].volumeId;
  const header = boxes.findIndex((b) => b.collapsed && y >= b.headerTop && y <= b.headerBottom);
  if (header >= 0) {
    for (let i = header - 1; i >= 0; i--) if (boxes[i].volumeId !== null && !boxes[i].collapsed) return boxes[i].volumeId;
    for (let i = header + 1; i < boxes.length; i++) if (boxes[i].volumeId !== null && !boxes[i].collapsed) return boxes[i].volumeId;
  }
  return expanded[0]?.volumeId;
}
