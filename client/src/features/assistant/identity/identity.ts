/**
 * Who a character entry is: its canonical name, the keys it is known by, how well a name matches
 * an existing character, whether an entry reveals the personal name of a placeholder card, and
 * the merging of entries that name the same person. Every function takes the cast it works on.
 */
import type { Character, ChangelogEntry, OutlineItem } from '../../../core/model';
import { growthEntries, mergeChangelog } from '../../bible/characters';
import {
  ALIAS_PATTERNS, COMPOUND_SURNAMES, bestName, cleanName, differentPeople, hasRevealPattern, isDescriptiveName, isPlaceholderName,
  isProperName, isTitleName, nameKey, namePreference, revealCaptures, revealedName, stripLabelSuffix, titleSplit,
} from './names';

/** A character entry as a parser produces it, with the fields that normalising adds. */
export interface CharacterEntry {
  name: string;
  affiliation?: string;
  abilities?: string;
  description?: string;
  changelog?: ChangelogEntry[];
  _previousNames?: string[];
  _titlePrefix?: string;
  _nameRevealed?: boolean;
}

export const UNREVEALED_LINE = '待补充：真名尚未在正文中揭示';
const SPLIT_PARTS = /[、，,；;／/|·•\s]+/;
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const isDraftRecord = (c: Character) => c.status === 'draft';

function aliasCaptures(source: string): string[] {
  const out: string[] = [];
  for (const re of ALIAS_PATTERNS) {
    for (const m of source.matchAll(re)) out.push(m[1]);
  }
  return out;
}

const splitParts = (s: string) => s.split(SPLIT_PARTS).map((p) => p.trim()).filter((p) => p.length >= 2);

/** The keys a character is known by. */
export function aliasKeys(c: Pick<Character, 'name' | 'description' | 'abilities' | 'affiliation'>): Set<string> {
  const keys = new Set<string>();
  const add = (v: string) => {
    const k = nameKey(v);
    if (k.length >= 1) keys.add(k);
  };
  const name = cleanName(c.name).replace(/\s+/g, '');
  add(name);
  const compound = COMPOUND_SURNAMES.find((s) => name.startsWith(s) && name.length > s.length);
  if (compound) {
    add(compound);
    add(name.slice(compound.length));
  }
  if (name.length >= 3) {
    if (/[·．.]/.test(name)) {
      for (const part of name.split(/[·．.]/)) if (part.length >= 2) add(part);
    } else if (name.length <= 5) {
      add(name.slice(-2));
      add(name.slice(0, 2));
      if (name.length >= 4) add(name.slice(-1));
    }
  }
  for (const field of [c.description, c.abilities, c.affiliation]) {
    for (const capture of aliasCaptures(text(field))) for (const part of splitParts(capture)) add(part);
  }
  if (isDescriptiveName(name)) add(name);
  return keys;
}

/** Placeholder names of the cast that occur in `description`. */
function mentionedPlaceholders(description: string, cast: readonly Character[]): string[] {
  const out: string[] = [];
  for (const c of cast) {
    const n = cleanName(c.name);
    if (n && isPlaceholderName(n) && description.includes(n) && !out.includes(n)) out.push(n);
  }
  return out;
}

