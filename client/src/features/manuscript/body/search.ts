/**
 * Full-text search over the book: every case-insensitive, non-overlapping hit in each chapter's
 * text gives a card with a snippet; a chapter whose title alone holds the text gives one title
 * card. At most 120 cards are built, but every hit is counted for the footer. Chapter texts are
 * scanned in place (no lower-cased copy of the book per query).
 */
import { chapterLabel, stripChapterPrefix } from './chapter-number';
import { caseInsensitiveMatcher } from './text-match';
import type { OutlineEntry } from './types';

export const MAX_SEARCH_CARDS = 120;
export const TITLE_ONLY_SNIPPET = '（关键词在章节标题中）';
export const NOTHING_FOUND_ALERT = '全书未找到匹配内容（章节标题或正文）';
export const SEARCH_PLACEHOLDER = '全文';

export interface Snippet {
  before: string;
  match: string;
  after: string;
  /** The snippet starts after the beginning / ends before the end of the chapter text. */
  cutStart: boolean;
  cutEnd: boolean;
}

export interface SearchCard {
  chapterId: string;
  /** 0-based position of the chapter in the book. */
  position: number;
  head: string;
  /** The hit's range in the chapter text; a title card has 0–0. */
  start: number;
  end: number;
  /** Null for a title card, whose snippet text is `TITLE_ONLY_SNIPPET`. */
  snippet: Snippet | null;
}

export interface SearchResult {
  cards: SearchCard[];
  totalHits: number;
  /** Footer line, or null when every hit is shown. */
  footer: string | null;
}

export function snippetText(snippet: Snippet | null): string {
  if (!snippet) return TITLE_ONLY_SNIPPET;
  return `${snippet.cutStart ? '…' : ''}${snippet.before}${snippet.match}${snippet.after}${snippet.cutEnd ? '…' : ''}`;
}

const flat = (s: string) => s.replace(/[\r\n]/g, ' ');

/** Context of max(6, 30 − L) characters: half (rounded down) before the hit, the rest after. */
export function makeSnippet(text: string, start: number, end: number): Snippet {
  const z = Math.max(6, 30 - (end - start));
  const before = Math.floor(z / 2);
  const from = Math.max(0, start - before);
  const to = Math.min(text.length, end + (z - before));
  return {
    before: flat(text.slice(from, start)),
    match: flat(text.slice(start, end)),
    after: flat(text.slice(end, to)),
    cutStart: from > 0,
    cutEnd: to < text.length,
  };
}

function cardHead(chapter: OutlineEntry, position: number): string {
  const label = chapterLabel(chapter, position);
  const subtitle = stripChapterPrefix(chapter.title);
  return subtitle ? `${label} ${subtitle}` : label;
}

/** Searches `chapters` (book order) for the trimmed `query`. */
export function searchBook(chapters: readonly OutlineEntry[], query: string, maxCards = MAX_SEARCH_CARDS): SearchResult {
  const term = query.trim();
  if (!term) return { cards: [], totalHits: 0, footer: null };
  const matcher = caseInsensitiveMatcher(term);
  const cards: SearchCard[] = [];
  let totalHits = 0;
  chapters.forEach((chapter, position) => {
    const text = typeof chapter.content === 'string' ? chapter.content : '';
    let head: string | null = null;
    let hits = 0;
    for (let at = matcher.indexIn(text, 0); at >= 0; at = matcher.indexIn(text, at + term.length)) {
      hits++;
      if (cards.length < maxCards) {
        head ??= cardHead(chapter, position);
        const end = at + term.length;
        cards.push({ chapterId: chapter.id, position, head, start: at, end, snippet: makeSnippet(text, at, end) });
      }
    }
    if (hits === 0 && matcher.indexIn(String(chapter.title ?? ''), 0) >= 0) {
      hits = 1;
      if (cards.length < maxCards) {
        cards.push({ chapterId: chapter.id, position, head: cardHead(chapter, position), start: 0, end: 0, snippet: null });
      }
    }
    totalHits += hits;
  });
  let footer: string | null = null;
  if (totalHits === 0) footer = '全书无匹配，请尝试其它关键词';
  else if (totalHits > cards.length) {
    footer = `全书共 ${totalHits} 处，此处最多展示 ${cards.length} 条；可缩短关键词或分次检索。`;
  }
  return { cards, totalHits, footer };
}

export interface HitRange {
  chapterId: string;
  start: number;
  end: number;
}

/** A card is active when it is the active hit or the open chapter's current selection. */
export function isActiveCard(card: SearchCard, activeHit: HitRange | null, openSelection: HitRange | null): boolean {
  const same = (r: HitRange | null) => !!r && r.chapterId === card.chapterId && r.start === card.start && r.end === card.end;
  return same(activeHit) || same(openSelection);
}

/** Whether a chapter stays visible under the find popover's term (title or text, any case). */
export function chapterMatchesTerm(chapter: OutlineEntry, term: string): boolean {
  if (!term) return true;
  const matcher = caseInsensitiveMatcher(term);
  return matcher.indexIn(String(chapter.title ?? ''), 0) >= 0 || matcher.indexIn(String(chapter.content ?? ''), 0) >= 0;
}
