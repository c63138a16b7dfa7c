// Chapter detection for imported text, tried in this order:
//   1. file names: every file is one chapter when the files are numbered by name ("第3章 重逢.txt");
//   2. headings: lines such as "第一回 …", "  正文 第01回", "# 第3章", "Chapter 7" start chapters;
//      text before the first heading of a file (a 楔子, a 序, the book's front matter) is kept as
//      its own chapter;
//   3. parts: text without headings is cut into parts of about 5000 characters after sentence ends.

import { parseChapterNumber, parseChineseNumeral } from '../../manuscript/body';

export interface ImportFile {
  /** The file name as picked, extension included. */
  name: string;
  /** The decoded text. */
  content: string;
}

export interface ImportChapter {
  title: string;
  content: string;
  /** The chapter number from the file name (file-name mode only). */
  order?: number;
}

const NUMERALS = '0-9０-９零一二三四五六七八九十百千两〇';
const UNIT = '[章节回幕卷集]';
/** A heading line (trimmed): optional "#" marks, an optional short leading word, then the number. */
const HEADING_RE = new RegExp(
  `^(?:#{1,6}[ \\t\\u3000]*)?(?:[^\\s#第]{1,6}[ \\t\\u3000]+)?((?:第[ \\t\\u3000]*[${NUMERALS}]+[ \\t\\u3000]*${UNIT}|chapter[ \\t]*\\d+)(?![a-z])(.*))$`,
  'i',
);
/** Named front and back parts that start a chapter of their own among numbered headings. */
const NAMED_HEADING_RE = /^(?:#{1,6}[ \t\u3000]*)?((?:楔子|序章|序言|序幕|引子|前言|引言|尾声|后记)(?:[\s:：·].*)?)$/;
export const HEADING_MAX_LENGTH = 80;
/** What may follow the number of a heading directly: its end, a space or a separator. */
const AFTER_NUMBER_RE = /^(?:$|[\s:：·、.．\-—_()（）【】《》「」『』"“”])/;
/** A line that ends like a sentence: with nothing between the number and the text ("第二节课结束后，…。")
 * it is prose, not a heading. */
const SENTENCE_END = /[。！？!?，,；;…]$/;
const FRONT_MATTER_TITLE = '卷首';

const FILE_NUMBER_RE = new RegExp(`^第\\s*([${NUMERALS}]+)\\s*${UNIT}`);
const CHAPTER_EN_RE = /^chapter\s*(\d+)/i;

export const PART_SIZE = 5000;
const PART_LOOKAHEAD = 240;
const SENTENCE_END_RE = /[。！？!?…]+[\s"'“”‘’)）]*|[\n\r]+/g;
const SENTENCE_AHEAD_RE = /^[^\n。！？!?…]*[。！？!?…]+[\s"'“”‘’)）]*/;

/** The file name without its .txt / .md / .docx extension (the whole name when that is empty). */
export function fileStem(name: string): string {
  const stem = name.replace(/\.(txt|md|docx)$/i, '');
  return stem || name;
}

function toHalfWidthDigits(s: string): string {
  return s.replace(/[０-９]/g, (d) => String.fromCharCode(d.charCodeAt(0) - 0xfee0));
}

function readNumeral(numeral: string): number | null {
  const n = toHalfWidthDigits(numeral.replace(/\s+/g, ''));
  const value = /^\d+$/.test(n) ? Number.parseInt(n, 10) : parseChineseNumeral(n);
  return value !== null && value >= 1 && Number.isSafeInteger(value) ? value : null;
}

/** The chapter number a file name carries ("第3章 重逢.txt", "第12回.md", "Chapter 7.docx"), or null. */
export function fileChapterNumber(name: string): number | null {
  const stem = fileStem(name).trim();
  const byTitle = parseChapterNumber(stem);
  if (byTitle !== null) return byTitle;
  const m = FILE_NUMBER_RE.exec(stem) ?? CHAPTER_EN_RE.exec(stem);
  return m ? readNumeral(m[1]) : null;
}

const normalise = (text: string): string => text.replace(/\r\n?/g, '\n');

function byFileNames(files: readonly ImportFile[]): ImportChapter[] | null {
  const numbers = files.map((f) => fileChapterNumber(f.name));
  const numbered = numbers.filter((n) => n !== null).length;
  const applies = files.length === 1 ? numbered === 1 : numbered >= 2 && numbered === files.length;
  if (!applies) return null;
  const collator = new Intl.Collator('zh-Hans-CN');
  return files
    .map((f, i) => ({ title: fileStem(f.name).trim() || f.name, content: normalise(f.content), order: numbers[i]! }))
    .sort((a, b) => a.order - b.order || collator.compare(a.title, b.title));
}

interface Heading { start: number; end: number; title: string; numbered: boolean }

/** Line starts that may open a heading; each is then checked whole. */
const CANDIDATE_RE = /^[^\S\n]*(?:#{1,6}[^\S\n]*)?(?:[^\s#第]{1,6}[^\S\n]+)?(?:第|chapter|楔子|序|引子|前言|引言|尾声|后记)/gim;

function headingsOf(text: string): Heading[] {
  const found: Heading[] = [];
  CANDIDATE_RE.lastIndex = 0;
  for (let m = CANDIDATE_RE.exec(text); m; m = CANDIDATE_RE.exec(text)) {
    const start = m.index;
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    CANDIDATE_RE.lastIndex = end;
    if (end - start > HEADING_MAX_LENGTH * 4) continue;
    const line = text.slice(start, end).trim();
    if (!line || line.length > HEADING_MAX_LENGTH) continue;
    const numbered = HEADING_RE.exec(line);
    if (numbered && !AFTER_NUMBER_RE.test(numbered[2]) && SENTENCE_END.test(line)) continue;
    if (numbered) {
      found.push({ start, end, title: numbered[1].trim(), numbered: true });
      continue;
    }
    const named = NAMED_HEADING_RE.exec(line);
    if (named) found.push({ start, end, title: named[1].trim(), numbered: false });
  }
  return found;
}

function byHeadings(files: readonly ImportFile[]): ImportChapter[] | null {
  const perFile = files.map((f) => {
    const text = normalise(f.content);
    return { file: f, text, headings: headingsOf(text) };
  });
  const numbered = perFile.reduce((n, f) => n + f.headings.filter((h) => h.numbered).length, 0);
  if (numbered < 2) return null;
  const chapters: ImportChapter[] = [];
  for (const { file, text, headings } of perFile) {
    const front = text.slice(0, headings.length ? headings[0].start : text.length).trim();
    if (front) {
      chapters.push({ title: files.length > 1 ? fileStem(file.name).trim() : FRONT_MATTER_TITLE, content: front });
    }
    headings.forEach((h, k) => {
      const body = text.slice(h.end + 1, k + 1 < headings.length ? headings[k + 1].start : text.length).trim();
      // a heading with nothing under it (a volume heading, a table of contents line) is no chapter
      if (body) chapters.push({ title: h.title, content: body });
    });
  }
  return chapters.length ? chapters : null;
}

/** Where the part starting at `start` ends (see the header: sentence ends, then line breaks). */
function partEnd(text: string, start: number): number {
  if (text.length - start <= PART_SIZE) return text.length;
  const windowEnd = start + PART_SIZE;
  const window = text.slice(start, windowEnd);
  const floor = PART_SIZE * 0.15;
  let last = -1;
  SENTENCE_END_RE.lastIndex = 0;
  for (let m = SENTENCE_END_RE.exec(window); m; m = SENTENCE_END_RE.exec(window)) {
    last = m.index + m[0].length;
    if (m[0].length === 0) SENTENCE_END_RE.lastIndex++;
  }
  if (last > floor) return start + last;
  const ahead = SENTENCE_AHEAD_RE.exec(text.slice(windowEnd, windowEnd + PART_LOOKAHEAD));
  if (ahead) return windowEnd + ahead[0].length;
  const lineBreak = window.lastIndexOf('\n');
  if (lineBreak > floor) return start + lineBreak + 1;
  return windowEnd;
}

export function splitIntoParts(joined: string): ImportChapter[] {
  const text = normalise(joined).trim();
  const parts: ImportChapter[] = [];
  let start = 0;
  while (start < text.length) {
    const end = partEnd(text, start);
    const content = text.slice(start, end).trim();
    if (content) parts.push({ title: `第 ${parts.length + 1} 部分`, content });
    start = end;
    while (start < text.length && /\s/.test(text[start])) start++;
  }
  return parts;
}

/** The files' texts as one text, separated by blank lines. */
export function joinFileTexts(files: readonly ImportFile[]): string {
  return (files.length === 1 ? files[0].content : files.map((f) => f.content).join('\n\n')).trim();
}

/** Chapters of the picked files, by file names, headings or parts (see the header). */
export function splitIntoChapters(files: readonly ImportFile[]): ImportChapter[] {
  if (files.length === 0) return [];
  return byFileNames(files) ?? byHeadings(files) ?? splitIntoParts(joinFileTexts(files));
}
