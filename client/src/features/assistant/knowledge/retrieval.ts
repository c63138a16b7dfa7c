// Ranking entries against a question, and the tiered decision between the knowledge base and the
// ticked chapter bodies.

import type { OutlineItem, Project } from '../../../core/model';
import { assistantChapters, bodyGroups, knowledgeEntries } from './entries';
import { factorFrom, readFeedbackStore } from './feedback';
import { currentScorer } from './engine';
import {
  APPEARANCE_RE, assistantIntent, chineseNumeral, namedCharacterIds, namedChapterIndex, questionIntent, questionTokens,
} from './text-rules';
import type {
  AssistantIntent, KnowledgeEntry, KnowledgeKind, KnowledgeScope, QuestionIntent, RetrievalResult, RetrieveOptions,
  TieredRetrieval,
} from './types';

export const LIMITS = {
  normal: { maxEntries: 32, maxChars: 10_000, excerpt: 12_000 },
  deep: { maxEntries: 80, maxChars: 20_000, excerpt: 20_000 },
} as const;

export const limitsFor = (scope: KnowledgeScope | undefined) => (scope?.deepRead ? LIMITS.deep : LIMITS.normal);

const INTENT_WEIGHTS: Partial<Record<QuestionIntent, Partial<Record<KnowledgeKind, number>>>> = {
  relation: { character: 1.35, relation: 1.6, outlineDetail: 1.15, outlineMain: 1.05 },
  world: { setting: 1.5, location: 1.25, skill: 1.1 },
  plot: { body: 1.4, outlineDetail: 1.35, outlineMain: 1.15 },
  macro: { chapterSummary: 2.2, outlineMain: 1.45, outlineDetail: 1.4, body: 0.75 },
};

const idOf = (entryId: string, prefix: string) => (entryId.startsWith(prefix) ? entryId.slice(prefix.length) : null);

/** Keeps entries in order while their blocks total at most `maxChars`; the first always stays. */
function capByChars(entries: KnowledgeEntry[], maxChars: number): KnowledgeEntry[] {
  const out: KnowledgeEntry[] = [];
  let total = 0;
  for (const e of entries) {
    if (out.length > 0 && total + e.block.length > maxChars) break;
    out.push(e);
    total += e.block.length;
  }
  return out;
}

const TITLE_NUMBER_RE = /第\s*([0-9〇零一二两三四五六七八九十百]+)\s*章/;

/** A chapter title's own number (第12章 / 第十二章), 0 when it has none. */
export function chapterTitleNumber(title: string): number {
  const m = TITLE_NUMBER_RE.exec(title);
  if (!m) return 0;
  return /^\d+$/.test(m[1]) ? Number(m[1]) : chineseNumeral(m[1].replace(/〇/g, '零'));
}

/** The chapter a question names: the chapter titled with that number, else the one at that place. */
export function namedChapter(question: string, chapters: readonly OutlineItem[]): OutlineItem | null {
  const n = namedChapterIndex(question);
  if (n <= 0) return null;
  return chapters.find((c) => chapterTitleNumber(String(c.title ?? '')) === n) ?? chapters[n - 1] ?? null;
}

export interface ScoredQuestion {
  tokens: string[];
  entityCharIds: Set<string>;
  intent: QuestionIntent;
  /** Score of every entry that has one (related ids included, even outside the list). */
  scores: Map<string, number>;
}

