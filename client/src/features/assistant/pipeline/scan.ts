// Pack scans of the slow route: one pack and the question go to the model, which excerpts only
// the related facts. Replies are cached for ten minutes (80 at most) under a key made of the
// project, the scope, the question's hash, the pack's index and its length.

import { aiChat } from '../transport';

export const SCAN_CACHE_MAX = 80;
export const SCAN_CACHE_TTL_MS = 600_000;
export const SCAN_TEMPERATURE = 0.15;
export const SCAN_MAX_TOKENS = 2200;
export const PIPELINE_TIMEOUT_MS = 300_000;

const NO_HIT = ['本包无相关内容', '无相关内容', 'none', 'NONE'];

interface CachedScan {
  reply: string;
  at: number;
}

const cache = new Map<string, CachedScan>();

/** Empties the scan cache (the settings pane's "小栖包扫描缓存"). */
export function clearScanCache(): void {
  cache.clear();
}

export function scanCacheSize(): number {
  return cache.size;
}

/** 32-bit FNV-1a over the UTF-16 code units, in base 36. */
export function fnv1a36(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(36);
}

export interface ScanContext {
  projectId?: string | null;
  /** The knowledge entry cache key of the request's scope. */
  scopeKey?: string | null;
  feature?: string;
  signal?: AbortSignal;
  /** The clock (tests). */
  now?: () => number;
}

export function scanCacheKey(question: string, pack: string, index: number, ctx: ScanContext): string {
  const hash = fnv1a36(String(question ?? '').trim().toLowerCase());
  return `${ctx.projectId || '_'}:${ctx.scopeKey || '_'}:${hash}:p${index}:${pack.length}`;
}

export function scanPrompt(question: string, pack: string): string {
  return [
    '你是「小栖」，栖文的创作助手。以下是项目创作资料的一部分。',
    '',
    '用户问题：',
    question,
    '',
    '任务：只在本包资料中查找与用户问题相关的事实，逐条摘录，并标注出处标签（如 [角色]、[细纲]、[设定]）。',
    '规则：',
    '- 只摘录原文信息，不要推断、不要回答问题。',
    '- 本包若无任何相关内容，仅回复一行：本包无相关内容',
    '- 不要编造。',
    '',
    '【本包资料】',
    pack,
  ].join('\n');
}

/** A scan reply that found nothing. */
export function isEmptyScan(reply: string): boolean {
  const t = String(reply ?? '').trim();
  if (!t) return true;
  if (t.length <= 24 && NO_HIT.some((n) => t.includes(n))) return true;
  const first = t.split('\n')[0].trim();
  return NO_HIT.some((n) => first === n || first.includes(n));
}

/** Scans one pack (or takes the cached reply); resolves to the trimmed reply. */
export async function scanPack(question: string, pack: string, index: number, ctx: ScanContext = {}): Promise<string> {
  const now = ctx.now ?? Date.now;
  const key = scanCacheKey(question, pack, index, ctx);
  const hit = cache.get(key);
  if (hit && now() - hit.at < SCAN_CACHE_TTL_MS) return hit.reply;
  const reply = (await aiChat([{ role: 'user', content: scanPrompt(question, pack) }], {
    feature: ctx.feature || 'ai.assistant',
    temperature: SCAN_TEMPERATURE,
    maxTokens: SCAN_MAX_TOKENS,
    timeoutMs: PIPELINE_TIMEOUT_MS,
    modelRole: 'scan',
    signal: ctx.signal,
  })).trim();
  cache.delete(key);
  cache.set(key, { reply, at: now() });
  while (cache.size > SCAN_CACHE_MAX) cache.delete(cache.keys().next().value as string);
  return reply;
}
