/**
 * Chapter numbers in titles: "第{n}章" with Arabic or Chinese numerals.
 *
 * - `parseChapterNumber(title)`: positive integer or null (十二 → 12, 一百零五 → 105, 两千 → 2000,
 *   第007章 → 7; mixed Arabic/Chinese numerals, 万 and results below 1 → null).
 * - `stripChapterPrefix(title)`: the subtitle after the number prefix.
 * - `splitChapterTitle(title)`: prefix ("第3章") and subtitle, as the title editor shows them.
 * - `chapterLabel(chapter, position)`: "第{n}章", n from the title or position + 1.
 * - `composeChapterTitle(...)`: the title a committed prefix/subtitle edit produces.
 */

const NUMERAL_CLASS = '[0-9零一二三四五六七八九十百千两〇]';
const NUMBER_RE = new RegExp(`^第\\s*(${NUMERAL_CLASS}+)\\s*章`);
const PREFIX_STRIP_RE = new RegExp(`^第\\s*${NUMERAL_CLASS}+\\s*章(?:\\s+|·|　)*`);
const PREFIX_SPLIT_RE = new RegExp(`^(第\\s*${NUMERAL_CLASS}+\\s*章)(?:\\s+|·|　)*`);

const DIGITS: Record<string, number> = {
  零: 0, 〇: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9,
};
const UNITS: Record<string, number> = { 十: 10, 百: 100, 千: 1000 };

/** Reads a Chinese numeral left to right with a running total and one pending digit. */
export function parseChineseNumeral(numeral: string): number | null {
  let total = 0;
  let pending = 0;
  for (const ch of numeral) {
    if (ch in DIGITS) pending = DIGITS[ch];
    else if (ch in UNITS) {
      total += (pending || 1) * UNITS[ch];
      pending = 0;
    } else return null;
  }
  return total + pending;
}

export function parseChapterNumber(title: unknown): number | null {
  if (typeof title !== 'string') return null;
  const m = NUMBER_RE.exec(title.trim());
  if (!m) return null;
  const numeral = m[1].replace(/\s+/g, '');
  const value = /^[0-9]+$/.test(numeral) ? Number.parseInt(numeral, 10) : parseChineseNumeral(numeral);
  return value !== null && value >= 1 && Number.isSafeInteger(value) ? value : null;
}

export function stripChapterPrefix(title: unknown): string {
  return String(title ?? '').replace(PREFIX_STRIP_RE, '').trim();
}

export interface TitleParts {
  /** The title's own number prefix such as "第3章", or "" when it has none. */
  prefix: string;
  subtitle: string;
}

export function splitChapterTitle(title: unknown): TitleParts {
  const text = String(title ?? '');
  const m = PREFIX_SPLIT_RE.exec(text);
  if (!m) return { prefix: '', subtitle: text.trim() };
  return { prefix: m[1], subtitle: text.slice(m[0].length).trim() };
}

export function chapterLabel(chapter: { title?: unknown }, position: number): string {
  const n = parseChapterNumber(chapter.title);
  return `第${n ?? position + 1}章`;
}

/** "第{n}章 " with n = chapters in the book + 1. */
export function newChapterTitle(chapterCount: number): string {
  return `第${chapterCount + 1}章 `;
}

export const UNTITLED_CHAPTER = '未命名章节';
export const PREFIX_MAX_LENGTH = 40;
export const SUBTITLE_MAX_LENGTH = 256;

/**
 * The title a list title edit commits. `hadPrefix` tells whether the old title had its own
 * prefix; without one, a typed prefix equal to the placeholder label counts as empty.
 */
export function composeChapterTitle(
  prefixInput: string,
  subtitleInput: string,
  hadPrefix: boolean,
  placeholderLabel: string,
): string {
  let prefix = prefixInput.trim();
  const subtitle = subtitleInput.trim();
  if (!hadPrefix && prefix === placeholderLabel) prefix = '';
  if (prefix && subtitle) return `${prefix} ${subtitle}`;
  return prefix || subtitle || UNTITLED_CHAPTER;
}