/** Gives an entry its canonical identity and puts the 亦称 / 称谓 / 待补充 lines in front of its description. */
export function normaliseCharacterEntry(entry: CharacterEntry, cast: readonly Character[] = []): CharacterEntry {
  const raw = cleanName(entry.name);
  const description = text(entry.description);
  const descAliases: string[] = [];
  for (const capture of aliasCaptures(description)) {
    for (const part of splitParts(capture).map(cleanName)) {
      if (part.length >= 2 && !descAliases.includes(part)) descAliases.push(part);
    }
  }
  const placeholders = mentionedPlaceholders(description, cast).filter((n) => n !== raw);
  const revealCapture = revealCaptures(description).map(stripLabelSuffix).find((c) => isProperName(c));
  const split = titleSplit(raw);
  let name = raw;
  let revealed = false;
  let titlePrefix = '';
  let aliases: string[];
  const revealedInText = revealedName(description);
  if (revealCapture) {
    name = revealCapture;
    revealed = true;
    aliases = [...descAliases, ...(raw !== name ? [raw] : []), ...placeholders];
  } else if (split && isProperName(split.rest)) {
    name = split.rest;
    revealed = true;
    titlePrefix = split.titlePrefix;
    aliases = [...descAliases, ...(raw !== name ? [raw] : []), ...(isDescriptiveName(raw) ? [raw] : [])];
  } else if (isProperName(raw)) {
    revealed = true;
    aliases = [...descAliases, ...placeholders];
  } else if (revealedInText && (isPlaceholderName(raw) || revealedInText !== raw)) {
    name = revealedInText;
    revealed = true;
    aliases = [...descAliases, raw, ...placeholders];
  } else {
    aliases = [...descAliases, ...placeholders];
    if (isTitleName(raw)) titlePrefix = raw;
    else if (split && !isProperName(split.rest)) titlePrefix = split.titlePrefix;
  }
  aliases = [...new Set(aliases.filter((a) => a && a !== name))];
  const lines: string[] = [];
  if (titlePrefix && !/称谓[：:]/.test(description) && (revealed || isTitleName(name))) lines.push(`称谓：${titlePrefix}`);
  for (const a of aliases) if (!description.includes(a)) lines.push(`亦称：${a}`);
  if (!revealed && isPlaceholderName(name) && !/真名未详|真名尚未|待补充[：:]/.test(description)) lines.push(UNREVEALED_LINE);
  const previous = [...new Set([raw, ...aliases, ...placeholders])].filter(Boolean);
  return {
    ...entry,
    name,
    description: lines.length > 0 ? [...lines, description].filter(Boolean).join('\n') : description,
    _previousNames: previous,
    _titlePrefix: titlePrefix,
    _nameRevealed: revealed,
  };
}

// ---- scores -------------------------------------------------------------------------------

function levenshtein(a: string, b: string): number {
  const prev = Array.from({ length: b.length + 1 }, (_, i) => i);
  for (let i = 1; i <= a.length; i += 1) {
    let diag = prev[0];
    prev[0] = i;
    for (let j = 1; j <= b.length; j += 1) {
      const up = prev[j];
      prev[j] = Math.min(prev[j] + 1, prev[j - 1] + 1, diag + (a[i - 1] === b[j - 1] ? 0 : 1));
      diag = up;
    }
  }
  return prev[b.length];
}

function bigrams(s: string): Set<string> {
  const out = new Set<string>();
  for (let i = 0; i + 1 < s.length; i += 1) out.add(s.slice(i, i + 2));
  return out;
}

function jaccard(a: string, b: string): number {
  const x = bigrams(a);
  const y = bigrams(b);
  if (x.size === 0 || y.size === 0) return 0;
  let shared = 0;
  for (const g of x) if (y.has(g)) shared += 1;
  return shared / (x.size + y.size - shared);
}

const loose = (s: unknown) => String(s ?? '').replace(/[「」『』【】[\]()（）\s]/g, '').toLowerCase();

/**
 * How well `name` matches a character (0 to 1000). Containment counts only between keys of two
 * characters or more, so a one-character key ("风" of 司马长风) never pulls in an unrelated name.
 */
