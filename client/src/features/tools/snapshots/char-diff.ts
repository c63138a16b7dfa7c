/**
 * A character diff for Chinese prose: the texts are compared by Unicode character (code point, so
 * a character outside the basic plane is never cut in half), not by word. Myers' O(ND) algorithm
 * in its bisecting form (linear memory), after trimming the common prefix and suffix; a part whose
 * edit distance runs past `maxEdits` is given as deleted and inserted whole, which bounds the time
 * on texts that have little in common.
 */

export type DiffOp = -1 | 0 | 1;
/** A run of text: 0 in both, -1 only in the old text, 1 only in the new one. */
export interface DiffPart { op: DiffOp; text: string }

export interface DiffOptions {
  /** Half the edit distance searched per part before giving up on it (default 8000). */
  maxEdits?: number;
}

const DEFAULT_MAX_EDITS = 8000;

function codePoints(text: string): Int32Array {
  const out = new Int32Array(text.length);
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        out[n++] = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
        i++;
        continue;
      }
    }
    out[n++] = c;
  }
  return out.subarray(0, n);
}

class Builder {
  readonly parts: DiffPart[] = [];
  constructor(private readonly a: Int32Array, private readonly b: Int32Array) {}

  /** Appends `len` characters of the old (op ≤ 0) or new (op 1) text from `at`. */
  push(op: DiffOp, at: number, len: number): void {
    if (len <= 0) return;
    const src = op === 1 ? this.b : this.a;
    // converted in slices: String.fromCodePoint takes its arguments on the stack
    let text = '';
    for (let i = 0; i < len; i += SLICE) text += String.fromCodePoint(...src.subarray(at + i, at + Math.min(len, i + SLICE)));
    const last = this.parts[this.parts.length - 1];
    if (last && last.op === op) last.text += text;
    else this.parts.push({ op, text });
  }
}

const SLICE = 8192;

/**
 * The diff of a[aLo, aHi) against b[bLo, bHi), appended to `out`.
 */
function diffRange(a: Int32Array, aLo: number, aHi: number, b: Int32Array, bLo: number, bHi: number, out: Builder, maxEdits: number): void {
  let prefix = 0;
  while (aLo + prefix < aHi && bLo + prefix < bHi && a[aLo + prefix] === b[bLo + prefix]) prefix++;
  let suffix = 0;
  while (aHi - suffix > aLo + prefix && bHi - suffix > bLo + prefix && a[aHi - 1 - suffix] === b[bHi - 1 - suffix]) suffix++;
  out.push(0, aLo, prefix);
  const as = aLo + prefix, ae = aHi - suffix, bs = bLo + prefix, be = bHi - suffix;
  if (as === ae) out.push(1, bs, be - bs);
  else if (bs === be) out.push(-1, as, ae - as);
  else {
    const split = bisect(a, as, ae, b, bs, be, maxEdits);
    if (split) {
      diffRange(a, as, split[0], b, bs, split[1], out, maxEdits);
      diffRange(a, split[0], ae, b, split[1], be, out, maxEdits);
    } else {
      out.push(-1, as, ae - as);
      out.push(1, bs, be - bs);
    }
  }
  out.push(0, aHi - suffix, suffix);
}

/**
 * Finds where a shortest edit path of the two ranges crosses its middle, searching from both ends
 * at once; gives the point (absolute indexes into a and b), or null when none was found within
 * `maxEdits` steps.
 */
function bisect(a: Int32Array, aLo: number, aHi: number, b: Int32Array, bLo: number, bHi: number, maxEdits: number): [number, number] | null {
  const n = aHi - aLo;
  const m = bHi - bLo;
  const maxD = Math.ceil((n + m) / 2);
  const offset = maxD;
  const size = 2 * maxD + 2;
  const v1 = new Int32Array(size).fill(-1);
  const v2 = new Int32Array(size).fill(-1);
  v1[offset + 1] = 0;
  v2[offset + 1] = 0;
  const delta = n - m;
  const front = delta % 2 !== 0;
  let k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  const limit = Math.min(maxD, maxEdits);
  for (let d = 0; d < limit; d++) {
    for (let k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
      const k1o = offset + k1;
      let x1 = k1 === -d || (k1 !== d && v1[k1o - 1] < v1[k1o + 1]) ? v1[k1o + 1] : v1[k1o - 1] + 1;
      let y1 = x1 - k1;
      while (x1 < n && y1 < m && a[aLo + x1] === b[bLo + y1]) { x1++; y1++; }
      v1[k1o] = x1;
      if (x1 > n) k1end += 2;
      else if (y1 > m) k1start += 2;
      else if (front) {
        const k2o = offset + delta - k1;
        if (k2o >= 0 && k2o < size && v2[k2o] !== -1 && x1 >= n - v2[k2o]) return [aLo + x1, bLo + y1];
      }
    }
    for (let k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
      const k2o = offset + k2;
      let x2 = k2 === -d || (k2 !== d && v2[k2o - 1] < v2[k2o + 1]) ? v2[k2o + 1] : v2[k2o - 1] + 1;
      let y2 = x2 - k2;
      while (x2 < n && y2 < m && a[aHi - 1 - x2] === b[bHi - 1 - y2]) { x2++; y2++; }
      v2[k2o] = x2;
      if (x2 > n) k2end += 2;
      else if (y2 > m) k2start += 2;
      else if (!front) {
        const k1o = offset + delta - k2;
        if (k1o >= 0 && k1o < size && v1[k1o] !== -1) {
          const x1 = v1[k1o];
          const y1 = offset + x1 - k1o;
          if (x1 >= n - x2) return [aLo + x1, bLo + y1];
        }
      }
    }
  }
  return null;
}

/** The runs that turn `before` into `after`, adjacent runs of one kind merged. */
export function diffChars(before: string, after: string, options: DiffOptions = {}): DiffPart[] {
  if (before === after) return before ? [{ op: 0, text: before }] : [];
  const a = codePoints(before);
  const b = codePoints(after);
  const out = new Builder(a, b);
  diffRange(a, 0, a.length, b, 0, b.length, out, options.maxEdits ?? DEFAULT_MAX_EDITS);
  return out.parts;
}

/** Characters (UTF-16 code units, the app's counting rule) added and removed. */
export function diffStats(parts: readonly DiffPart[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const p of parts) {
    if (p.op === 1) added += p.text.length;
    else if (p.op === -1) removed += p.text.length;
  }
  return { added, removed };
}
