// Segmented induction: the chapters of a long selection are packed into segments of at most
// 12000 characters of body, each segment is one request, and the parts are joined into one
// answer (for characters, merged so one person stays one section).

import type { Project } from '../../../core/model';
import { store } from '../../../core/store';
import { listCharacters } from '../../bible/characters';
import { buildKnowledgeEntries } from '../knowledge';
import { askAssistant, stripMeta, thinkingText, type AskProgress, type AskResult, type HistoryMessage, type RequestOptions, type SmartSummaryAction } from '../pipeline';
import { cleanInductionReply } from './clean';
import { parseCharacterInduction } from './parse';
import { DEFAULT_PROMPTS, promptPart } from './prompts';

export const SEGMENT_MAX_CHARS = 12000;
export const MSG_INDUCTION_CANCELLED = '归纳已取消';

export interface Segment {
  chapterIds: string[];
  label: string;
  chars: number;
}

export const NO_SCOPES = { settings: false, characters: false, relations: false, outlineMain: false, outlineDetail: false, skillTrees: false };

/** The body entries of the chapters, in chapter order, packed into segments of at most 12000 characters. */
export function inductionSegments(project: Project | null | undefined, chapterIds: readonly string[]): Segment[] {
  if (!project || !chapterIds.length) return [];
  const entries = buildKnowledgeEntries(project, { scopes: NO_SCOPES, bodyChapterIds: [...chapterIds] }).filter((e) => e.kind === 'body');
  const segments: { ids: string[]; titles: string[]; chars: number }[] = [];
  let current: { ids: string[]; titles: string[]; chars: number } | null = null;
  for (const e of entries) {
    const n = e.block.length;
    if (!current || (current.chars > 0 && current.chars + n > SEGMENT_MAX_CHARS)) {
      current = { ids: [], titles: [], chars: 0 };
      segments.push(current);
    }
    current.ids.push(e.id.replace(/^body_/, ''));
    current.titles.push(e.title);
    current.chars += n;
  }
  return segments.map((s) => {
    const first = s.titles[0] ?? '';
    const last = s.titles[s.titles.length - 1] ?? '';
    return { chapterIds: s.ids, label: first === last ? first : `${first} — ${last}`, chars: s.chars };
  });
}

/** The question of segment i of n (from 1). */
export function segmentQuestion(base: string, i: number, n: number, label: string): string {
  const tail = i === 1 ? '后续还有其他段落，勿写全书总结式收束。'
    : i === n ? '这是最后一段，可在段末用简短 bullets 串联前述要点（勿重复细节）。'
      : '前文已处理其他段落，勿重复；本段勿写全书收束。';
  return `${base}\n\n【分段归纳 ${i}/${n}】本段正文范围：${promptPart(label, 80)}。仅归纳本段内信息。${tail}`;
}

/** Joins two quoted-material texts: the longer when one holds the other. */
export function mergeSources(a: string, b: string): string {
  if (!a.trim()) return b;
  if (!b.trim()) return a;
  if (a.includes(b)) return a;
  if (b.includes(a)) return b;
  return `${a}\n\n---\n\n${b}`;
}

/** The parts of a characters induction as one answer: one "## 名字" section per person. */
export function mergedCharacterDisplay(parts: readonly string[]): string {
  const cast = listCharacters();
  const { entries } = parseCharacterInduction(parts.map((p) => p.trim()).filter(Boolean).join('\n\n'), cast);
  return entries.map((e) => `## ${e.name}\n\n${e.description ?? ''}`).join('\n\n---\n\n');
}

export interface SegmentedInput {
  question: string;
  options: RequestOptions;
  history?: readonly HistoryMessage[];
  signal?: AbortSignal;
  onProgress?: (p: AskProgress) => void;
  onSegmentStart?: (s: { index: number; total: number; label: string }) => void;
  onSegmentPart?: (part: string, index: number) => void;
}

export interface SegmentedResult extends AskResult {
  /** The parts joined, for writing. */
  displayReply: string;
  segmented: boolean;
}

function cancelled(): Error {
  return Object.assign(new Error(MSG_INDUCTION_CANCELLED), { code: 'CANCELLED' });
}

/** One request for a short selection (or in deep read); one request per segment otherwise. */
export async function segmentedInduction(input: SegmentedInput): Promise<SegmentedResult> {
  const o = input.options;
  const action = o.smartSummaryAction as SmartSummaryAction | undefined;
  const segments = inductionSegments(store.currentProject(), o.bodyChapterIds ?? []);
  if (segments.length <= 1 || o.deepRead || o.skipSegmentation) {
    const r = await askAssistant({ question: input.question, options: o, priorHistory: input.history, signal: input.signal, onProgress: input.onProgress });
    return { ...r, displayReply: r.reply, segmented: false };
  }
  const base = action ? DEFAULT_PROMPTS[action] : input.question;
  const n = segments.length;
  const parts: string[] = [];
  const ids: string[] = [];
  const kinds = new Set<string>();
  let narrative = '';
  let sources = '';
  let last: AskResult | null = null;
  for (let i = 1; i <= n; i++) {
    if (input.signal?.aborted) throw cancelled();
    const seg = segments[i - 1];
    input.onSegmentStart?.({ index: i, total: n, label: seg.label });
    const head = `${narrative ? `${narrative}\n\n` : ''}--- 第 ${i}/${n} 部分 · ${seg.label} ---\n\n`;
    const r = await askAssistant({
      question: segmentQuestion(base, i, n, seg.label),
      options: { ...o, bodyChapterIds: seg.chapterIds, skipSegmentation: true },
      priorHistory: input.history,
      signal: input.signal,
      onProgress: (p) => input.onProgress?.({
        ...p,
        streamPhase: p.streamPhase === 'answer' ? 'thinking' : p.streamPhase,
        streamAnswer: undefined,
        thinkingView: { ...p.thinkingView, narrative: head + (p.thinkingView.narrative ?? ''), sources: mergeSources(sources, p.thinkingView.sources ?? '') },
      }),
    });
    last = r;
    narrative = head + (r.thinkingView.narrative ?? '');
    sources = mergeSources(sources, r.thinkingView.sources ?? '');
    ids.push(...r.retrievalEntryIds);
    r.retrievalKinds.forEach((k) => kinds.add(k));
    const part = cleanInductionReply(stripMeta(r.reply));
    parts.push(part);
    input.onSegmentPart?.(part, i);
  }
  const kept = parts.filter((p) => p.trim());
  const reply = kept.join('\n\n');
  const displayReply = action === 'characters' ? mergedCharacterDisplay(kept) : kept.join('\n\n---\n\n');
  const thinkingView = { narrative, sources, status: '' };
  return {
    reply,
    displayReply,
    segmented: true,
    stats: { ...(last?.stats ?? { route: 'fast', routeLabel: '' }), segmented: true, segmentCount: n },
    thinkingText: thinkingText(thinkingView),
    thinkingView,
    retrievalEntryIds: ids,
    retrievalKinds: [...kinds],
  };
}