export function nameMatchScore(name: unknown, c: Character): number {
  const query = cleanName(name);
  const r = nameKey(query);
  const own = cleanName(c.name);
  if (!r) return 0;
  if (query === own || loose(query) === loose(own)) return 1000;
  const keys = aliasKeys(c);
  if (keys.has(r)) return 900;
  const k = nameKey(own);
  const different = differentPeople(query, own);
  if (!different && r.length >= 2 && k.length >= 2 && (k.includes(r) || r.includes(k))) {
    const diff = Math.abs(k.length - r.length);
    if (diff <= 2) return 820 - 40 * diff;
    if (diff <= 4) return 700 - 20 * diff;
  }
  if (!different && r.length >= 2) {
    let best = 0;
    for (const key of keys) {
      if (key.length < 2 || !(key.includes(r) || r.includes(key))) continue;
      const diff = Math.abs(key.length - r.length);
      if (diff <= 3) best = Math.max(best, 760 - 30 * diff);
    }
    if (best > 0) return best;
  }
  const distance = levenshtein(r, k);
  if (distance <= (r.length <= 3 ? 1 : 2)) return 600 - 80 * distance;
  if (r.length >= 2 && k.length >= 2) {
    const j = jaccard(r, k);
    if (j >= 0.55) return Math.round(j * 500);
  }
  return 0;
}

export interface MatchOptions {
  includeDraft?: boolean;
  includeGraph?: boolean;
  preferDraft?: boolean;
  minScore?: number;
}

