import { describe, expect, it } from 'vitest';
import type { CardNode } from '../../../../../src/features/bible/outline/board';
import { ROW_HEIGHT, flattenRows, visibleRange } from '../../../../../src/features/bible/outline/rows';

const node = (id: string, depth: number, children: CardNode[] = []): CardNode => ({ card: { id }, depth, children });

describe('column rows', () => {
  it('flattens the trees in drawing order and leaves out children of collapsed cards', () => {
    const roots = [node('a', 0, [node('a1', 1, [node('a11', 2)]), node('a2', 1)]), node('b', 0, [node('b1', 1)])];
    expect(flattenRows(roots, new Set()).map((n) => n.card.id)).toEqual(['a', 'a1', 'a11', 'a2', 'b', 'b1']);
    expect(flattenRows(roots, new Set(['a1', 'b'])).map((n) => n.card.id)).toEqual(['a', 'a1', 'a2', 'b']);
  });

  it.each([
    ['top of a long list', 3000, 0, 10 * ROW_HEIGHT, { start: 0, end: 18 }],
    ['scrolled into the middle', 3000, 100 * ROW_HEIGHT + 10, 10 * ROW_HEIGHT, { start: 92, end: 119 }],
    ['near the end', 50, 45 * ROW_HEIGHT, 10 * ROW_HEIGHT, { start: 37, end: 50 }],
    ['an empty list', 0, 0, 600, { start: 0, end: 0 }],
  ])('draws a window of rows: %s', (_what, count, top, height, range) => {
    expect(visibleRange(count, top, height)).toEqual(range);
  });
});
