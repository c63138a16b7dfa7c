// The setting tree's rules over plain lists: moves, promotion, removal, the dialog's parent
// choices, what the views show from damaged data, and the load repair.
import { describe, expect, it } from 'vitest';
import { createProject, type SettingEntry } from '../../../../../src/core/model';
import { growHeight } from '../../../../../src/features/bible/settings/autogrow';
import { rowWindow } from '../../../../../src/features/bible/settings/row-window';
import { repairSettings } from '../../../../../src/features/bible/settings/repairs';
import {
  SettingIndex, collapsibleIds, moveEntry, parentOptions, promoteDraft, removeEntry, visibleRows,
} from '../../../../../src/features/bible/settings/tree';

/** Entries from compact specs: "id<parent" with an optional "*" for a draft; order follows the list within a parent. */
function entries(...specs: string[]): SettingEntry[] {
  const next = new Map<string, number>();
  return specs.map((spec) => {
    const draft = spec.endsWith('*');
    const [id, parent = ''] = spec.replace('*', '').split('<');
    const key = `${draft}:${parent}`;
    const order = (next.get(key) ?? 0) + 1;
    next.set(key, order);
    return { id, title: id.toUpperCase(), content: '', parentId: parent || null, order, emoji: '📦', ...(draft ? { status: 'draft' } : {}) };
  });
}

const get = (list: SettingEntry[], id: string) => list.find((s) => s.id === id)!;
/** "parent:id,id" per group of tree entries, by order. */
const shape = (list: SettingEntry[], drafts = false) => visibleRows(new SettingIndex(list), drafts, new Set())
  .map((r) => `${'.'.repeat(r.level)}${r.entry.id}`).join(' ');
const orders = (list: SettingEntry[], ...ids: string[]) => ids.map((id) => get(list, id).order);

describe('moving by drag and drop', () => {
  it.each([
    ['before a sibling', 'c', 'a', 'before', 'c a .a1 .a2 b', { c: 1, a: 2, b: 3 }],
    ['before a nested entry', 'c', 'a2', 'before', 'a .a1 .c .a2 b', { a1: 1, c: 2, a2: 3 }],
    // The old group is renumbered only when it was not the top level.
    ['as the last child', 'b', 'a', 'child', 'a .a1 .a2 .b c', { a2: 2, b: 3, c: 3 }],
    ['to the top level', 'a1', null, 'top', 'a .a2 b c a1', { a2: 1, a1: 4 }],
  ] as const)('moves %s and renumbers the groups', (_, drag, target, kind, want, wantOrders) => {
    const list = entries('a', 'a1<a', 'a2<a', 'b', 'c');
    expect(moveEntry(list, drag, target, kind)).toBe(true);
    expect(shape(list)).toBe(want);
    const ids = Object.keys(wantOrders);
    expect(orders(list, ...ids)).toEqual(Object.values(wantOrders));
  });

  it.each([
    ['onto itself', 'a', 'a', 'before'],
    ['onto its own descendant', 'a', 'a1', 'child'],
    ['a tree entry onto a draft', 'b', 'd', 'before'],
    ['a draft onto a tree entry', 'd', 'a', 'child'],
    ['a top-level entry to the top', 'a', null, 'top'],
  ] as const)('changes nothing for %s', (_, drag, target, kind) => {
    const list = entries('a', 'a1<a', 'b', 'd*');
    const before = JSON.stringify(list);
    expect(moveEntry(list, drag, target, kind)).toBe(false);
    expect(JSON.stringify(list)).toBe(before);
  });

  it('moves drafts among drafts, with the top zone making a root draft', () => {
    const list = entries('t', 'd1*', 'd2*', 'd3<d1*');
    expect(moveEntry(list, 'd2', 'd1', 'child')).toBe(true);
    expect(shape(list, true)).toBe('d1 .d3 .d2');
    expect(moveEntry(list, 'd3', null, 'top')).toBe(true);
    expect(shape(list, true)).toBe('d1 .d2 d3');
    expect(orders(list, 'd1', 'd3')).toEqual([1, 2]);
  });
});

describe('promoting a draft', () => {
  it('moves a draft with two levels of child drafts into the tree under its tree parent, keeping sibling order', () => {
    const list = entries('w', 'x<w', 'd<w*', 'd2<d*', 'd1<d*', 'd11<d1*', 'other*');
    // Sibling order is by `order`, not by list position.
    get(list, 'd1').order = 1;
    get(list, 'd2').order = 2;
    expect(promoteDraft(list, 'd')).toBe(true);
    expect(shape(list)).toBe('w .x .d ..d1 ...d11 ..d2');
    expect(list.filter((s) => s.status === 'draft').map((s) => s.id)).toEqual(['other']);
    expect(orders(list, 'x', 'd', 'd1', 'd2', 'd11')).toEqual([1, 2, 1, 2, 1]);
  });

  it('puts a draft whose parent was deleted at the top level, and refuses a non-draft', () => {
    const list = entries('a', 'b', 'd<a*');
    removeEntry(list, 'a');
    const stale = entries('a', 'd<gone*');
    expect(promoteDraft(stale, 'd')).toBe(true);
    expect(get(stale, 'd')).toMatchObject({ parentId: null, order: 2 });
    expect(promoteDraft(list, 'd')).toBe(true);
    expect(shape(list)).toBe('b d');
    expect(promoteDraft(list, 'b')).toBe(false);
  });
});