export function matchCharacter(name: unknown, cast: readonly Character[], options: MatchOptions = {}): Character | null {
  const { includeDraft = true, includeGraph = true, preferDraft = false, minScore = 680 } = options;
  let best: Character | null = null;
  let bestScore = -1;
  for (const c of cast) {
    const draft = isDraftRecord(c);
    if ((draft && !includeDraft) || (!draft && !includeGraph)) continue;
    const score = nameMatchScore(name, c) + (draft && preferDraft ? 30 : 0);
    if (score > bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best && bestScore >= minScore ? best : null;
}

const DECEASED = /(?:已故|病逝|去世|亡故|先父|亡父|生父(?:已|早)|父亲(?:已|早)|(?:于|在).{0,8}(?:病|战|意外).{0,4}死)/;
const CURRENT_LEADER = /(?:现任|如今|目前|当下).{0,8}(?:会长|首领|掌门|宗主|城主|族长|盟主|家主)|公会(?:会长|首领|掌舵)/;

interface IdentityFields { name?: unknown; description?: unknown; affiliation?: unknown }
const identityText = (c: IdentityFields) => [c.name, c.description, c.affiliation].map(text).join('\n');

/** One record describes someone dead and the other a leader in office now. */
export function identityConflict(a: IdentityFields, b: IdentityFields): boolean {
  const ta = identityText(a);
  const tb = identityText(b);
  const deadA = DECEASED.test(ta);
  const deadB = DECEASED.test(tb);
  const leadA = !deadA && CURRENT_LEADER.test(ta);
  const leadB = !deadB && CURRENT_LEADER.test(tb);
  return ((deadA && leadB) || (deadB && leadA)) && !(deadA && deadB);
}

const AFFILIATION_RE = /(?:所属|归属|势力|门派|组织)[：:]\s*([^\n；;。]+)/g;

function affiliationKeys(fields: (string | undefined)[], extra: string[] = []): string[] {
  const out: string[] = [];
  const add = (v: string) => {
    const k = v.replace(/\s+/g, '');
    if (k && !out.includes(k)) out.push(k);
  };
  for (const f of extra) add(f);
  for (const f of fields) for (const m of text(f).matchAll(AFFILIATION_RE)) add(m[1]);
  return out;
}

const related = (a: string, b: string) => a === b || a.includes(b) || b.includes(a);

/** How strongly an entry with a revealed personal name fits a placeholder character. */
export function revealScore(entry: CharacterEntry, c: Character): number {
  const name = cleanName(entry.name);
  const desc = text(entry.description);
  if (!isProperName(name) || !(entry._nameRevealed || hasRevealPattern(desc))) return 0;
  const own = cleanName(c.name);
  if (!isPlaceholderName(own)) return 0;
  let score = 0;
  if (own && desc.includes(own)) score += 120;
  const ownKey = nameKey(own);
  if ([name, ...(entry._previousNames ?? [])].some((n) => nameKey(n) === ownKey)) score += 110;
  if ([c.description, c.abilities, c.affiliation].some((f) => text(f).includes(name))) score += 100;
  const mine = affiliationKeys([entry.affiliation, desc], [text(entry.affiliation)]);
  const theirs = affiliationKeys([c.affiliation, c.description, c.abilities], [text(c.affiliation)]);
  for (const a of mine) {
    for (const b of theirs) {
      if (a === b) score += 65;
      else if (a.includes(b) || b.includes(a)) score += 38;
    }
  }
  const ea = text(entry.abilities).trim();
  const ca = text(c.abilities).trim();
  if (ea && ca && related(ea, ca)) score += 28;
  return score;
}

export const REVEAL_MIN = 58;

/** The best candidate by reveal score: at least 58, and 12 ahead of the next unless it reaches 100. */
function bestRevealCandidate(entry: CharacterEntry, candidates: readonly Character[]): Character | null {
  const scored = candidates.map((c) => ({ c, s: revealScore(entry, c) })).filter((x) => x.s > 0).sort((a, b) => b.s - a.s);
  const [first, second] = scored;
  if (!first || first.s < REVEAL_MIN) return null;
  if (second && first.s < 100 && first.s - second.s < 12) return null;
  return first.c;
}

export type Classification =
  | { kind: 'graph'; character: Character; entry: CharacterEntry }
  | { kind: 'draft'; character: Character; entry: CharacterEntry }
  | { kind: 'new'; entry: CharacterEntry };

/** Whether an entry is an existing graph card, an existing draft or a new person. */
export function classifyCharacterEntry(raw: CharacterEntry, cast: readonly Character[]): Classification {
  const entry = normaliseCharacterEntry(raw, cast);
  const names = [entry.name, ...(entry._previousNames ?? [])];
  const graph = cast.filter((c) => !isDraftRecord(c));
  const drafts = cast.filter(isDraftRecord);
  const ok = (c: Character | null | undefined): c is Character => !!c && !identityConflict(entry, c);
  for (const n of names) {
    const c = matchCharacter(n, graph, { includeDraft: false });
    if (ok(c)) return { kind: 'graph', character: c, entry };
  }
  const revealGraph = bestRevealCandidate(entry, graph);
  if (ok(revealGraph)) return { kind: 'graph', character: revealGraph, entry };
  const anyGraph = graph.find((c) => revealScore(entry, c) >= REVEAL_MIN && ok(c));
  if (anyGraph) return { kind: 'graph', character: anyGraph, entry };
  for (const n of names) {
    const c = matchCharacter(n, drafts, { includeGraph: false, preferDraft: true });
    if (c) return { kind: 'draft', character: c, entry };
  }
  const revealDraft = bestRevealCandidate(entry, drafts);
  if (revealDraft) return { kind: 'draft', character: revealDraft, entry };
  const anyDraft = drafts.find((c) => revealScore(entry, c) >= REVEAL_MIN);
  if (anyDraft) return { kind: 'draft', character: anyDraft, entry };
  return { kind: 'new', entry };
}

/** Whether two names in one batch of entries name the same person. */
export function sameCharacter(a: unknown, b: unknown, cast: readonly Character[] = []): boolean {
  const ka = nameKey(a);
  const kb = nameKey(b);
  if (!ka || !kb) return false;
  if (ka === kb) return true;
  if (differentPeople(a, b)) return false;
  if (ka.length >= 2 && kb.length >= 2 && (ka.includes(kb) || kb.includes(ka))) {
    return !(isProperName(a) && isProperName(b)) && Math.abs(ka.length - kb.length) <= 3;
  }
  if (cast.some((c) => { const keys = aliasKeys(c); return keys.has(ka) && keys.has(kb); })) return true;
  const min = isProperName(a) && isProperName(b) ? 860 : 720;
  const ma = matchCharacter(a, cast, { minScore: min });
  return ma !== null && ma === matchCharacter(b, cast, { minScore: min });
}

/** Text merge of a kept value and an incoming one. */
export function mergeText(kept: unknown, incoming: unknown): string {
  const a = text(kept).trim();
  const b = text(incoming).trim();
  if (!b) return a;
  if (!a) return b;
  if (a.includes(b)) return a;
  if (b.includes(a)) return b;
  return `${a}\n\n${b}`;
}

function withAliasLines(description: string, names: readonly string[], keep: string): string {
  let body = description.split('\n').filter((l) => l.trim() !== UNREVEALED_LINE).join('\n');
  const lines = names.filter((n, i) => n && n !== keep && names.indexOf(n) === i && !body.includes(`亦称：${n}`)).map((n) => `亦称：${n}`);
  if (lines.length > 0) body = [...lines, body].filter(Boolean).join('\n');
  return body;
}

/** Merges the entries of one batch that name the same person. */
export function mergeCharacterBatch(entries: readonly CharacterEntry[], cast: readonly Character[] = []): CharacterEntry[] {
  if (entries.length < 2) return [...entries];
  const kept: CharacterEntry[] = [];
  for (const raw of entries) {
    const entry = normaliseCharacterEntry(raw, cast);
    const names = [entry.name, ...(entry._previousNames ?? [])];
    const host = kept.find((k) => !identityConflict(k, entry) && names.some((n) => sameCharacter(k.name, n, cast)));
    if (!host) {
      kept.push(entry);
      continue;
    }
    host.affiliation = mergeText(host.affiliation, entry.affiliation);
    host.abilities = mergeText(host.abilities, entry.abilities);
    host.description = mergeText(host.description, entry.description);
    const previous = [...new Set([...(host._previousNames ?? []), ...(entry._previousNames ?? []), entry.name])];
    host._previousNames = previous;
    const all = [host.name, entry.name, ...previous];
    let name = bestName(all, host.description);
    if (name === host.name && isPlaceholderName(host.name) && isProperName(entry.name)) name = entry.name;
    if (name && name !== host.name) {
      host.description = withAliasLines(text(host.description), all.map(cleanName), name);
      host.name = name;
      host._nameRevealed = isProperName(name);
    }
  }
  return kept;
}

/** Gives a character the personal name an entry reveals; old names stay as 亦称 lines. */
export function applyRevealedName(c: Character, entry: CharacterEntry): boolean {
  const desc = text(entry.description);
  const candidates = [entry.name, ...(entry._previousNames ?? [])];
  const best = bestName(candidates, desc);
  const current = cleanName(c.name);
  if (!best || !isProperName(best) || best === current) return false;
  if (!(entry._nameRevealed || hasRevealPattern(desc) || best !== cleanName(entry.name))) return false;
  if (!(isPlaceholderName(current) || !isProperName(current) || namePreference(current, desc) < namePreference(best, desc))) return false;
  const old = [current, ...(entry._previousNames ?? [])].filter((n) => n && n !== best);
  c.description = withAliasLines(text(c.description), old, best);
  c.name = best;
  return true;
}

/** Repairs a draft's name: label remnants cut, or, for no personal name, the name its description reveals. */
export function repairDraftName(draft: Character): boolean {
  const current = String(draft.name ?? '').trim();
  let next = stripLabelSuffix(current);
  if (next === cleanName(current)) next = isProperName(next) ? next : revealedName(draft.description) || next;
  if (!next || next === current) return false;
  const body = text(draft.description);
  const line = `亦称：${current}`;
  draft.description = current && !body.includes(line) ? [line, body].filter(Boolean).join('\n') : body;
  draft.name = next;
  return true;
}

/** Writes the given fields and merges the growth records of the new description. */
export function applyCharacterFields(c: Character, entry: Partial<CharacterEntry>, chapters: readonly OutlineItem[] = [], defaultTitle?: string): void {
  for (const key of ['affiliation', 'abilities', 'description'] as const) {
    if (typeof entry[key] === 'string') c[key] = entry[key];
  }
  if (typeof entry.description === 'string') {
    const growth = growthEntries(entry.description, chapters, defaultTitle);
    if (growth.length > 0) mergeChangelog(c, growth);
  }
}
