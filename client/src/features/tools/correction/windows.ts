/**
 * A long chapter is proofread window by window. A window holds at most `size` characters, ends
 * after a line break when one lies in its second half (findings never cross a line), and
 * otherwise never ends inside a character: not between the halves of a surrogate pair, and not
 * inside a cluster of combining marks or an emoji sequence.
 */

export const WINDOW_SIZE = 10_000;

export interface TextWindow {
  start: number;
  end: number;
  text: string;
}

const isHigh = (c: number) => c >= 0xd800 && c <= 0xdbff;
const isLow = (c: number) => c >= 0xdc00 && c <= 0xdfff;

type Segmenter = { segment(text: string): Iterable<{ index: number; segment: string }> };
let segmenter: Segmenter | null | undefined;
function graphemes(): Segmenter | null {
  if (segmenter === undefined) {
    const Ctor = (Intl as unknown as { Segmenter?: new (l?: string, o?: { granularity: string }) => Segmenter }).Segmenter;
    segmenter = Ctor ? new Ctor('zh', { granularity: 'grapheme' }) : null;
  }
  return segmenter;
}

/** The nearest cut at or before `at` that splits no character (never before `floor`). */
export function safeCut(text: string, at: number, floor = 0): number {
  if (at <= floor || at >= text.length) return Math.min(Math.max(at, floor), text.length);
  let cut = at;
  if (isLow(text.charCodeAt(cut)) && isHigh(text.charCodeAt(cut - 1))) cut -= 1;
  const seg = graphemes();
  if (seg) {
    const from = Math.max(floor, cut - 32);
    for (const g of seg.segment(text.slice(from, Math.min(text.length, cut + 32)))) {
      const s = from + g.index;
      const e = s + g.segment.length;
      if (s < cut && cut < e) {
        cut = s;
        break;
      }
    }
  }
  return cut > floor ? cut : at;
}

/** The windows of `text`, in order, covering it whole; windows of white space only are left out. */
export function textWindows(text: string, size = WINDOW_SIZE): TextWindow[] {
  const out: TextWindow[] = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(text.length, start + size);
    if (end < text.length) {
      const lineEnd = text.lastIndexOf('\n', end - 1);
      end = lineEnd >= start + size / 2 ? lineEnd + 1 : safeCut(text, end, start);
    }
    const slice = text.slice(start, end);
    if (slice.trim()) out.push({ start, end, text: slice });
    start = end;
  }
  return out;
}

/**
 * Where to look for the findings of a window once the reply is in: the window itself when the
 * chapter kept its length, else the window widened by the change in length on both sides (text
 * typed or deleted during the run moves it by at most that much).
 */
export function analysedRegion(w: Pick<TextWindow, 'start' | 'end'>, sentLength: number, nowLength: number): { start: number; end: number } {
  const drift = Math.abs(nowLength - sentLength);
  return { start: Math.max(0, w.start - drift), end: Math.min(nowLength, w.end + drift) };
}
