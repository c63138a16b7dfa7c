/**
 * The relation label a text gives to a named character: the bracket, "的", "与…是" and "是" patterns
 * after the name, then the relation vocabulary near it. Names are matched literally through a
 * `VariantFinder`, so an occurrence inside a longer known name is not this character.
 */
import { nameVariants, VariantFinder } from './matcher';

/** Relation words, in the order they are tried. */
export const RELATION_WORDS: readonly string[] = [
  '青梅竹马', '未婚夫', '未婚妻', '恋人', '情侣', '夫妻', '丈夫', '妻子', '师父', '师傅', '徒弟', '师徒', '父亲', '母亲',
  '儿子', '女儿', '父母', '子女', '兄弟', '姐妹', '哥哥', '弟弟', '姐姐', '妹妹', '兄妹', '姐弟', '朋友', '好友', '闺蜜',
  '死党', '同事', '同僚', '上司', '下属', '主仆', '护卫', '管家', '侍从', '随从', '魔兽', '兽王', '镇长', '老板', '队长',
  '总管', '小姐', '少爷', '考官', '老师', '同学', '盟友', '同伴', '搭档', '主人', '雇主', '宿敌', '仇敌', '仇人', '死敌',
  '劲敌', '对头', '冤家', '对手', '敌人', '敌对',
];
const WORD_SET = new Set(RELATION_WORDS);
const WORDS_LONGEST_FIRST = [...RELATION_WORDS].sort((a, b) => b.length - a.length);

const LABEL_MAX = 12;
const BAD_ENDINGS = '与和及同而的之其';
const BAD_EDGES = '·•．.-—';
const BAD_INSIDE = /[·•．.]/;

/** Whether `label` may name the relation to the character called `name`. */
export function isValidRelationLabel(label: unknown, name: unknown): boolean {
  const l = String(label ?? '').trim();
  if (l.length < 2 || l.length > LABEL_MAX) return false;
  if (BAD_ENDINGS.includes(l.at(-1)!) && !WORD_SET.has(l)) return false;
  if (BAD_EDGES.includes(l[0]) || BAD_EDGES.includes(l.at(-1)!) || BAD_INSIDE.test(l)) return false;
  return nameVariants(name).every((v) => l !== v && !l.includes(v) && !v.includes(l));
}

/** A captured label that starts with a relation word is cut to that word ("师徒关系" → "师徒"). */
export function cutToRelationWord(label: string): string {
  return WORDS_LONGEST_FIRST.find((w) => label.startsWith(w)) ?? label;
}

interface Candidate { label: string; score: number }

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

interface PatternSpec { build: (v: string) => RegExp; lead: number; score: number }

// `lead`: characters of the match before the name (the pattern's own prefix).
const PATTERNS: PatternSpec[] = [
  { build: (v) => new RegExp(`${v}\\s*[（(]([^）)]{1,12})[）)]`, 'g'), lead: 0, score: 120 },
  { build: (v) => new RegExp(`${v}的([^，。；、\\s（(]{1,10})`, 'g'), lead: 0, score: 115 },
  { build: (v) => new RegExp(`(?:与|和|同)${v}(?:是|为|乃)([^，。；、\\s]{1,10})`, 'g'), lead: 1, score: 108 },
  { build: (v) => new RegExp(`${v}(?:是|为|乃)([^，。；、\\s]{1,10})`, 'g'), lead: 0, score: 105 },
];

const CLAUSE_BREAKS = /[；;。、，\n]+/g;

/** A text read for labels: its clauses and its "关系：" line, worked out once however many names are looked up in it. */
export class LabelText {
  private clauseStarts: number[] | null = null;
  private clauseTexts: string[] = [];
  private lineParts: string[] | null | undefined;

  constructor(readonly text: string) {}

  private split(): void {
    if (this.clauseStarts) return;
    const starts = [0];
    const texts: string[] = [];
    let from = 0;
    for (const m of this.text.matchAll(CLAUSE_BREAKS)) {
      texts.push(this.text.slice(from, m.index));
      from = m.index + m[0].length;
      starts.push(from);
    }
    texts.push(this.text.slice(from));
    this.clauseStarts = starts;
    this.clauseTexts = texts;
  }

  /** The clause (between breaks) that holds position `at`, as its index. */
  clauseAt(at: number): number {
    this.split();
    const starts = this.clauseStarts!;
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= at) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  clause(index: number): string {
    this.split();
    return this.clauseTexts[index];
  }

  /** The parts of the first "关系：" line, or null without one. */
  relationLineParts(): string[] | null {
    if (this.lineParts === undefined) {
      const line = /关系[：:]\s*([^\n]+)/.exec(this.text);
      this.lineParts = line ? line[1].split(/[；;。、，]/).map((p) => p.trim()).filter(Boolean) : null;
    }
    return this.lineParts;
  }
}

/** Labels found in texts: what the patterns and the vocabulary suggest for a character's name. */
export class LabelReader {
  readonly finder: VariantFinder;
  private readonly compiled = new Map<string, RegExp[]>();

