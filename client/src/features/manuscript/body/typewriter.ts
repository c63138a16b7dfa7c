/**
 * Geometry of typewriter scrolling and the reading line, as pure functions of measured numbers
 * (the UI measures the caret with one shared invisible copy of the text area).
 */

export interface CaretBox {
  /** Caret top and line height inside the scrolled content, in pixels. */
  top: number;
  lineHeight: number;
}

export interface ScrollBox {
  scrollTop: number;
  /** Visible height of the text area. */
  viewHeight: number;
  /** Current largest scroll offset (scrollHeight − clientHeight). */
  maxScrollTop: number;
}

export type TypewriterPlan =
  | { action: 'readingLineOnly' }
  | { action: 'none' }
  | { action: 'scroll'; to: number; durationMs: number; extraPaddingBottom: number };

const MAX_PADDING_STEPS = 28;

export function caretTarget(viewHeight: number, lineHeight: number): number {
  const wanted = 0.6 * viewHeight + 2 * lineHeight;
  return Math.min(Math.max(wanted, 1.5 * lineHeight), viewHeight - 0.5 * lineHeight);
}

export function glideDurationMs(distance: number, lineHeight: number): number {
  if (Math.abs(distance) < 1.5) return 0;
  const ms = (Math.abs(distance) / Math.max(lineHeight, 12)) * 50;
  return Math.min(520, Math.max(100, ms));
}

export function easeOutCubic(t: number): number {
  const u = 1 - Math.min(1, Math.max(0, t));
  return 1 - u * u * u;
}

/**
 * Where to scroll so the caret sits at the target height. `furthestTop` is the furthest caret
 * top seen since the last reset (the caller keeps the maximum).
 */
export function planTypewriterScroll(caret: CaretBox, view: ScrollBox, furthestTop: number): TypewriterPlan {
  const lh = caret.lineHeight;
  if (caret.top < furthestTop - 2.5 * lh) return { action: 'readingLineOnly' };
  const target = caretTarget(view.viewHeight, lh);
  if (Math.abs(caret.top - view.scrollTop - target) <= 0.45 * lh) return { action: 'none' };

  const wanted = caret.top - target;
  let max = view.maxScrollTop;
  let padding = 0;
  for (let step = 0; wanted > max && step < MAX_PADDING_STEPS; step++) {
    const grow = Math.max(wanted - max + 16, Math.max(lh, 14) + 8);
    padding += grow;
    max += grow;
  }
  const to = Math.min(Math.max(0, wanted), max);
  const off = Math.abs(caret.top - to - target);
  if (off > 0.35 * lh && wanted - max > 0.75) {
    const grow = wanted - max + lh + 20;
    padding += grow;
    max += grow;
  }
  const finalTo = Math.min(Math.max(0, wanted), max);
  const remaining = Math.abs(finalTo - view.scrollTop);
  const finalOff = Math.abs(caret.top - finalTo - target);
  if (remaining <= Math.max(2, 0.12 * lh) && finalOff <= 0.35 * lh) return { action: 'none' };
  return { action: 'scroll', to: finalTo, durationMs: glideDurationMs(finalTo - view.scrollTop, lh), extraPaddingBottom: padding };
}

/** Start offset of the logical line (paragraph) holding `caret`. */
export function paragraphStart(text: string, caret: number): number {
  return caret <= 0 ? 0 : text.lastIndexOf('\n', caret - 1) + 1;
}

/** The reading band around the first visual row of the caret's paragraph. */
export function readingLineBand(rowTop: number, rowHeight: number): { top: number; height: number } {
  const extend = Math.min(16, Math.max(10, 0.15 * rowHeight));
  return { top: rowTop - extend, height: rowHeight + 2 * extend };
}
