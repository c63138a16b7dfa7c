/**
 * Finding character names in text. Names are matched literally (never as patterns), a name
 * variant shorter than two characters never matches, and an occurrence that lies inside a longer
 * known name ("林青" inside "林青云") does not count as the shorter name.
 *
 * `nameVariants(name)` gives the forms a name is recognised by; a `NameMatcher` built over a cast
 * answers which of them a text mentions and where, scanning each text once.
 */

const NAME_JOINERS = ['·', '・'];
export const MIN_VARIANT_LENGTH = 2;

/** The trimmed full name and, around a "·" or "・", the parts before and after it (each when at least
 * two characters long); no duplicates, longest first. */
export function nameVariants(name: unknown): string[] {
  const full = String(name ?? '').trim();
  if (!full) return [];
  const out = [full];
  const at = Math.min(...NAME_JOINERS.map((j) => full.indexOf(j)).filter((i) => i >= 0));
  if (Number.isFinite(at)) {
    for (const part of [full.slice(0, at).trim(), full.slice(at + 1).trim()]) {
      if (part.length >= MIN_VARIANT_LENGTH && !out.includes(part)) out.push(part);
    }
  }
  return out.sort((a, b) => b.length - a.length);
}

/** The variants that may match at all: at least two characters long. */
export function matchableVariants(name: unknown): string[] {
  return nameVariants(name).filter((v) => v.length >= MIN_VARIANT_LENGTH);
}

export interface NamedRecord { id: string; name?: unknown }

/**
 * A literal finder of variants that knows the longer names containing each one, so that an
 * occurrence inside such a longer name is skipped.
 */
export class VariantFinder {
  private readonly shadows = new Map<string, { text: string; offsets: number[] }[]>();

  constructor(allNames: Iterable<string>) {
    const names = [...new Set(allNames)].filter((n) => n.length >= MIN_VARIANT_LENGTH);
    for (const longer of names) {
      for (const shorter of names) {
        if (shorter.length >= longer.length) continue;
        const offsets = allIndexesOf(longer, shorter);
        if (offsets.length === 0) continue;
        const list = this.shadows.get(shorter) ?? [];
        list.push({ text: longer, offsets });
        this.shadows.set(shorter, list);
      }
    }
  }

  /** Whether the occurrence of `variant` at `at` in `text` is part of a longer known name. */
  shadowed(text: string, variant: string, at: number): boolean {
    for (const { text: longer, offsets } of this.shadows.get(variant) ?? []) {
      for (const off of offsets) {
        if (at - off >= 0 && text.startsWith(longer, at - off)) return true;
      }
    }
    return false;
  }

  /** Positions of the counted occurrences of `variant` in `text`, in order. */
  occurrences(text: string, variant: string): number[] {
    if (variant.length < MIN_VARIANT_LENGTH) return [];
    return allIndexesOf(text, variant).filter((at) => !this.shadowed(text, variant, at));
  }

  first(text: string, variant: string): number {
    return this.occurrences(text, variant)[0] ?? -1;
  }

  contains(text: string, variant: string): boolean {
    return this.first(text, variant) >= 0;
  }
}

function allIndexesOf(text: string, part: string): number[] {
  const out: number[] = [];
  if (!part) return out;
  for (let i = text.indexOf(part); i >= 0; i = text.indexOf(part, i + 1)) out.push(i);
  return out;
}

/** The records of a cast, found in texts by any of their variants with one pass over the text. */
export class NameMatcher {
  readonly finder: VariantFinder;
  /** Variants by the code unit they start with, longest first. */
  private readonly byFirst = new Map<number, string[]>();
  private readonly variantsOf = new Map<string, string[]>();
  private readonly owners = new Map<string, string[]>();

  constructor(records: readonly NamedRecord[]) {
    const all: string[] = [];
    for (const r of records) {
      const variants = matchableVariants(r.name);
      this.variantsOf.set(r.id, variants);
      for (const text of variants) {
        all.push(text);
        const owners = this.owners.get(text);
        if (owners) {
          owners.push(r.id);
          continue;
        }
        this.owners.set(text, [r.id]);
        const list = this.byFirst.get(text.charCodeAt(0)) ?? [];
        list.push(text);
        this.byFirst.set(text.charCodeAt(0), list);
      }
    }
    for (const list of this.byFirst.values()) list.sort((a, b) => b.length - a.length);
    this.finder = new VariantFinder(all);
  }

  variants(id: string): string[] {
    return this.variantsOf.get(id) ?? [];
  }

  /** Every counted occurrence in `text`, in one pass: the positions of each variant found. */
  scan(text: string): Map<string, number[]> {
    const found = new Map<string, number[]>();
    for (let i = 0; i < text.length; i += 1) {
      const list = this.byFirst.get(text.charCodeAt(i));
      if (!list) continue;
      for (const variant of list) {
        if (!text.startsWith(variant, i) || this.finder.shadowed(text, variant, i)) continue;
        const at = found.get(variant);
        if (at) at.push(i);
        else found.set(variant, [i]);
      }
    }
    return found;
  }

  /**
   * The ids whose variants occur in `text` (outside longer names), each once, in order of first
   * occurrence. Variants in `ignore` (the profile owner's own names) do not count.
   */
  mentioned(text: string, ignore: readonly string[] = [], scanned: Map<string, number[]> = this.scan(text)): string[] {
    const first = new Map<string, number>();
    const skip = new Set(ignore);
    for (const [variant, positions] of scanned) {
      if (skip.has(variant)) continue;
      for (const owner of this.owners.get(variant) ?? []) {
        const at = first.get(owner);
        if (at === undefined || positions[0] < at) first.set(owner, positions[0]);
      }
    }
    return [...first.entries()].sort((a, b) => a[1] - b[1]).map(([id]) => id);
  }
}
