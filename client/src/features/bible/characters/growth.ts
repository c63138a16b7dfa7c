/**
 * Growth records of a character: the "成长线" section of a profile split into per-chapter entries,
 * chapter labels resolved against the book, and the merge of entries into a changelog (one entry
 * per chapter title, newest first).
 */
import { isChapterEntry, summariseChangelogText, type ChangelogEntry, type Character, type OutlineItem } from '../../../core/model';
import { parseChapterNumber } from '../../manuscript/body';

export const UNTITLED_CHAPTER_LABEL = '未标章节';
export const DEFAULT_GROWTH_TITLE = '小栖归纳';

const NUMERAL = '[0-9一二两三四五六七八九十百千〇零]+';
const CHAPTER_NUMBER_RE = new RegExp(`第\\s*(${NUMERAL})\\s*章`);
const GROWTH_SECTION_RE = /成长线[：:]\s*([\s\S]*?)(?=\n\s*(?:待补充|定位|动机|关系|能力表现)[：:]|$)/;
// A marker is "第N章" or a 【…】 label on one line.
const MARKER_SPLIT_RE = new RegExp(`(?=第\\s*${NUMERAL}\\s*章|【[^】\\n]+】)`);
const LEADING_MARKER_RE = new RegExp(`^(第\\s*${NUMERAL}\\s*章|【[^】\\n]+】)`);

/** The book's chapters in reading order (by `order`; import overlays left out). */
export function bookChapters(outlines: readonly OutlineItem[] | undefined): OutlineItem[] {
  const num = (e: OutlineItem) => (typeof e.order === 'number' && Number.isFinite(e.order) ? e.order : 0);
  return (outlines ?? []).filter((e) => isChapterEntry(e) && e.importOverlay !== true).sort((a, b) => num(a) - num(b));
}

/**
 * The chapter title a label names. "【x】" gives x; a label with "第N章" gives the title of the
 * chapter whose own title carries the number N, else (as a fallback) of the N-th chapter; anything
 * else stays as it is, and an empty label is "未标章节".
 */
export function resolveChapterLabel(label: string, chapters: readonly OutlineItem[]): string {
  const text = label.trim();
  if (!text) return UNTITLED_CHAPTER_LABEL;
  const bracket = /^【([^】\n]+)】$/.exec(text);
  if (bracket) return bracket[1];
  const m = CHAPTER_NUMBER_RE.exec(text);
  if (!m) return text;
  const n = parseChapterNumber(`第${m[1].replace(/\s+/g, '')}章`);
  if (n === null) return text;
  const byNumber = chapters.find((c) => parseChapterNumber(c.title) === n);
  const chapter = byNumber ?? chapters[n - 1];
  return chapter ? String(chapter.title ?? '') || text : text;
}

/** The chapter record a resolved title belongs to, for `chapterId`. */
export function chapterIdForTitle(title: string, chapters: readonly OutlineItem[]): string {
  return chapters.find((c) => String(c.title ?? '') === title)?.id ?? '';
}

/** The entries of the growth section ("成长线：…") of a profile; none without such a section. */
export function growthEntries(description: unknown, chapters: readonly OutlineItem[] = [], defaultTitle = DEFAULT_GROWTH_TITLE): ChangelogEntry[] {
  const section = GROWTH_SECTION_RE.exec(String(description ?? '').trim())?.[1]?.trim() ?? '';
  if (!section) return [];
  const entries: ChangelogEntry[] = [];
  for (const piece of section.split(MARKER_SPLIT_RE).map((p) => p.trim()).filter(Boolean)) {
    const marker = LEADING_MARKER_RE.exec(piece);
    const title = marker ? resolveChapterLabel(marker[1], chapters) : defaultTitle;
    const text = (marker ? piece.slice(marker[0].length).replace(/^[：:\s]+/, '') : piece).trim();
    if (!text) continue;
    entries.push({ chapterId: '', chapterTitle: title, summary: summariseChangelogText(text), description: text });
  }
  if (entries.length === 0) {
    entries.push({ chapterId: '', chapterTitle: defaultTitle, summary: summariseChangelogText(section), description: section });
  }
  return entries;
}

/** Incoming changelog values: any of the entry's fields, possibly missing. */
export type IncomingEntry = Partial<Pick<ChangelogEntry, 'chapterId' | 'chapterTitle' | 'summary' | 'description'>>;

/**
 * Merges entries into the character's changelog in order: an entry whose chapter title is already
 * there overwrites that entry's fields in place; a new title goes to the front. Returns the number
 * of entries written.
 */
export function mergeChangelog(character: Character, incoming: readonly IncomingEntry[]): number {
  if (!Array.isArray(character.changelog)) character.changelog = [];
  const log = character.changelog;
  for (const entry of incoming) {
    const chapterTitle = String(entry.chapterTitle ?? '').trim() || UNTITLED_CHAPTER_LABEL;
    const description = String(entry.description ?? '').trim();
    const given = String(entry.summary ?? '').trim();
    const values = {
      chapterId: String(entry.chapterId ?? ''),
      chapterTitle,
      summary: (given || summariseChangelogText(description)).trim(),
      description,
    };
    const existing = log.find((e) => e && e.chapterTitle === chapterTitle);
    if (existing) Object.assign(existing, values);
    else log.unshift(values);
  }
  return incoming.length;
}
