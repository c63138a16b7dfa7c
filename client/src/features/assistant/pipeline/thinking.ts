// Separating the model's thinking from its answer. The system prompt asks for the thinking between
// two markers, then the answer; a reasoning channel, when the model has one, is the thinking
// instead. Models that write `<think>` blocks get them read as reasoning, and a model that ignores
// the markers altogether still has its answer once the stream has ended.

import { stripMeta } from './clean';

export const THINK_TAG = /<!--\s*\/?小栖思考\s*-->/gi;
const START_TAG = /<!--\s*小栖思考\s*-->/i;
const END_TAG = /<!--\s*\/小栖思考\s*-->/i;
/** A tag cut off at the end of a streamed text ("<!--小栖" while the rest is on its way). */
const PARTIAL_TAG_AT_END = /<(?:!(?:-(?:-[^>]{0,12})?)?)?$/;
const THINK_BLOCK = /<think>([\s\S]*?)(?:<\/think>|$)/gi;

export type SplitPhase = 'idle' | 'thinking' | 'thinking_done' | 'answer';

export interface ThinkingSplit {
  narrative: string;
  answer: string;
  phase: SplitPhase;
}

export interface SplitOptions {
  /** The stream has ended: text that never reached an answer marker is the answer. */
  final?: boolean;
}

function removeTags(text: string): string {
  return text.replace(THINK_TAG, '');
}

/** The thinking as shown: no tags, no opening filler ("好的，"), at most one blank line in a row. */
export function cleanNarrative(text: string): string {
  return removeTags(text)
    .replace(PARTIAL_TAG_AT_END, '')
    .trim()
    .replace(/^(?:好的|好|嗯|明白|可以)[，,。.\s]+/, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** The answer part: leaked marker blocks and planning removed, then any stray tag. */
function answerOf(text: string): string {
  return removeTags(stripMeta(text.replace(PARTIAL_TAG_AT_END, ''))).trim();
}

/** `<think>` blocks (a closed one, or one still open at the end) taken out of the content. */
export function extractThinkBlocks(content: string): { content: string; think: string } {
  if (!/<think>/i.test(content)) return { content, think: '' };
  const parts: string[] = [];
  const rest = content.replace(THINK_BLOCK, (_m, inner: string) => {
    if (inner.trim()) parts.push(inner.trim());
    return '';
  });
  return { content: rest.replace(/<\/think>/gi, ''), think: parts.join('\n\n') };
}

function joinParagraphs(...parts: string[]): string {
  return parts.filter((p) => p.trim()).join('\n\n');
}

export function splitThinking(rawContent: string, rawReasoning = '', opts: SplitOptions = {}): ThinkingSplit {
  const extracted = extractThinkBlocks(String(rawContent ?? ''));
  const content = extracted.content;
  const reasoning = joinParagraphs(String(rawReasoning ?? ''), extracted.think);

  if (reasoning.trim()) {
    const answer = answerOf(content);
    return { narrative: cleanNarrative(reasoning), answer, phase: answer.trim() ? 'answer' : 'thinking' };
  }
  const start = START_TAG.exec(content);
  if (!start) {
    if (opts.final && content.trim()) {
      const answer = answerOf(content);
      return { narrative: '', answer, phase: answer ? 'answer' : 'thinking_done' };
    }
    const narrative = cleanNarrative(content);
    return { narrative, answer: '', phase: narrative ? 'thinking' : 'idle' };
  }
  const before = content.slice(0, start.index);
  const afterStart = content.slice(start.index + start[0].length);
  const end = END_TAG.exec(afterStart);
  if (!end) {
    if (opts.final) {
      // The model opened its thinking and never closed it: what follows is all there is.
      const answer = answerOf(afterStart);
      if (answer) return { narrative: cleanNarrative(before), answer, phase: 'answer' };
    }
    return { narrative: joinParagraphs(cleanNarrative(before), cleanNarrative(afterStart)), answer: '', phase: 'thinking' };
  }
  const between = afterStart.slice(0, end.index);
  const after = afterStart.slice(end.index + end[0].length);
  const answer = answerOf(after);
  return {
    narrative: joinParagraphs(cleanNarrative(before), cleanNarrative(between)),
    answer,
    phase: answer ? 'answer' : 'thinking_done',
  };
}

/** The thinking trace of one answer. */
export interface ThinkingTrace {
  /** The thinking process shown to the writer. */
  narrative: string;
  /** The quoted material the answer rests on. */
  sources: string;
  /** A short status line ('' when none). */
  status: string;
}

/** The stored form of a trace: {"v":1,"narrative":…,"sources":…}. */
export function thinkingText(trace: Pick<ThinkingTrace, 'narrative' | 'sources'>): string {
  return JSON.stringify({ v: 1, narrative: trace.narrative ?? '', sources: trace.sources ?? '' });
}

function traceFrom(o: Record<string, unknown>): ThinkingTrace | null {
  if (typeof o.narrative !== 'string' && typeof o.sources !== 'string') return null;
  return {
    narrative: typeof o.narrative === 'string' ? o.narrative : '',
    sources: typeof o.sources === 'string' ? o.sources : '',
    status: typeof o.status === 'string' ? o.status : '',
  };
}

/** Reads a stored trace: the object, its JSON text, or any other text as the narrative alone. */
export function readThinking(value: unknown): ThinkingTrace {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    const t = traceFrom(value as Record<string, unknown>);
    if (t) return t;
  }
  if (typeof value !== 'string') return { narrative: '', sources: '', status: '' };
  const s = value.trim();
  if (s.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(s);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
        const t = traceFrom(parsed as Record<string, unknown>);
        if (t) return t;
      }
    } catch {
      /* plain text */
    }
  }
  return { narrative: value, sources: '', status: '' };
}
