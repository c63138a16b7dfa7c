// Reading an induction answer: its "## " sections, a JSON payload the model may add, Markdown
// stripped to plain card text, "标签：内容" lines, shortening to a field's length, and the title
// similarity that decides whether an entry updates an existing one.

export interface Section {
  /** The heading text as written. */
  heading: string;
  body: string;
}

const HEADING = /^#{2,3}\s+(.+?)\s*$/;

/** The "## " / "### " sections of a text; text before the first heading belongs to none. */
export function splitSections(text: string): Section[] {
  const out: Section[] = [];
  let current: Section | null = null;
  const lines: string[] = [];
  const flush = () => {
    if (current) current.body = lines.join('\n').trim();
    lines.length = 0;
  };
  for (const line of text.split('\n')) {
    const m = HEADING.exec(line);
    if (m) {
      flush();
      current = { heading: m[1], body: '' };
      out.push(current);
    } else if (current) {
      lines.push(line);
    }
  }
  flush();
  return out;
}

const WRAPPED = /^(?:「([^」]*)」|『([^』]*)』|【([^】]*)】)$/;

/** A heading without a wrapping 「」, 『』 or 【】 (and without Markdown emphasis). */
export function unwrapHeading(heading: string): string {
  const t = heading.replace(/\*\*|__/g, '').trim();
  const m = WRAPPED.exec(t);
  return (m ? (m[1] ?? m[2] ?? m[3]) : t).trim();
}

/** Headings that introduce the answer rather than an entry. */
export const SKIPPED_TITLE = /^(归纳|总结|说明|概述|角色卡|待编辑|小栖|所选正文|全文正文|角色列表|人物列表)/;

export interface JsonBlock {
  value: unknown;
  start: number;
  end: number;
}

/** The balanced {…} starting at `start` (strings respected), or -1. */
function balancedEnd(text: string, start: number): number {
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (ch === '\\') i++;
      else if (ch === '"') inString = false;
    } else if (ch === '"') inString = true;
    else if (ch === '{') depth++;
    else if (ch === '}' && --depth === 0) return i + 1;
  }
  return -1;
}

/** The first balanced JSON object of a text that parses (trailing commas tolerated). */
export function firstJsonObject(text: string): JsonBlock | null {
  for (let start = text.indexOf('{'); start >= 0; start = text.indexOf('{', start + 1)) {
    const end = balancedEnd(text, start);
    if (end < 0) return null;
    try {
      return { value: JSON.parse(text.slice(start, end).replace(/,\s*([\]}])/g, '$1')), start, end };
    } catch {
      // not JSON: try the next brace
    }
  }
  return null;
}

export const PAYLOAD_KEYS = ['settings', 'main_outlines', 'detail_outlines', 'outlines', 'skills', 'characters'] as const;

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The JSON payload of an answer (an object with one of the payload keys) and the text without it:
 * the payload is cut from its last occurrence to the end.
 */
export function cutPayload(text: string): { text: string; payload: Record<string, unknown> | null } {
  const block = firstJsonObject(text);
  if (!block || !isRecord(block.value) || !PAYLOAD_KEYS.some((k) => k in (block.value as object))) return { text, payload: null };
  const raw = text.slice(block.start, block.end);
  const at = text.lastIndexOf(raw);
  return { text: text.slice(0, at).trim(), payload: block.value };
}

export const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

/** Plain card text: emphasis and code marks, list bullets and blank lines removed. */
export function stripMarkdown(text: string): string {
  return text
    .replace(/\*\*|__/g, '')
    .replace(/\*([^*\n]+)\*/g, '$1')
    .replace(/`([^`\n]*)`/g, '$1')
    .split('\n')
    .map((l) => l.replace(/^\s*[-*•]\s+/, '').trimEnd())
    .filter((l) => l.trim())
    .join('\n')
    .trim();
}

/**
 * Shortens to at most n characters: the whole text if it fits, else the longest run of whole
 * clauses, else a cut at a comma, 、, space or "[" beyond 45 % of n, with "…".
 */
export function shorten(text: string, n: number): string {
  const t = stripMarkdown(text).replace(/\n+/g, ' ').trim();
  if (t.length <= n) return t;
  const clauses = t.split(/[；;。]/).map((c) => c.trim()).filter(Boolean);
  let run = '';
  for (const c of clauses) {
    const next = run ? `${run}；${c}` : c;
    if (next.length > n) break;
    run = next;
  }
  if (run) return run;
  let cut = t.slice(0, n - 1);
  const at = Math.max(cut.lastIndexOf('，'), cut.lastIndexOf('、'), cut.lastIndexOf(' '), cut.lastIndexOf('['));
  if (at > n * 0.45) cut = cut.slice(0, at);
  return cut.endsWith('…') ? cut : `${cut}…`;
}

const LABEL_LINE = /^\s*[-*•]?\s*(?:\*\*)?([^*：:\n]{1,12})(?:\*\*)?\s*[：:]\s*(.+)$/gm;

/** The value of the first "标签：内容" line whose label is one of `labels`, or "". */
export function labelValue(text: string, labels: readonly string[]): string {
  for (const m of text.matchAll(LABEL_LINE)) {
    if (labels.includes(m[1].trim())) return m[2].replace(/\*\*/g, '').trim();
  }
  return '';
}

/** A title compared loosely: brackets and spaces removed, lower case. */
export const looseTitle = (s: string): string => s.replace(/[「」『』【】[\]()（）《》<>\s]/g, '').toLowerCase();

function bigrams(s: string): Set<string> {
  const out = new Set<string>();
  for (let i = 0; i + 1 < s.length; i++) out.add(s.slice(i, i + 2));
  return out;
}

function jaccard(a: string, b: string): number {
  const x = bigrams(a);
  const y = bigrams(b);
  if (!x.size || !y.size) return 0;
  let shared = 0;
  for (const g of x) if (y.has(g)) shared++;
  return shared / (x.size + y.size - shared);
}

export interface TitleRule {
  containBase: number;
  containStep: number;
  jaccardMin: number;
  jaccardScale: number;
  minScore: number;
}

export const CARD_TITLE_RULE: TitleRule = { containBase: 680, containStep: 15, jaccardMin: 0.6, jaccardScale: 580, minScore: 500 };

/** How well two titles match under a rule (Infinity for equal titles, 0 for none). */
export function titleScore(a: string, b: string, rule: TitleRule): number {
  const x = looseTitle(a);
  const y = looseTitle(b);
  if (!x || !y) return 0;
  if (x === y) return Number.POSITIVE_INFINITY;
  let score = 0;
  if (x.includes(y) || y.includes(x)) score = rule.containBase - rule.containStep * Math.abs(x.length - y.length);
  const j = jaccard(x, y);
  if (j >= rule.jaccardMin) score = Math.max(score, Math.round(j * rule.jaccardScale));
  return score;
}

/** The best match of a title among candidates (equal titles win at once), or null under the minimum. */
export function bestTitleMatch<T>(title: string, candidates: readonly T[], titleOf: (c: T) => string, rule: TitleRule): T | null {
  let best: T | null = null;
  let bestScore = 0;
  for (const c of candidates) {
    const s = titleScore(title, titleOf(c), rule);
    if (s === Number.POSITIVE_INFINITY) return c;
    if (s > bestScore) {
      best = c;
      bestScore = s;
    }
  }
  return bestScore >= rule.minScore ? best : null;
}

export const pause = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));
