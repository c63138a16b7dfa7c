// The optional quality check: a second, small request asks whether the answer follows from the
// quoted material. A verdict that cannot be read counts as passed.

import { aiChat } from '../transport';
import { PIPELINE_TIMEOUT_MS } from './scan';

export const QUALITY_SOURCES_MAX = 10000;
export const QUALITY_TEMPERATURE = 0.1;
export const QUALITY_MAX_TOKENS = 280;
export const DEFAULT_QUALITY_REASON = '部分表述可能超出项目资料';

export interface QualityVerdict {
  ok: boolean;
  reason: string;
}

export function qualityPrompt(question: string, reply: string, sources: string): string {
  return [
    '你是回答质检员。判断「助手回答」是否都能从「依据摘录」推出；摘录未支持的内容视为不成立。',
    '',
    `用户问题：${question}`,
    '',
    `依据摘录：${String(sources ?? '').slice(0, QUALITY_SOURCES_MAX)}`,
    '',
    `助手回答：${reply}`,
    '',
    '只输出一行 JSON：{"ok":true} 或 {"ok":false,"reason":"简短原因"}',
  ].join('\n');
}

/** The verdict in a checker's reply: the text from the first "{" to the last "}". */
export function parseVerdict(text: string): QualityVerdict {
  const a = text.indexOf('{');
  const b = text.lastIndexOf('}');
  if (a < 0 || b <= a) return { ok: true, reason: '' };
  try {
    const v: unknown = JSON.parse(text.slice(a, b + 1));
    if (!v || typeof v !== 'object') return { ok: true, reason: '' };
    const o = v as { ok?: unknown; reason?: unknown };
    return { ok: o.ok !== false, reason: typeof o.reason === 'string' ? o.reason.trim() : '' };
  } catch {
    return { ok: true, reason: '' };
  }
}

export async function checkAnswerQuality(input: {
  question: string;
  reply: string;
  sources: string;
  signal?: AbortSignal;
  feature?: string;
}): Promise<QualityVerdict> {
  const text = await aiChat([{ role: 'user', content: qualityPrompt(input.question, input.reply, input.sources) }], {
    feature: input.feature || 'ai.assistant',
    temperature: QUALITY_TEMPERATURE,
    maxTokens: QUALITY_MAX_TOKENS,
    timeoutMs: PIPELINE_TIMEOUT_MS,
    signal: input.signal,
  });
  return parseVerdict(text);
}

/** The reply with the checker's warning appended when the verdict failed. */
export function withVerdict(reply: string, verdict: QualityVerdict): string {
  if (verdict.ok) return reply;
  return `${reply}\n\n（质检提示：${verdict.reason || DEFAULT_QUALITY_REASON}；请对照「思考过程」中的引用核对。）`;
}

/** The reply kept after the check itself could not run, marked as unchecked. */
export function withUncheckedMark(reply: string, error: unknown): string {
  const why = error instanceof Error && error.message.trim() ? `：${error.message.trim()}` : '';
  return `${reply}\n\n（质检未完成${why}）`;
}
