import { describe, expect, it } from 'vitest';
import type { Character, OutlineItem, Relation } from '../../../../../src/core/model';
import {
  CARD_H, CARD_W, MAX_SCALE, MIN_SCALE, cardAt, fitView, freeSpot, graphLines, lineAt, placePopup, readRange, toScreen, visibleCards, zoomAt,
} from '../../../../../src/features/bible/relation-graph/view';

const card = (id: string, x: number, y: number, extra: Partial<Character> = {}): Character => ({ id, name: id, x, y, ...extra });
const rel = (sourceId: string, targetId: string, label: string): Relation => ({ sourceId, targetId, label });

describe('zoom', () => {
  it('stops at the limits instead of ignoring the step', () => {
    const at = { x: 100, y: 50 };
    const near = zoomAt({ scale: 4.8, panX: 0, panY: 0 }, 1.1, at);
    expect(near.scale).toBe(MAX_SCALE);
    // The point under the pointer stays where it was.
    expect(toScreen(near, { x: 100 / 4.8, y: 50 / 4.8 })).toEqual({ x: 100, y: 50 });
    const low = zoomAt({ scale: 0.21, panX: 3, panY: 4 }, 0.9, at);
    expect(low.scale).toBe(MIN_SCALE);
    const floor = { scale: MIN_SCALE, panX: 3, panY: 4 };
    expect(zoomAt(floor, 0.9, at)).toBe(floor);
  });
});

describe('fitting the view', () => {
  it('centres the cards, at most scale 2, at least 0.2, and ignores cards without coordinates', () => {
    expect(fitView([], 800, 600)).toBeNull();
    expect(fitView([card('a', NaN, 0)], 800, 600)).toBeNull();
    const one = fitView([card('a', 0, 0), card('b', NaN, Infinity)], 800, 600)!;
    expect(one.scale).toBe(2);
    expect(toScreen(one, { x: 0, y: 0 })).toEqual({ x: 400, y: 300 });
    const wide = fitView([card('a', 0, 0), card('b', 100000, 0)], 800, 600)!;
    expect(wide.scale).toBe(MIN_SCALE);
    for (const v of [one.scale, one.panX, one.panY, wide.panX]) expect(Number.isFinite(v)).toBe(true);
  });
});

describe('hit tests and lines', () => {
  const view = { scale: 1, panX: 0, panY: 0 };
  it('the topmost card wins; a line is hit within 16 pixels', () => {
    const a = card('a', 100, 100);
    const b = card('b', 150, 100);
    const c = card('c', 600, 100);
    expect(cardAt(view, [a, b], { x: 120, y: 110 })?.id).toBe('b');
    expect(cardAt(view, [a, b], { x: 400, y: 400 })).toBeNull();
    const lines = graphLines([a, b, c], [rel('a', 'c', '首'), rel('c', 'a', '次'), rel('a', 'zz', '断'), rel('b', 'b', '自')]);
    expect(lines.map((l) => l.relation.label)).toEqual(['首']);
    expect(lineAt(view, lines, { x: 350, y: 115 })?.relation.label).toBe('首');
    expect(lineAt(view, lines, { x: 350, y: 117 })).toBeNull();
  });
});

describe('the recent-chapters filter', () => {
  const chapters = Array.from({ length: 100 }, (_, i): OutlineItem => ({ id: `c${i}`, title: `第${i + 1}章`, order: i, content: '', novelOnly: true }));
  const seen = (n: number) => ({ changelog: [{ chapterId: '', chapterTitle: `第${n}章`, summary: '', description: '' }] });
  const cast = [card('a', 0, 0, seen(96)), card('b', 0, 0, seen(95)), card('c', 0, 0), card('d', 0, 0, { ...seen(100), status: 'draft' })];

  it.each([
    ['all', chapters, ['a', 'b', 'c']],
    ['5', chapters, ['a']],
    ['10', chapters, ['a', 'b']],
    ['5', [], ['a', 'b', 'c']],
  ] as const)('range %s', (range, book, ids) => {
    expect(visibleCards(cast, range, book).map((c) => c.id)).toEqual(ids);
  });

  it('reads unknown stored values as all', () => {
    expect(readRange({ getItem: () => '10' })).toBe('10');
    expect(readRange({ getItem: () => '7' })).toBe('all');
    expect(readRange({ getItem: () => { throw new Error('denied'); } })).toBe('all');
  });
});

describe('popup placement', () => {
  it('goes right, left near the right edge, below near the top', () => {
    const size = { width: 200, height: 100 };
    expect(placePopup({ left: 100, top: 100, width: 160, height: 60 }, size, { width: 1000, height: 600 })).toEqual({ x: 274, y: 80 });
    expect(placePopup({ left: 800, top: 100, width: 160, height: 60 }, size, { width: 1000, height: 600 })).toEqual({ x: 586, y: 80 });
    expect(placePopup({ left: 400, top: -50, width: 160, height: 60 }, size, { width: 1000, height: 600 })).toEqual({ x: 380, y: 24 });
    expect(placePopup({ left: -100, top: -50, width: 160, height: 60 }, { width: 2000, height: 900 }, { width: 1000, height: 600 })).toEqual({ x: 0, y: 0 });
  });
});

describe('where a new card goes', () => {
  const clear = (cards: Character[], p: { x: number; y: number }) =>
    cards.every((c) => Math.abs(Number(c.x) - p.x) >= CARD_W || Math.abs(Number(c.y) - p.y) >= CARD_H);

  it('takes the point itself when it is free, else the nearest spot that covers no card', () => {
    expect(freeSpot([card('a', 500, 500)], { x: 0, y: 0 })).toEqual({ x: 0, y: 0 });
    const crowd = [card('a', 0, 0), card('b', 4, 10), card('c', 176, 0), card('d', -176, 0), card('e', 0, 76)];
    const spot = freeSpot(crowd, { x: 0, y: 0 });
    expect(clear(crowd, spot)).toBe(true);
    expect(Math.hypot(spot.x, spot.y)).toBeLessThan(200);
  });

  it('ignores cards without coordinates and finds room in a full grid', () => {
    const grid: Character[] = [];
    for (let i = -3; i <= 3; i += 1) for (let j = -3; j <= 3; j += 1) grid.push(card(`g${i}_${j}`, i * 176, j * 76));
    grid.push({ id: 'nowhere', name: '无坐标' } as Character);
    const spot = freeSpot(grid, { x: 0, y: 0 });
    expect(Number.isFinite(spot.x) && Number.isFinite(spot.y)).toBe(true);
    expect(clear(grid.filter((c) => c.x !== undefined), spot)).toBe(true);
  });
});
