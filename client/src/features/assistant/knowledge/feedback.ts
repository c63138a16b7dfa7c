// The writer's "引用不准" / "答非所问" marks: counts per entry id and per kind, per project, in
// local storage. Marked entries weigh 0.28 in later retrievals, other entries of a marked kind 0.5.

import type { FeedbackReason, FeedbackRecord, KnowledgeKind } from './types';
import { clearKnowledgeCache } from './entries';

export const FEEDBACK_KEY = 'vellam_xq_retrieval_feedback_v1';
export const FEEDBACK_MAX_ENTRIES = 200;

type Store = Record<string, FeedbackRecord>;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const isCounts = (v: unknown): v is Record<string, number> => !!v && typeof v === 'object' && !Array.isArray(v);

/** The whole store; anything unreadable reads as empty. */
export function readFeedbackStore(): Store {
  try {
    const raw = storage()?.getItem(FEEDBACK_KEY);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Store = {};
    for (const [pid, rec] of Object.entries(parsed as Record<string, unknown>)) {
      if (!rec || typeof rec !== 'object') continue;
      const r = rec as Partial<FeedbackRecord>;
      out[pid] = {
        entries: isCounts(r.entries) ? r.entries : {},
        kinds: isCounts(r.kinds) ? r.kinds : {},
        updatedAt: typeof r.updatedAt === 'string' ? r.updatedAt : '',
        lastReason: r.lastReason === 'off_topic' ? 'off_topic' : 'bad_cite',
      };
    }
    return out;
  } catch {
    return {};
  }
}

const positive = (v: unknown): boolean => typeof v === 'number' && v > 0;

/** Weight of an entry in the project's retrievals: 0.28 marked, 0.5 its kind marked, else 1. */
export function feedbackFactor(projectId: string | null | undefined, entryId: string, kind: KnowledgeKind | string): number {
  if (!projectId) return 1;
  return factorFrom(readFeedbackStore()[projectId], entryId, kind);
}

/** The same weight from a record read once (retrieval reads the store once per question). */
export function factorFrom(record: FeedbackRecord | undefined, entryId: string, kind: string): number {
  if (!record) return 1;
  if (positive(record.entries[entryId])) return 0.28;
  if (positive(record.kinds[kind])) return 0.5;
  return 1;
}

/** Adds one mark to each entry id and kind of a reply; keeps the 200 most marked entry ids. */
export function recordRetrievalFeedback(
  projectId: string,
  mark: { entryIds?: readonly string[]; kinds?: readonly string[]; reason: FeedbackReason },
): void {
  if (!projectId) return;
  const all = readFeedbackStore();
  const rec: FeedbackRecord = all[projectId] ?? { entries: {}, kinds: {}, updatedAt: '', lastReason: mark.reason };
  for (const id of new Set(mark.entryIds ?? [])) rec.entries[id] = (Number(rec.entries[id]) || 0) + 1;
  for (const kind of new Set(mark.kinds ?? [])) rec.kinds[kind] = (Number(rec.kinds[kind]) || 0) + 1;
  const ids = Object.keys(rec.entries);
  if (ids.length > FEEDBACK_MAX_ENTRIES) {
    // Drop the least marked first; among equal counts the oldest (first inserted) goes first.
    const keep = ids
      .map((id, i) => ({ id, i, n: Number(rec.entries[id]) || 0 }))
      .sort((a, b) => b.n - a.n || b.i - a.i)
      .slice(0, FEEDBACK_MAX_ENTRIES);
    const kept = new Set(keep.map((k) => k.id));
    rec.entries = Object.fromEntries(ids.filter((id) => kept.has(id)).map((id) => [id, rec.entries[id]]));
  }
  rec.updatedAt = new Date().toISOString();
  rec.lastReason = mark.reason;
  all[projectId] = rec;
  try {
    storage()?.setItem(FEEDBACK_KEY, JSON.stringify(all));
  } catch (e) {
    console.warn('[小栖] 反馈保存失败', e);
  }
  clearKnowledgeCache();
}