describe('removing', () => {
  it('removes a tree subtree and keeps the drafts that hung below it as root drafts', () => {
    const list = entries('a', 'a1<a', 'a11<a1', 'b', 'r*', 'd<a11*', 'dd<d*');
    expect(removeEntry(list, 'a').sort()).toEqual(['a', 'a1', 'a11']);
    expect(shape(list)).toBe('b');
    expect(shape(list, true)).toBe('r d .dd');
    expect(get(list, 'd').parentId).toBeNull();
    expect(orders(list, 'r', 'd')).toEqual([1, 2]);
  });

  it('removes a draft with its draft descendants only', () => {
    const list = entries('a', 'd*', 'd1<d*', 'd2<d1*', 'e*');
    expect(removeEntry(list, 'd').sort()).toEqual(['d', 'd1', 'd2']);
    expect(list.map((s) => s.id)).toEqual(['a', 'e']);
  });
});

describe('parent choices of the entry dialog', () => {
  const list = entries('a', 'a1<a', 'a11<a1', 'b', 'b1<b', 'd<b1*');
  const values = (editing: string | null, collapsed: string[] = []) =>
    parentOptions(list, editing, new Set(collapsed)).map((o) => o.value);

  it('lists none, then the tree in order, indented by level with ideographic spaces', () => {
    const options = parentOptions(list, null, new Set());
    expect(options[0]).toEqual({ value: '', label: '无（顶级设定）' });
    expect(options.find((o) => o.value === 'a11')!.label).toBe('\u3000\u3000└ 📦 A11');
    expect(values(null)).toEqual(['', 'a', 'a1', 'a11', 'b', 'b1']);
  });

  it('never offers the edited entry or its descendants, so no cycle can be chosen', () => {
    expect(values('a1')).toEqual(['', 'a', 'b', 'b1']);
  });

  it('leaves out children of collapsed entries but always offers the current parent', () => {
    expect(values(null, ['a', 'b'])).toEqual(['', 'a', 'b']);
    expect(values('a11', ['a'])).toEqual(['', 'a', 'a1', 'b', 'b1']);
    expect(values('d', ['b'])).toEqual(['', 'a', 'a1', 'a11', 'b', 'b1']);
  });
});

describe('views over damaged data', () => {
  it('shows every record once, even with parent cycles, missing parents and tree entries below drafts', () => {
    const list = entries('a', 'x<y', 'y<x', 'o<gone', 't<d', 'd*', 'p<q*', 'q<p*');
    expect(shape(list)).toBe('a o t x .y');
    expect(shape(list, true)).toBe('d p .q');
  });

  it('skips below collapsed entries, and collapses only tree entries with tree children', () => {
    const list = entries('a', 'a1<a', 'b', 'd*', 'd1<d*');
    const index = new SettingIndex(list);
    expect(collapsibleIds(index)).toEqual(['a']);
    expect(visibleRows(index, false, new Set(['a'])).map((r) => [r.entry.id, r.children])).toEqual([['a', 1], ['b', 0]]);
  });
});

describe('load repair', () => {
  it('breaks cycles, re-homes orphans and tree entries under drafts, and drops what is no record', () => {
    const p = createProject('测试');
    const extra = entries('x<y', 'y<x', 'o<gone', 't<d', 'd*', 'dd<gone*', 'ok<set_top_item');
    p.settings = [...p.settings, ...extra, null as unknown as SettingEntry, { ...extra[0] }];
    const fixed = repairSettings(p);
    expect(fixed).toBeGreaterThan(0);
    const ids = p.settings.map((s) => s.id);
    expect(new Set(ids).size).toBe(ids.length);
    const byId = (id: string) => p.settings.find((s) => s.id === id)!;
    expect(byId('o').parentId).toBeNull();
    expect(byId('t').parentId).toBeNull();
    expect(byId('dd').parentId).toBeNull();
    expect(byId('ok').parentId).toBe('set_top_item');
    expect([byId('x').parentId, byId('y').parentId].filter((v) => v === null)).toHaveLength(1);
    const top = p.settings.filter((s) => s.parentId === null && s.status !== 'draft').map((s) => s.order);
    expect(new Set(top).size).toBe(top.length);
    expect(repairSettings(p)).toBe(0);
  });
});

describe('description area height', () => {
  const none = { minHeight: 0, maxHeight: NaN, lineHeight: NaN, padding: NaN, borders: NaN };
  it.each([
    ['short text takes the 140 px minimum', 40, none, 140, false],
    ['grows with its text', 300, none, 300, false],
    ['stops at 448 px and scrolls', 600, none, 448, true],
    ['no scroll bar within one pixel of the maximum', 449, none, 448, false],
    ['two tall lines raise the minimum', 40, { ...none, minHeight: 20, lineHeight: 60, padding: 16, borders: 2 }, 138, false],
    ['the style maximum applies', 600, { ...none, maxHeight: 200 }, 200, true],
  ])('%s', (_, content, style, height, scroll) => {
    expect(growHeight(content, style)).toEqual({ height, scroll });
  });
});

describe('drawing only the rows near the visible part of a long list', () => {
  it.each([
    ['a short list at the top is drawn whole', 10, 0, 0, 800, { first: 0, last: 10 }],
    ['the top of a long list: visible rows plus the buffer', 2000, 0, 0, 440, { first: 0, last: 22 }],
    ['scrolled into the middle', 2000, 0, 44 * 100, 440, { first: 88, last: 122 }],
    ['a list far below the visible part draws nothing', 2000, 9000, 0, 440, { first: 0, last: 0 }],
    ['scrolled past the end', 50, 0, 44 * 200, 440, { first: 50, last: 50 }],
  ])('%s', (_, count, listTop, scrollTop, viewport, want) => {
    expect(rowWindow(count, listTop, scrollTop, viewport)).toEqual(want);
  });
});
