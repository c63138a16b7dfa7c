/**
 * Find and replace inside the open chapter: exact, case-sensitive, literal matching (a
 * replacement such as "$&" is inserted as typed). Every operation takes the text and the
 * selection and returns the selection to apply and the status line to show.
 */

export interface Range {
  start: number;
  end: number;
}

export interface FindResult {
  match: Range | null;
  status: string;
}

export const STATUS_EMPTY_TERM = '请输入要查找的内容';
export const STATUS_WRAPPED_FORWARD = '已从头继续查找';
export const STATUS_WRAPPED_BACKWARD = '已从文末向前查找';
export const STATUS_NOT_FOUND = '未找到';
export const STATUS_REPLACED_ONE = '已替换一处';
export const STATUS_NO_MATCH = '未找到匹配';
export const NEED_OPEN_CHAPTER = '请先打开有正文的章节';

/** Next match after the selection; wraps to the start once. */
export function findNext(text: string, term: string, selection: Range): FindResult {
  if (!term) return { match: null, status: STATUS_EMPTY_TERM };
  const selected = text.slice(selection.start, selection.end) === term;
  const from = selected ? selection.start + 1 : selection.end;
  let at = text.indexOf(term, from);
  if (at >= 0) return { match: { start: at, end: at + term.length }, status: '' };
  if (from === 0) return { match: null, status: STATUS_NOT_FOUND };
  at = text.indexOf(term);
  return at >= 0
    ? { match: { start: at, end: at + term.length }, status: STATUS_WRAPPED_FORWARD }
    : { match: null, status: STATUS_NOT_FOUND };
}

/** Previous match wholly before the selection start; wraps to the end once. */
export function findPrevious(text: string, term: string, selection: Range): FindResult {
  if (!term) return { match: null, status: STATUS_EMPTY_TERM };
  const limit = selection.start - term.length;
  let at = limit >= 0 ? text.lastIndexOf(term, limit) : -1;
  if (at >= 0) return { match: { start: at, end: at + term.length }, status: '' };
  at = text.lastIndexOf(term);
  return at >= 0
    ? { match: { start: at, end: at + term.length }, status: STATUS_WRAPPED_BACKWARD }
    : { match: null, status: STATUS_NOT_FOUND };
}

/** 查找: from the start of the text. */
export function findFirst(text: string, term: string): FindResult {
  return findNext(text, term, { start: 0, end: 0 });
}

export type ReplaceResult =
  | { kind: 'found'; find: FindResult }
  | { kind: 'replaced'; text: string; caret: number; status: string };

/** 替换: replaces the selection when it is exactly the term, otherwise finds the next match. */
export function replaceSelection(text: string, term: string, replacement: string, selection: Range): ReplaceResult {
  if (!term || text.slice(selection.start, selection.end) !== term) {
    return { kind: 'found', find: findNext(text, term, selection) };
  }
  const next = text.slice(0, selection.start) + replacement + text.slice(selection.end);
  return { kind: 'replaced', text: next, caret: selection.start + replacement.length, status: STATUS_REPLACED_ONE };
}

/** Non-overlapping occurrences of `term`. */
export function countMatches(text: string, term: string): number {
  if (!term) return 0;
  let count = 0;
  for (let at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + term.length)) count++;
  return count;
}

export function replaceAllConfirmText(count: number, term: string): string {
  const shown = term.length > 20 ? `${term.slice(0, 20)}…` : term;
  return `全文共 ${count} 处「${shown}」，全部替换为指定内容？`;
}

/** Every occurrence replaced literally. */
export function replaceAll(text: string, term: string, replacement: string): { text: string; count: number; status: string } {
  const count = countMatches(text, term);
  if (count === 0) return { text, count, status: STATUS_NO_MATCH };
  return { text: text.split(term).join(replacement), count, status: `已替换 ${count} 处` };
}
