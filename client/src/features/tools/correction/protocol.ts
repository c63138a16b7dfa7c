/**
 * The messages between the correction tool window and the main window over the broadcast channel
 * "vellam-correct-tool-v1". The state is data, never markup: the tool draws it with its own
 * escaping templates. Every message is checked field by field when it arrives.
 */
import type { CorrectionIssue, Range, Snippet } from './issues';

export const CHANNEL = 'vellam-correct-tool-v1';
export const STATE_POLL_MS = 2000;

/** The status line: plain text, shown as an error, or with the spinner while a run is going. */
export interface StatusLine {
  text: string;
  tone: 'info' | 'busy' | 'error';
}

/** The findings of one chapter as one analysis left them. */
export interface IssuesPack {
  issues: CorrectionIssue[];
  /** Changes with every new list or applied fix; an apply for another generation is stale. */
  generation: number;
  /** What the model reported, and how many of those could not be placed in the text. */
  reported: number;
  unlocated: number;
}

export interface ToolState {
  chapterId: string | null;
  chapterTitle: string;
  pack: IssuesPack | null;
  analysisInFlight: boolean;
  status: StatusLine | null;
  lastHit: Range | null;
}

/** The finding an apply names: its place, its wrong text and the fix the card showed. */
export interface IssueRef extends Range {
  wrong: string;
  fix: string;
}

export type ToolMessage =
  | { type: 'requestState' }
  | { type: 'runAnalysis'; force: boolean }
  | { type: 'locate'; start: number; end: number }
  | { type: 'apply'; index: number; generation: number; issue: IssueRef }
  | { type: 'closed' };

export type MainMessage = { type: 'state'; payload: ToolState };

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const int = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const text = (v: unknown, max = 100_000): v is string => typeof v === 'string' && v.length <= max;

function readRange(v: unknown): Range | null {
  return isObj(v) && int(v.start) && int(v.end) && v.start <= v.end ? { start: v.start, end: v.end } : null;
}

export function readToolMessage(data: unknown): ToolMessage | null {
  if (!isObj(data)) return null;
  switch (data.type) {
    case 'requestState': return { type: 'requestState' };
    case 'closed': return { type: 'closed' };
    case 'runAnalysis': return { type: 'runAnalysis', force: data.force === true };
    case 'locate': {
      const r = readRange(data);
      return r ? { type: 'locate', ...r } : null;
    }
    case 'apply': {
      const r = readRange(data.issue);
      const issue = data.issue as Record<string, unknown>;
      if (!int(data.index) || !int(data.generation) || !r || !text(issue.wrong) || !text(issue.fix)) return null;
      return { type: 'apply', index: data.index, generation: data.generation, issue: { ...r, wrong: issue.wrong, fix: issue.fix } };
    }
  }
  return null;
}

function readSnippet(v: unknown): Snippet | null {
  if (!isObj(v) || !text(v.before) || !text(v.wrong) || !text(v.after)) return null;
  return { before: v.before, wrong: v.wrong, after: v.after, cutBefore: v.cutBefore === true, cutAfter: v.cutAfter === true };
}

function readIssue(v: unknown): CorrectionIssue | null {
  const r = readRange(v);
  if (!r || !isObj(v)) return null;
  const snippet = readSnippet(v.snippet);
  if (!snippet || !text(v.reason) || !text(v.wrong) || !text(v.suggestion) || !text(v.replacement)) return null;
  return {
    ...r, reason: v.reason, wrong: v.wrong, suggestion: v.suggestion, replacement: v.replacement, snippet, applied: v.applied === true,
  };
}

export function readMainMessage(data: unknown): MainMessage | null {
  if (!isObj(data) || data.type !== 'state' || !isObj(data.payload)) return null;
  const p = data.payload;
  let pack: IssuesPack | null = null;
  if (isObj(p.pack) && Array.isArray(p.pack.issues) && int(p.pack.generation)) {
    const issues = p.pack.issues.map(readIssue).filter((i): i is CorrectionIssue => i !== null);
    pack = {
      issues, generation: p.pack.generation,
      reported: int(p.pack.reported) ? p.pack.reported : issues.length, unlocated: int(p.pack.unlocated) ? p.pack.unlocated : 0,
    };
  }
  const s = p.status;
  const tone = isObj(s) && (s.tone === 'info' || s.tone === 'busy' || s.tone === 'error') ? s.tone : null;
  const status: StatusLine | null = isObj(s) && text(s.text) && tone ? { text: s.text, tone } : null;
  return {
    type: 'state',
    payload: {
      chapterId: text(p.chapterId, 200) ? p.chapterId : null,
      chapterTitle: text(p.chapterTitle, 1000) ? p.chapterTitle : '',
      pack,
      analysisInFlight: p.analysisInFlight === true,
      status,
      lastHit: readRange(p.lastHit),
    },
  };
}