  /** `knownNames`: every name and variant of the cast, so that longer names hide shorter ones. */
  constructor(knownNames: Iterable<string> = []) {
    this.finder = new VariantFinder(knownNames);
  }

  private patterns(variant: string): RegExp[] {
    let list = this.compiled.get(variant);
    if (!list) {
      list = PATTERNS.map((spec) => spec.build(escapeRe(variant)));
      this.compiled.set(variant, list);
    }
    return list;
  }

  /** The first counted match of a pattern in `text` whose name sits at a counted occurrence. */
  private patternCapture(text: string, variant: string, which: number): string | null {
    const spec = PATTERNS[which];
    const re = this.patterns(variant)[which];
    re.lastIndex = 0;
    for (let m = re.exec(text); m; m = re.exec(text)) {
      if (!this.finder.shadowed(text, variant, m.index + spec.lead)) return m[1];
      re.lastIndex = m.index + 1;
    }
    return null;
  }

  /** Every candidate label for `variant` of the character `name` in `text`. */
  candidates(text: string, variant: string, name: string): Candidate[] {
    const hits = this.finder.occurrences(text, variant);
    if (hits.length === 0) return [];
    const i = hits[0];
    const out: Candidate[] = [];
    for (let which = 0; which < PATTERNS.length; which += 1) {
      const captured = this.patternCapture(text, variant, which);
      if (captured === null) continue;
      const label = cutToRelationWord(captured.trim());
      if (label && label !== name && label !== variant) out.push({ label, score: PATTERNS[which].score });
    }
    const after = hits.map((h) => h + variant.length);
    for (const word of RELATION_WORDS) {
      if (hits.some((h) => text.startsWith(`的${word}`, h + variant.length)) || hits.some((h) => h >= word.length && text.startsWith(word, h - word.length))) {
        out.push({ label: word, score: 96 });
        continue;
      }
      for (let c = text.indexOf(word); c >= 0; c = text.indexOf(word, c + 1)) {
        const d = Math.min(Math.abs(c - i), Math.abs(c + word.length - i), Math.abs(c - after[0]));
        if (d <= 8) out.push({ label: word, score: 72 - d });
        else if (d <= 14 && c > i && c - i <= 12) out.push({ label: word, score: 48 - d });
      }
    }
    return out;
  }

  /** The best valid candidate; an earlier one wins a tie. */
  best(text: string, variant: string, name: string): Candidate | null {
    let best: Candidate | null = null;
    for (const c of this.candidates(text, variant, name)) {
      const label = c.label.trim();
      if (label.length > LABEL_MAX || !isValidRelationLabel(label, name)) continue;
      if (!best || c.score > best.score) best = { label, score: c.score };
    }
    return best;
  }

  /**
   * The label that `text` gives to the character called `name`, or null. `positions` (the counted
   * occurrences of each variant in the text, from a `NameMatcher` scan) saves looking them up.
   */
  labelFor(source: string | LabelText, name: string, positions?: ReadonlyMap<string, number[]>): string | null {
    const t = typeof source === 'string' ? new LabelText(source) : source;
    const variants = nameVariants(name).filter((v) => v.length >= 2);
    if (variants.length === 0) return null;
    const fromLine = this.fromRelationLine(t, name, variants);
    if (fromLine) return fromLine;
    const hits = variants.map((v) => (positions ? positions.get(v) ?? [] : this.finder.occurrences(t.text, v)));
    // Clause by clause, and in each clause variant by variant (longest first).
    const pairs: [number, number][] = [];
    hits.forEach((at, vi) => {
      let last = -1;
      for (const pos of at) {
        const ci = t.clauseAt(pos);
        if (ci !== last) pairs.push([ci, vi]);
        last = ci;
      }
    });
    pairs.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    let best: Candidate | null = null;
    const consider = (c: Candidate | null) => {
      if (c && (!best || c.score > best.score)) best = c;
    };
    for (const [ci, vi] of pairs) consider(this.best(t.clause(ci), variants[vi], name));
    if (best) return (best as Candidate).label;
    variants.forEach((v, vi) => {
      for (const at of hits[vi]) {
        const from = Math.max(0, at - 18);
        consider(this.best(t.text.slice(from, Math.min(t.text.length, at + v.length + 14)), v, name));
      }
    });
    return best ? (best as Candidate).label : null;
  }

  /** A "关系：" line is read first: a bracketed label after the name, else the best candidate there. */
  private fromRelationLine(t: LabelText, name: string, variants: string[]): string | null {
    const parts = t.relationLineParts();
    if (!parts) return null;
    const withName = parts.map((part) => ({ part, vs: variants.filter((v) => this.finder.contains(part, v)) })).filter((x) => x.vs.length > 0);
    for (const { part, vs } of withName) {
      for (const v of vs) {
        const captured = this.patternCapture(part, v, 0);
        const label = captured === null ? '' : cutToRelationWord(captured.trim());
        if (label && isValidRelationLabel(label, name)) return label;
      }
    }
    let best: Candidate | null = null;
    for (const { part, vs } of withName) {
      for (const v of vs) {
        const c = this.best(part, v, name);
        if (c && (!best || c.score > best.score)) best = c;
      }
    }
    return best ? best.label : null;
  }
}
