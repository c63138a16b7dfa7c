// `askAssistant`: one question in, one cleaned (optionally checked) answer out, with the thinking
// trace and the quoted material. Retrieval and packing come from the knowledge packs; the route
// is chosen by the amount of material; the final answer is streamed, split into thinking and
// answer, cleaned, and optionally checked against the material.

import { store } from '../../../core/store';
import { buildKnowledgePacks, buildLocalExcerpt, buildSourcesText, KIND_LABELS } from '../knowledge';
import { aiChatStream, buildSystemPrompt, isCancelled, type RequestOptions } from '../transport';
import { cleanAnswer, stripMeta } from './clean';
import { historyMessages, type HistoryMessage } from './history';
import { questionScope, type KnowledgeSource, type PackStats, type QuestionScope } from './knowledge-source';
import { checkAnswerQuality, withUncheckedMark, withVerdict } from './quality';
import { selectRoute, type Route, type RouteName } from './route';
import { isEmptyScan, PIPELINE_TIMEOUT_MS, scanPack } from './scan';
import { splitThinking, thinkingText, type ThinkingTrace } from './thinking';

export const ANSWER_TEMPERATURE = 0.35;
export const ANSWER_MAX_TOKENS = 3200;
export const INDUCTION_MAX_TOKENS = 12000;
export const SCAN_PARALLEL = 2;

export const REPLY_SUGGEST_BODY = '在所选资料（角色卡、大纲与细纲等）中未找到相关描述。如需从小说正文中查找，请在下方点「正文」勾选对应章节后重新提问。';
export const REPLY_BODY_NOT_FOUND = '在所选正文章节中未找到与问题直接相关的描述。';
const NOTE_SUGGEST_BODY = ' 目前未勾选正文，无法在正文中继续查找；若需要，请勾选对应章节后重新提问。';
const NOTE_BODY_NOT_FOUND = ' 在所选正文章节里也没有找到足够相关内容，因此无法给出有依据的回答。';
const NO_SCAN_HIT = '（未找到与问题直接相关的内容）';
const SCAN_PARTIAL = '（说明：项目资料量较大，本次仅处理了部分内容；若答案不完整可缩小引用范围后重试。）';

export type AskPhase =
  | 'start' | 'tiered' | 'retrieval' | 'scan' | 'reasoning_stream' | 'answer_stream' | 'stream_end' | 'verify' | 'done';

export interface AskProgress {
  phase: AskPhase;
  streamPhase?: 'thinking' | 'answer';
  streamAnswer?: string;
  current?: number;
  total?: number;
  message?: string;
  thinkingView: ThinkingTrace;
  thinkingText: string;
}

export interface AskInput {
  question: string;
  options?: RequestOptions | null;
  priorHistory?: readonly HistoryMessage[] | null;
  signal?: AbortSignal;
  onProgress?: (p: AskProgress) => void;
}

export interface AskStats extends Partial<PackStats> {
  route: RouteName | 'tiered';
  routeLabel: string;
  excerptPacks?: number;
  scanPacks?: number;
  scanTruncated?: boolean | number;
  scanParallel?: number;
  localPreprocess?: boolean;
  /** "failed" when the quality check could not run and the answer was kept unchecked. */
  qualityCheck?: 'passed' | 'flagged' | 'failed';
  [field: string]: unknown;
}

export interface AskResult {
  reply: string;
  stats: AskStats;
  thinkingText: string;
  thinkingView: ThinkingTrace;
  retrievalEntryIds: string[];
  retrievalKinds: string[];
}

const assistantKnowledge: KnowledgeSource = {
  buildKnowledgePacks: (question, scope) => buildKnowledgePacks(question, scope),
  buildSourcesText: (question, scope) => buildSourcesText(question, scope),
  buildLocalExcerpt: (question, scope) => buildLocalExcerpt(question, scope),
};
let knowledge: KnowledgeSource = assistantKnowledge;

/** Where the packs come from: the assistant's knowledge packs unless another source is given (null: back to them). */
export function setKnowledgeSource(source: KnowledgeSource | null): void {
  knowledge = source ?? assistantKnowledge;
}

const KIND_NAMES: Record<string, string> = KIND_LABELS;
const METHOD_NAMES: Record<string, string> = {
  indexed: '关键词检索', full: '全部勾选资料', fallback_full: '关键词未命中后扩大范围', empty: '无资料',
};
const INTENT_NAMES: Record<string, string> = { relation: '人物/关系', plot: '情节/外貌', world: '世界观', macro: '宏观脉络' };

/** The first sentence of the trace: where and how the material was looked up. */
export function openingText(question: string, stats: Partial<PackStats>): string {
  const kinds = (stats.retrievalKinds ?? []).map((k) => KIND_NAMES[k]).filter(Boolean);
  const method = METHOD_NAMES[String(stats.retrievalMode ?? '')] ?? '整理资料';
  const q = question.trim();
  const shown = q.length > 42 ? `${q.slice(0, 42)}…` : q;
  let out = `我先在项目的${kinds.length ? kinds.join('、') : '勾选资料'}中，用${method}查找与「${shown}」相关的内容`;
  const intent = INTENT_NAMES[String(stats.retrievalIntent ?? '')];
  if (intent) out += `（偏向${intent}类问题）`;
  const hits = Number(stats.indexHits ?? 0);
  out += hits > 0 ? `，初步找到 ${hits} 条相关记录。` : '。';
  if (stats.bodyFallback) out += ' 知识库信息不够，我会继续阅读您勾选的正文章节。';
  return out;
}

