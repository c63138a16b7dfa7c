/**
 * Findings in the chapter text: placing what the model reported (anchored by the words around
 * it, within one line, each range used once), the card's snippet, the fix text, and moving the
 * other findings when one fix changes the length of the text.
 */
import type { RawIssue } from './parse';

export const DEFAULT_REASON = '可能的问题';
/** Characters of `before` / `after` used as anchors. */
const ANCHOR_LENGTH = 10;

/** The card's context: the wrong text with a little of its line on each side. */
export interface Snippet {
  before: string;
  wrong: string;
  after: string;
  /** The line goes on beyond `before` / `after`. */
  cutBefore: boolean;
  cutAfter: boolean;
}

export interface CorrectionIssue {
  start: number;
  end: number;
  reason: string;
  wrong: string;
  suggestion: string;
  replacement: string;
  snippet: Snippet;
  applied: boolean;
}

export interface Range {
  start: number;
  end: number;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

function lastLine(s: string): string {
  if (!s.includes('\n')) return s;
  const lines = s.split('\n').filter((l) => l.trim() !== '');
  return lines.at(-1) ?? '';
}

function firstLine(s: string): string {
  if (!s.includes('\n')) return s;
  return s.split('\n').find((l) => l.trim() !== '') ?? '';
}

function lineBounds(text: string, start: number, end: number): Range {
  const ls = text.lastIndexOf('\n', start - 1) + 1;
  const nl = text.indexOf('\n', end);
  return { start: ls, end: nl < 0 ? text.length : nl };
}

/** The snippet of `range` in `text` (the range must lie within one line). */
export function snippetAt(text: string, range: Range): Snippet {
  const wrong = text.slice(range.start, range.end);
  const c = Math.max(4, Math.min(10, 14 - Math.min(wrong.length, 8)));
  const line = lineBounds(text, range.start, range.end);
  const from = Math.max(line.start, range.start - c);
  const to = Math.min(line.end, range.end + c);
  const clean = (s: string) => s.replace(/[\r\n]/g, '');
  return {
    before: clean(text.slice(from, range.start)),
    wrong: clean(wrong),
    after: clean(text.slice(range.end, to)),
    cutBefore: from > line.start,
    cutAfter: to < line.end,
  };
}

/** The text 修改 writes: the replacement, else the suggestion; '' when none differs from `wrong`. */
export function fixText(issue: Pick<CorrectionIssue, 'replacement' | 'suggestion' | 'wrong'>): string {
  const fix = issue.replacement || issue.suggestion;
  return fix && fix !== issue.wrong ? fix : '';
}

const overlaps = (a: Range, b: Range) => a.start < b.end && b.start < a.end;

export interface LocateResult {
  issues: CorrectionIssue[];
  /** Findings the model reported (with a usable `wrong`) that could not be placed in the text. */
  unlocated: number;
  /** Findings the model reported, usable or not. */
  reported: number;
}

/**
 * Places the reported findings in `text`, within `region` (the analysed part), in the order the
 * model gave them; ranges in `used` (and each placed one) are taken. Sorted by start, then end.
 */
export function locateIssues(raw: RawIssue[], text: string, region: Range = { start: 0, end: text.length }, used: Range[] = []): LocateResult {
  const taken = [...used];
  const issues: CorrectionIssue[] = [];
  let unlocated = 0;
  const rs = Math.max(0, region.start);
  const re = Math.min(text.length, region.end);
  for (const r of raw) {
    const wrong = str(r.wrong).trim();
    if (!wrong || wrong.includes('\n')) {
      unlocated += 1;
      continue;
    }
    const b = lastLine(str(r.before)).slice(-ANCHOR_LENGTH);
    const a = firstLine(str(r.after)).slice(0, ANCHOR_LENGTH);
    const len = wrong.length;
    const acceptable = (p: number): boolean => {
      if (p < rs || p + len > re) return false;
      const range = { start: p, end: p + len };
      if (taken.some((t) => overlaps(t, range))) return false;
      const line = lineBounds(text, p, p + len);
      if (line.end < p + len) return false;
      if (b && !text.slice(line.start, p).endsWith(b)) return false;
      if (a && !text.slice(p + len, line.end).startsWith(a)) return false;
      return true;
    };
    const search = (needle: string, offset: number): number => {
      for (let hit = text.indexOf(needle, rs); hit >= 0 && hit + offset + len <= re; hit = text.indexOf(needle, hit + 1)) {
        if (acceptable(hit + offset)) return hit + offset;
      }
      return -1;
    };
    let at = -1;
    const anchored = b + wrong + a;
    if ((b || a) && !anchored.includes('\n')) at = search(anchored, b.length);
    if (at < 0) at = search(wrong, 0);
    if (at < 0) {
      unlocated += 1;
      continue;
    }
    const range = { start: at, end: at + len };
    taken.push(range);
    const suggestion = str(r.suggestion ?? r.fix).trim() || str(r.fix).trim();
    let replacement = str(r.replacement ?? r.replace).trim() || str(r.replace).trim();
    if (!replacement && suggestion && suggestion.length <= Math.max(48, len + 32)) replacement = suggestion;
    if (replacement === wrong) replacement = '';
    issues.push({
      ...range,
      reason: str(r.reason).trim() || DEFAULT_REASON,
      wrong,
      suggestion,
      replacement,
      snippet: snippetAt(text, range),
      applied: false,
    });
  }
  issues.sort((x, y) => x.start - y.start || x.end - y.end);
  return { issues, unlocated, reported: raw.length };
}

/**
 * The findings after the fix of `index` wrote `fix` in place of its range: that one is applied,
 * unapplied ones starting at or after the old end move by the change in length. Sorted again.
 */
export function afterFix(issues: CorrectionIssue[], index: number, fix: string): CorrectionIssue[] {
  const target = issues[index];
  if (!target) return issues;
  const delta = fix.length - (target.end - target.start);
  const next = issues.map((issue, i) => {
    if (i === index) return { ...issue, applied: true, end: issue.start + fix.length };
    if (!issue.applied && issue.start >= target.end) return { ...issue, start: issue.start + delta, end: issue.end + delta };
    return issue;
  });
  return next.sort((x, y) => x.start - y.start || x.end - y.end);
}

/** Whether two findings name the same place and fix (an apply request checks its finding so). */
export function sameIssue(a: Pick<CorrectionIssue, 'start' | 'end' | 'wrong'> & { fix: string }, b: CorrectionIssue): boolean {
  return a.start === b.start && a.end === b.end && a.wrong === b.wrong && a.fix === fixText(b);
}
