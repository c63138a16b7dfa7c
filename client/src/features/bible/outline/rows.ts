// The rows a column draws: its card trees flattened in drawing order (children of collapsed cards
// left out), and the window of them that the list's scroll position shows. Rows have one fixed
// height, so a column of thousands of cards draws only the few dozen rows on screen.

import type { CardNode } from './board';

/** Height of one card row in CSS pixels, its margin included. */
export const ROW_HEIGHT = 56;
/** Rows drawn above and below the visible ones. */
const OVERSCAN = 8;

export function flattenRows(roots: readonly CardNode[], collapsed: ReadonlySet<string>): CardNode[] {
  const out: CardNode[] = [];
  const stack = [...roots].reverse();
  while (stack.length) {
    const node = stack.pop()!;
    out.push(node);
    if (!collapsed.has(node.card.id)) for (let i = node.children.length - 1; i >= 0; i -= 1) stack.push(node.children[i]);
  }
  return out;
}

/** The rows [start, end) to draw for a list scrolled to `scrollTop` showing `height` pixels. */
export function visibleRange(count: number, scrollTop: number, height: number): { start: number; end: number } {
  const first = Math.floor(Math.max(0, scrollTop) / ROW_HEIGHT);
  const last = Math.ceil((Math.max(0, scrollTop) + Math.max(0, height)) / ROW_HEIGHT);
  return { start: Math.min(count, Math.max(0, first - OVERSCAN)), end: Math.min(count, last + OVERSCAN) };
}