class Trace {
  view: ThinkingTrace = { narrative: '', sources: '', status: '' };
  constructor(private readonly report?: (p: AskProgress) => void) {}

  emit(phase: AskPhase, extra: Partial<Omit<AskProgress, 'phase' | 'thinkingView' | 'thinkingText'>> = {}): void {
    if (!this.report) return;
    try {
      this.report({ phase, ...extra, thinkingView: { ...this.view }, thinkingText: thinkingText(this.view) });
    } catch (e) {
      // A display that fails to follow must not lose the answer.
      console.warn('[小栖] 进度显示失败', e);
    }
  }
}

function statsBase(stats: PackStats | undefined): Partial<PackStats> {
  return { ...(stats ?? {}) };
}

function resultOf(reply: string, stats: AskStats, trace: Trace, packStats: Partial<PackStats>): AskResult {
  return {
    reply: reply.trim(),
    stats,
    thinkingText: thinkingText(trace.view),
    thinkingView: { ...trace.view },
    retrievalEntryIds: [...(packStats.retrievalEntryIds ?? [])],
    retrievalKinds: [...(packStats.retrievalKinds ?? [])],
  };
}

/** A batch controller linked to the answer's signal, so a failed scan abandons its neighbour. */
function linkedController(signal?: AbortSignal): { controller: AbortController; release: () => void } {
  const controller = new AbortController();
  const onAbort = () => controller.abort(signal?.reason);
  if (signal?.aborted) onAbort();
  else signal?.addEventListener('abort', onAbort, { once: true });
  return { controller, release: () => signal?.removeEventListener('abort', onAbort) };
}

interface ScanOutcome {
  sources: string;
  hits: number;
}

async function scanRoute(
  question: string, packs: string[], stats: PackStats, route: Route, trace: Trace, ctx: { projectId: string | null; feature: string; signal?: AbortSignal },
): Promise<ScanOutcome> {
  const n = route.scanCount;
  trace.view.narrative += ` 资料量较大，我会分 ${n} 批细读，把与问题相关的细节摘出来再推理。`;
  trace.view.status = '正在分批阅读资料…';
  trace.emit('scan', { current: 0, total: n, message: trace.view.status });
  const replies: string[] = new Array(n).fill('');
  let emptyRun = 0;
  let anyHit = false;
  for (let start = 0; start < n; start += SCAN_PARALLEL) {
    const batch = Array.from({ length: Math.min(SCAN_PARALLEL, n - start) }, (_, k) => start + k);
    const { controller, release } = linkedController(ctx.signal);
    try {
      const got = await Promise.all(batch.map(async (i) => {
        trace.view.status = `正在阅读资料 ${i + 1}/${n}…`;
        trace.emit('scan', { current: i + 1, total: n, message: trace.view.status });
        try {
          const reply = await scanPack(question, packs[i], i, {
            projectId: ctx.projectId, scopeKey: stats.indexCacheKey, feature: ctx.feature, signal: controller.signal,
          });
          trace.view.status = isEmptyScan(reply) ? `资料 ${i + 1}/${n} 暂无直接相关内容…` : `已读完 ${i + 1}/${n} 批资料，正在继续…`;
          trace.emit('scan', { current: i + 1, total: n, message: trace.view.status });
          return reply;
        } catch (e) {
          controller.abort();
          throw e;
        }
      }));
      got.forEach((r, k) => { replies[batch[k]] = r; });
    } finally {
      release();
    }
    const batchHit = batch.some((i) => !isEmptyScan(replies[i]));
    anyHit ||= batchHit;
    emptyRun = batchHit ? 0 : emptyRun + 1;
    if (emptyRun >= 2 && anyHit) break;
  }
  trace.view.narrative += ' 相关资料已读完，接下来我会梳理这些事实之间的逻辑关系。';
  const hits = replies
    .map((r, i) => ({ r, i }))
    .filter(({ r }) => !isEmptyScan(r))
    .map(({ r, i }) => `--- 资料包 ${i + 1}/${n} ---\n${r}`);
  let sources = hits.length ? hits.join('\n\n') : NO_SCAN_HIT;
  if (stats.truncated || packs.length > n) sources += `\n\n${SCAN_PARTIAL}`;
  return { sources, hits: hits.length };
}