/** Scores of the entries for a question: text, named characters, intent, feedback, chapters, sharing. */
export function scoreEntries(question: string, entries: readonly KnowledgeEntry[], options: RetrieveOptions = {}): ScoredQuestion {
  const intent = questionIntent(question);
  const tokens = questionTokens(question);
  const project = options.project ?? null;
  const characters = options.characters ?? project?.characters ?? [];
  const entityCharIds = namedCharacterIds(question, tokens, characters);
  const scores = new Map<string, number>();
  if (entries.length === 0 || tokens.length === 0) return { tokens, entityCharIds, intent, scores };

  const byId = new Map<string, KnowledgeEntry>();
  for (const e of entries) if (!byId.has(e.id)) byId.set(e.id, e);
  const raise = (id: string, value: number) => scores.set(id, Math.max(scores.get(id) ?? 0, value));

  const start = (e: KnowledgeEntry): number => {
    if (intent !== 'macro') return 0;
    if (e.kind === 'chapterSummary') return 120;
    return e.kind === 'outlineMain' || e.kind === 'outlineDetail' ? 70 : 0;
  };
  const weights = INTENT_WEIGHTS[intent] ?? {};
  const feedback = project ? readFeedbackStore()[project.id] : undefined;
  const base = currentScorer()(question, tokens, entries, project?.id ?? '');
  entries.forEach((e, i) => {
    let s = base[i];
    if (e.kind === 'character') {
      const cid = idOf(e.id, 'character_');
      if (cid !== null && entityCharIds.has(cid)) s += 90;
    } else if (e.kind === 'relation') {
      for (const rid of e.relatedIds) {
        const cid = idOf(rid, 'character_');
        if (cid !== null && entityCharIds.has(cid)) s += 45;
      }
    }
    s *= weights[e.kind] ?? 1;
    s *= factorFrom(feedback, e.id, e.kind);
    const st = start(e);
    if (s > 0) raise(e.id, Math.max(st, s));
    else if (st > 0) raise(e.id, st);
  });

  // Chapters around the one the question is about.
  const selected = new Set(options.scope?.bodyChapterIds ?? []);
  if (selected.size > 0 && project) {
    const groups = bodyGroups(project);
    const chapters = assistantChapters(project);
    const titleOf = new Map(chapters.map((c) => [c.id, String(c.title ?? '')]));
    const hit = groups.findIndex((g) =>
      g.chapterIds.some((id) => {
        const title = titleOf.get(id) ?? '';
        return (title !== '' && question.includes(title)) || scores.has(`body_${id}`);
      }),
    );
    if (hit >= 0) {
      for (const g of groups.slice(Math.max(0, hit - 1), hit + 2)) {
        for (const id of g.chapterIds) if (selected.has(id) && byId.has(`body_${id}`)) raise(`body_${id}`, 55);
      }
    }
    const named = namedChapter(question, chapters);
    if (named && selected.has(named.id) && byId.has(`body_${named.id}`)) raise(`body_${named.id}`, 96);
  }

  // Related entries share in the score; only entries scored before this step pass it on.
  for (const [id, score] of [...scores]) {
    const e = byId.get(id);
    if (!e) continue;
    for (const rid of e.relatedIds) {
      const had = scores.get(rid);
      scores.set(rid, had !== undefined ? had + 15 : Math.max(20, 0.45 * score));
    }
  }

  return { tokens, entityCharIds, intent, scores };
}

export function retrieveEntries(question: string, entries: readonly KnowledgeEntry[], options: RetrieveOptions = {}): RetrievalResult {
  const maxEntries = options.maxEntries ?? LIMITS.normal.maxEntries;
  const maxChars = options.maxChars ?? LIMITS.normal.maxChars;
  const { tokens, entityCharIds, intent, scores } = scoreEntries(question, entries, options);
  const result = (list: KnowledgeEntry[], mode: RetrievalResult['mode']): RetrievalResult => ({
    entries: capByChars(list, maxChars), tokens, entityCharIds, mode, intent,
  });
  if (entries.length === 0) return { entries: [], tokens, entityCharIds, mode: 'empty', intent };
  if (tokens.length === 0) return result(entries.slice(0, maxEntries), 'full');
  const byId = new Map<string, KnowledgeEntry>();
  for (const e of entries) if (!byId.has(e.id)) byId.set(e.id, e);
  const ranked = [...scores]
    .filter(([id]) => byId.has(id))
    .map(([id, score]) => ({ e: byId.get(id)!, score }))
    .sort((a, b) => b.score - a.score || a.e.order - b.e.order);
  if (ranked.length === 0) return result(entries.slice(0, maxEntries), 'fallback_full');
  return result(ranked.slice(0, maxEntries).map((r) => r.e), 'indexed');
}

