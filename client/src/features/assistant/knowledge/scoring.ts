// The text part of an entry's score: keywords against the title and text, and the bigram overlap
// with the question. The engine's index computes it over the whole book when it is loaded; this
// page-side form is the same rule, used before the engine arrives (and to check it in tests).

import type { KnowledgeEntry } from './types';

/** Whitespace as the page strips it before taking bigrams. */
const WS_RE = /\s+/g;

export function normaliseForBigrams(text: string): string {
  return text.toLowerCase().replace(WS_RE, '');
}

/** The set of two-code-unit substrings, each as one number (high unit × 65536 + low unit). */
export function bigramSet(text: string): Set<number> {
  const set = new Set<number>();
  for (let i = 0; i + 1 < text.length; i++) set.add(text.charCodeAt(i) * 65536 + text.charCodeAt(i + 1));
  return set;
}

export function jaccard(a: Set<number>, b: Set<number>): number {
  if (a.size === 0 && b.size === 0) return 0;
  const [small, large] = a.size <= b.size ? [a, b] : [b, a];
  let common = 0;
  for (const x of small) if (large.has(x)) common++;
  return common / (a.size + b.size - common);
}

/** The question's part of the text score, computed once per question. */
export interface QuestionTerms {
  tokens: readonly string[];
  bigrams: Set<number>;
}

export function questionTerms(question: string, tokens: readonly string[]): QuestionTerms {
  return { tokens, bigrams: bigramSet(normaliseForBigrams(String(question ?? '').trim())) };
}

/** 0.4 × keyword part + 0.6 × bigram part for one entry. */
export function textScore(terms: QuestionTerms, entry: Pick<KnowledgeEntry, 'title' | 'searchText'>): number {
  if (terms.tokens.length === 0) return 0;
  const title = entry.title.toLowerCase();
  const hay = `${entry.title} ${entry.searchText}`.toLowerCase();
  let k = 0;
  for (const t of terms.tokens) {
    if (title === t) k += 100;
    else if (title.includes(t)) k += 50;
    if (hay.includes(t)) k += 12;
  }
  const b = Math.round(jaccard(terms.bigrams, bigramSet(hay.replace(WS_RE, ''))) * 80);
  return 0.4 * k + 0.6 * b;
}

/**
 * A scorer of many entries at once; the engine index is one, `pageScorer` the other. Read the
 * scores before the next question: the engine's scorer reuses its array.
 */
export type TextScorer = (question: string, tokens: readonly string[], entries: readonly KnowledgeEntry[], projectId: string) => Float64Array;

export const pageScorer: TextScorer = (question, tokens, entries) => {
  const terms = questionTerms(question, tokens);
  const out = new Float64Array(entries.length);
  for (let i = 0; i < entries.length; i++) out[i] = textScore(terms, entries[i]);
  return out;
};