export async function askAssistant(input: AskInput): Promise<AskResult> {
  const source = knowledge;
  const options = input.options ?? {};
  const feature = options.featureOverride || 'ai.assistant';
  const question = String(input.question ?? '').trim();
  const scope: QuestionScope = questionScope(options);
  const project = store.currentProject();
  const trace = new Trace(input.onProgress);
  trace.view.status = '正在整理项目资料…';
  trace.emit('start', { message: trace.view.status });

  const { packs, stats } = source.buildKnowledgePacks(question, scope);
  const base = statsBase(stats);

  // The knowledge base missed and no chapter can be read: no request is made.
  if (stats.suggestBody || stats.bodyNotFound) {
    const missBody = !stats.suggestBody;
    trace.view.narrative = openingText(question, base) + (missBody ? NOTE_BODY_NOT_FOUND : NOTE_SUGGEST_BODY);
    trace.view.sources = source.buildSourcesText(question, scope);
    trace.view.status = '';
    trace.emit('tiered', { message: trace.view.status });
    const result = resultOf(missBody ? REPLY_BODY_NOT_FOUND : REPLY_SUGGEST_BODY,
      { ...base, route: 'tiered', routeLabel: missBody ? '正文未命中' : '知识库未命中' }, trace, {});
    trace.emit('done');
    return result;
  }

  const route = selectRoute({ packCount: stats.packCount ?? packs.length, totalChars: stats.totalChars ?? 0, deepRead: options.deepRead });
  trace.view.narrative = openingText(question, base);
  trace.view.status = '正在阅读资料…';
  trace.emit('retrieval', { message: trace.view.status });

  const statsOut: AskStats = { ...base, route: route.route, routeLabel: route.label };
  const name = project?.name;
  const promptOpts = { chipIds: options.chipIds, smartSummaryAction: options.smartSummaryAction, bodyTidyAction: options.bodyTidyAction };
  let system: string;
  if (route.route === 'fast') {
    trace.view.sources = source.buildSourcesText(question, scope);
    trace.emit('retrieval', { message: '引用资料已就绪' });
    system = buildSystemPrompt(packs[0] ?? '', name, promptOpts, 'pack');
  } else if (route.route === 'local') {
    trace.view.sources = source.buildLocalExcerpt(question, scope);
    trace.emit('retrieval', { message: '相关资料已就绪' });
    system = buildSystemPrompt(trace.view.sources, name, promptOpts, 'digest');
    Object.assign(statsOut, { excerptPacks: 1, scanPacks: 0, scanTruncated: Boolean(stats.truncated || packs.length > 1), localPreprocess: true });
  } else {
    const scanned = await scanRoute(question, packs, stats, route, trace, { projectId: project?.id ?? null, feature, signal: input.signal });
    trace.view.sources = scanned.sources;
    trace.emit('retrieval', { message: '资料阅读完成' });
    system = buildSystemPrompt(scanned.sources, name, promptOpts, 'digest');
    Object.assign(statsOut, { excerptPacks: scanned.hits, scanPacks: route.scanCount, scanTruncated: Math.max(0, packs.length - route.scanCount), scanParallel: SCAN_PARALLEL });
  }

  // The final answer, streamed.
  const retrievalNarrative = trace.view.narrative;
  let lastAnswer = '';
  const streamed = await aiChatStream(
    [{ role: 'system', content: system }, ...historyMessages(input.priorHistory), { role: 'user', content: question }],
    {
      feature,
      temperature: ANSWER_TEMPERATURE,
      maxTokens: options.smartSummaryAction ? INDUCTION_MAX_TOKENS : ANSWER_MAX_TOKENS,
      timeoutMs: PIPELINE_TIMEOUT_MS,
      signal: input.signal,
      onDelta: (d) => {
        const split = splitThinking(d.fullContent, d.fullReasoning);
        if (split.narrative) trace.view.narrative = split.narrative;
        if (split.phase === 'answer' && split.answer) {
          lastAnswer = split.answer;
          trace.view.status = '';
          trace.emit('answer_stream', { streamPhase: 'answer', streamAnswer: split.answer });
        } else {
          trace.view.status = '思考中...';
          trace.emit('reasoning_stream', { streamPhase: 'thinking', message: trace.view.status });
        }
      },
    },
  );
  const final = splitThinking(streamed.content, streamed.reasoningContent, { final: true });
  // Text streamed without markers showed as thinking until it turned out to be the answer.
  trace.view.narrative = final.narrative || retrievalNarrative;
  let reply = stripMeta(final.answer || lastAnswer);
  trace.view.status = '';
  trace.emit('stream_end', { streamAnswer: reply });

  reply = cleanAnswer(reply, trace.view.sources);
  // An empty answer has nothing to check (the workbench asks for a regeneration instead).
  if (options.qualityCheck && reply) {
    trace.view.status = '正在核对回答与引用…';
    trace.emit('verify', { message: trace.view.status });
    try {
      const verdict = await checkAnswerQuality({ question, reply, sources: trace.view.sources, signal: input.signal });
      reply = withVerdict(reply, verdict);
      statsOut.qualityCheck = verdict.ok ? 'passed' : 'flagged';
    } catch (e) {
      // The writer's own stop still stops everything; any other failure keeps the answer.
      if (isCancelled(e) || input.signal?.aborted) throw e;
      reply = withUncheckedMark(reply, e);
      statsOut.qualityCheck = 'failed';
    }
    trace.view.status = '';
  }
  const result = resultOf(reply, statsOut, trace, base);
  trace.emit('done', { message: '' });
  return result;
}