const RELEVANT: Record<AssistantIntent, (k: KnowledgeKind) => boolean> = {
  relation: (k) => k === 'character' || k === 'relation' || k === 'outlineDetail' || k === 'outlineMain',
  plot: (k) => k === 'outlineDetail' || k === 'outlineMain' || k === 'character' || k === 'relation',
  world: (k) => k === 'setting' || k === 'location' || k === 'skill',
  macro: (k) => k !== 'body',
  default: (k) => k !== 'body',
};

/** Whether knowledge-base hits are enough to answer without reading chapter bodies. */
export function isSufficient(question: string, r: RetrievalResult, intent: AssistantIntent): boolean {
  const relevant = r.entries.filter((e) => RELEVANT[intent](e.kind));
  if (relevant.length === 0) return false;
  if (r.mode === 'indexed' && r.entityCharIds.size > 0) {
    const namedHit = r.entries.some(
      (e) => e.kind === 'relation' || (e.kind === 'character' && r.entityCharIds.has(e.id.slice('character_'.length))),
    );
    if (namedHit) return true;
  }
  if (APPEARANCE_RE.test(question)) {
    return relevant.some((e) => e.kind === 'character' && APPEARANCE_RE.test(e.block));
  }
  if (intent === 'macro' && r.entries.some((e) => e.kind === 'chapterSummary' || e.kind === 'outlineMain')) return true;
  if (r.mode === 'indexed') return true;
  return r.mode === 'fallback_full' && r.tokens.length > 0 && relevant.length >= 2;
}

function tiered(r: RetrievalResult, intent: AssistantIntent, extra: Partial<TieredRetrieval>): TieredRetrieval {
  return { ...r, intent, tier: 1, suggestBody: false, bodyFallback: false, bodyNotFound: false, kbAttemptCount: 0, ...extra };
}

export function tieredRetrieve(question: string, project: Project | null | undefined, scope: KnowledgeScope = {}): TieredRetrieval {
  const intent = assistantIntent(question);
  const all = knowledgeEntries(project, scope);
  const kb = all.filter((e) => e.kind !== 'body');
  const bodies = all.filter((e) => e.kind === 'body');
  const lim = limitsFor(scope);
  const opts: RetrieveOptions = { maxEntries: lim.maxEntries, maxChars: lim.maxChars, project: project ?? null, scope };
  const chaptersTicked = (scope.bodyChapterIds ?? []).length > 0;
  const tokens = questionTokens(question);
  const none = (): RetrievalResult => ({ entries: [], tokens, entityCharIds: new Set(), mode: 'empty', intent });

  if (scope.smartSummaryAction || scope.bodyTidyAction) {
    if (!chaptersTicked) return tiered({ ...none(), mode: 'body_summary' }, intent, { suggestBody: true });
    if (bodies.length === 0) return tiered(none(), intent, { tier: 2, bodyFallback: true, bodyNotFound: true });
    if (scope.bodyTidyAction && !scope.deepRead) {
      const r = retrieveEntries(question, bodies, opts);
      return tiered(r, intent, { tier: 2, bodyFallback: true, bodyNotFound: r.entries.length === 0 });
    }
    return tiered({ ...none(), entries: bodies, mode: 'body_summary' }, intent, { tier: 2, bodyFallback: true });
  }

  const r = retrieveEntries(question, kb, opts);
  if (intent === 'macro' || isSufficient(question, r, intent)) return tiered(r, intent, {});
  if (!chaptersTicked) {
    return tiered({ ...r, entries: [] }, intent, { suggestBody: true, kbAttemptCount: r.entries.length });
  }
  const rb = retrieveEntries(question, bodies, opts);
  return tiered(rb, intent, { tier: 2, bodyFallback: true, bodyNotFound: rb.entries.length === 0 });
}
