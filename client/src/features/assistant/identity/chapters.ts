/**
 * Where in the book a character last appears: chapter labels of growth records resolved to
 * 1-based chapter positions, and the latest of them for a character.
 */
import type { Character, OutlineItem } from '../../../core/model';
import { growthEntries } from '../../bible/characters';
import { parseChapterNumber } from '../../manuscript/body';

const NUMERAL = '[0-9一二两三四五六七八九十百千〇零]+';
const CHAPTER_NUMBER = new RegExp(`第\\s*(${NUMERAL})\\s*章`);
const CHAPTER_NUMBERS = new RegExp(`第\\s*(${NUMERAL})\\s*章`, 'g');
const GROWTH_HEAD = /成长线[：:]/;

const titleOf = (c: OutlineItem) => String(c.title ?? '').trim();

function numberIn(label: string): number | null {
  const m = CHAPTER_NUMBER.exec(label);
  return m ? parseChapterNumber(`第${m[1].replace(/\s+/g, '')}章`) : null;
}

/**
 * The 1-based position of a chapter label among `chapters`, or 0. A "第N章" label names the chapter
 * whose own title carries N first and the N-th chapter second; chapters without a title never
 * match a label by containment.
 */
export function chapterPosition(label: unknown, chapters: readonly OutlineItem[]): number {
  const text = String(label ?? '').trim();
  if (!text) return 0;
  const exact = chapters.findIndex((c) => titleOf(c) === text);
  if (exact >= 0) return exact + 1;
  const n = numberIn(text);
  if (n !== null && n >= 1) {
    const byNumber = chapters.findIndex((c) => parseChapterNumber(titleOf(c)) === n);
    if (byNumber >= 0) return byNumber + 1;
    if (n <= chapters.length) return n;
  }
  const bracket = /^【([^】]+)】$/.exec(text);
  if (bracket) {
    const x = bracket[1].trim();
    const i = chapters.findIndex((c) => { const t = titleOf(c); return t !== '' && (t.includes(x) || x.includes(t)); });
    if (i >= 0) return i + 1;
  }
  const i = chapters.findIndex((c) => { const t = titleOf(c); return t !== '' && (text.includes(t) || t.includes(text)); });
  return i + 1;
}

/** The highest chapter position a character's records name; 0 when none does. */
export function latestChapterMentioned(c: Character, chapters: readonly OutlineItem[]): number {
  let latest = 0;
  const description = String(c.description ?? '');
  const labels = [
    ...(Array.isArray(c.changelog) ? c.changelog.map((e) => e?.chapterTitle) : []),
    ...growthEntries(description, chapters).map((e) => e.chapterTitle),
  ];
  for (const label of labels) latest = Math.max(latest, chapterPosition(label, chapters));
  const head = GROWTH_HEAD.exec(description);
  if (head) {
    for (const m of description.slice(head.index).matchAll(CHAPTER_NUMBERS)) {
      const n = parseChapterNumber(`第${m[1].replace(/\s+/g, '')}章`);
      if (n !== null) latest = Math.max(latest, n);
    }
  }
  return latest;
}
