import { describe, expect, it } from 'vitest';
import { createProject, isChapterEntry, type OutlineItem, type Project } from '../../../../../src/core/model';
import {
  buildBoard, createCard, deleteColumn, moveCard, moveColumn, newItemTitle, removeCardFromBoard, renameColumn, repairBoard,
  setColumnWidths, shownColumnWidth, storedColumnWidth, type CardNode,
} from '../../../../../src/features/bible/outline/board';

const card = (id: string, order: number, columnId = 'col_outline', parentId: string | null = null, extra: Partial<OutlineItem> = {}): OutlineItem =>
  ({ id, title: id, summary: '', content: '', order, parentId, columnId, novelOnly: false, volumeId: null, ...extra });

const chapter = (id: string, order: number, extra: Partial<OutlineItem> = {}): OutlineItem =>
  ({ id, title: id, summary: '', content: `正文${id}`, order, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body', ...extra });

function project(...outlines: OutlineItem[]): Project {
  const p = createProject('测试');
  p.outlines = outlines;
  return p;
}

/** Each column as an indented outline: "a", " b" (child of a)… */
function drawn(p: Project): Record<string, string[]> {
  const out: Record<string, string[]> = {};
  const walk = (n: CardNode, lines: string[]) => {
    lines.push(' '.repeat(n.depth) + n.card.id);
    n.children.forEach((c) => walk(c, lines));
  };
  for (const col of buildBoard(p)) {
    out[col.column.id] = [];
    col.roots.forEach((n) => walk(n, out[col.column.id]));
  }
  return out;
}

const byId = (p: Project, id: string) => p.outlines.find((e) => e.id === id)!;

describe('columns', () => {
  it('a new project has the two default columns at 320 px and no cards', () => {
    const p = createProject('新书');
    expect(buildBoard(p).map((c) => [c.column.title, shownColumnWidth(c.column), c.roots.length]))
      .toEqual([['大纲列表', 320, 0], ['细纲列表', 320, 0]]);
  });

  it.each([
    ['大纲列表', '新大纲'], ['细纲列表', '新细纲'], ['人物表', '新人物'], ['列表', '新内容'], ['  列', '新内容'], ['伏笔', '新伏笔'],
  ])('a new card in "%s" is titled "%s"', (column, title) => {
    expect(newItemTitle(column)).toBe(title);
  });

  it.each([
    [undefined, 320], ['', 320], [50, 200], [Number.NaN, 200], ['480', 200], [480.4, 480.4],
  ])('a stored width %s is shown as %s', (widthPx, shown) => {
    expect(shownColumnWidth({ widthPx: widthPx as number | string | undefined })).toBe(shown);
  });

  it('stores resized widths as whole pixels of at least 200 and drops the legacy margin', () => {
    const p = createProject('书');
    p.columns[0].marginLeftPx = 30;
    setColumnWidths(p, new Map([['col_outline', 120.2], ['col_detail', 333.6]]));
    expect(p.columns).toEqual([{ id: 'col_outline', title: '大纲列表', widthPx: 200 }, { id: 'col_detail', title: '细纲列表', widthPx: 334 }]);
    expect(storedColumnWidth(Number.NaN)).toBe(200);
  });

  it('renames with trimmed non-empty text of at most 80 characters', () => {
    const p = createProject('书');
    expect(renameColumn(p, 'col_outline', '   ')).toBe(false);
    expect(renameColumn(p, 'col_outline', ` ${'长'.repeat(90)} `)).toBe(true);
    expect(p.columns[0].title).toBe('长'.repeat(80));
  });

  it('moves a column before or after another', () => {
    const p = createProject('书');
    p.columns.push({ id: 'c3', title: '三' });
    expect(moveColumn(p, 'col_outline', 'c3', true)).toBe(true);
    expect(p.columns.map((c) => c.id)).toEqual(['col_detail', 'c3', 'col_outline']);
    expect(moveColumn(p, 'col_outline', 'col_detail', false)).toBe(true);
    expect(p.columns.map((c) => c.id)).toEqual(['col_outline', 'col_detail', 'c3']);
    expect(moveColumn(p, 'col_outline', 'col_detail', false)).toBe(false);
  });
});

describe('cards', () => {
  it('creates a top-level card after the column\'s highest top-level order, leaving chapters alone', () => {
    const p = project(card('a', 4), card('a1', 9, 'col_outline', 'a'), card('x', 7, 'col_detail'), chapter('ch', 30));
    const made = createCard(p, 'col_outline')!;
    expect(made).toMatchObject({ title: '新大纲', summary: '', content: '', order: 5, parentId: null, columnId: 'col_outline', novelOnly: false });
    expect(createCard(p, 'col_detail')!.order).toBe(8);
    expect(createCard(p, 'nope')).toBeNull();
  });

  it('takes a card off the board with its children and keeps every record', () => {
    const legacy = card('L', 1, 'col_outline', null, { novelOnly: undefined });
    const p = project(legacy, card('k', 1, 'col_outline', 'L'), card('b', 2));
    removeCardFromBoard(p, 'L');
    expect(drawn(p).col_outline).toEqual(['b']);
    expect(p.outlines).toHaveLength(3);
    expect(legacy).toMatchObject({ columnId: '', parentId: null });
    expect(isChapterEntry(legacy)).toBe(true);
  });
});

describe('moving cards', () => {
  it('drops before a card: shifts its later siblings, then renumbers the group — never a chapter', () => {
    const ch = chapter('ch', 2);
    const p = project(card('a', 1), card('b', 2), card('c', 3), ch, card('d', 1, 'col_detail'));
    expect(moveCard(p, 'd', { kind: 'before', targetId: 'b' })).toBe(true);
    expect(drawn(p).col_outline).toEqual(['a', 'd', 'b', 'c']);
    expect(['a', 'd', 'b', 'c'].map((id) => byId(p, id).order)).toEqual([1, 2, 3, 4]);
    expect(ch).toEqual(chapter('ch', 2));
  });

  it('keeps a legacy chapter-card\'s book order while it moves on the board', () => {
    const legacy = card('L', 5, 'col_outline', null, { novelOnly: undefined });
    const p = project(card('a', 1), card('b', 2), legacy);
    moveCard(p, 'L', { kind: 'before', targetId: 'a' });
    expect(drawn(p).col_outline).toEqual(['L', 'a', 'b']);
    expect(legacy.order).toBe(5);
    expect(legacy.boardOrder).toBe(1);
  });

  it('drops as the last child and carries the whole subtree into the target\'s column', () => {
    const p = project(card('a', 1), card('a1', 1, 'col_outline', 'a'), card('a2', 2, 'col_outline', 'a'),
      card('t', 1, 'col_detail'), card('t1', 1, 'col_detail', 't'));
    expect(moveCard(p, 'a', { kind: 'child', targetId: 't' })).toBe(true);
    expect(drawn(p)).toEqual({ col_outline: [], col_detail: ['t', ' t1', ' a', '  a1', '  a2'] });
    expect(['a', 'a1', 'a2'].map((id) => byId(p, id).columnId)).toEqual(['col_detail', 'col_detail', 'col_detail']);
    expect(byId(p, 'a')).toMatchObject({ parentId: 't', order: 2 });
  });

  it.each([
    ['itself, before', { kind: 'before', targetId: 'a' }],
    ['itself, as child', { kind: 'child', targetId: 'a' }],
    ['its child', { kind: 'child', targetId: 'a1' }],
    ['its grandchild', { kind: 'before', targetId: 'a11' }],
    ['a missing card', { kind: 'child', targetId: 'gone' }],
  ] as const)('refuses a drop on %s', (_what, target) => {
    const p = project(card('a', 1), card('a1', 1, 'col_outline', 'a'), card('a11', 1, 'col_outline', 'a1'));
    const before = JSON.stringify(p.outlines);
    expect(moveCard(p, 'a', target)).toBe(false);
    expect(JSON.stringify(p.outlines)).toBe(before);
  });

  it('moving a top-level card to another column renumbers the new column only', () => {
    const p = project(card('a', 1), card('b', 2), card('c', 3), card('x', 4, 'col_detail'), card('y', 9, 'col_detail'));
    moveCard(p, 'b', { kind: 'column', columnId: 'col_detail' });
    expect(drawn(p)).toEqual({ col_outline: ['a', 'c'], col_detail: ['x', 'y', 'b'] });
    expect(['a', 'c', 'x', 'y', 'b'].map((id) => byId(p, id).order)).toEqual([1, 3, 1, 2, 3]);
  });

  it('moving a child out renumbers the group it left', () => {
    const p = project(card('a', 1), card('a1', 1, 'col_outline', 'a'), card('a2', 2, 'col_outline', 'a'), card('a3', 3, 'col_outline', 'a'));
    moveCard(p, 'a1', { kind: 'column', columnId: 'col_detail' });
    expect(['a2', 'a3'].map((id) => byId(p, id).order)).toEqual([1, 2]);
    expect(byId(p, 'a1')).toMatchObject({ parentId: null, columnId: 'col_detail', order: 1 });
  });
});

describe('deleting a column', () => {
  it('deletes exactly the cards shown in it and keeps chapters', () => {
    const p = project(
      card('a', 1), card('a1', 1, 'col_detail', 'a'), // drawn under a, whatever its own column
      card('b', 1, 'col_detail'), card('b1', 1, 'col_outline', 'b'), // drawn under b in the other column
      card('ai', 2, 'col_outline', null, { source: 'ai_extract', novelOnly: undefined }),
      card('L', 3, 'col_outline', null, { novelOnly: undefined }),
      chapter('ch', 1),
    );
    expect(deleteColumn(p, 'col_outline')).toEqual({ ok: true, removed: 3, detached: 1 });
    expect(p.outlines.map((e) => e.id)).toEqual(['b', 'b1', 'L', 'ch']);
    expect(byId(p, 'L')).toMatchObject({ columnId: '', parentId: null, order: 3 });
    expect(byId(p, 'ch')).toEqual(chapter('ch', 1));
    expect(drawn(p)).toEqual({ col_detail: ['b', ' b1'] });
  });

  it('refuses to delete the last column', () => {
    const p = project(card('a', 1));
    p.columns.splice(1);
    expect(deleteColumn(p, 'col_outline')).toEqual({ ok: false, reason: 'last' });
    expect(p.outlines).toHaveLength(1);
  });
});

describe('damaged boards', () => {
  const damaged = () => project(
    card('loopA', 1, 'col_outline', 'loopB'), card('loopB', 2, 'col_outline', 'loopA'),
    card('self', 3, 'col_outline', 'self'),
    card('orphan', 4, 'col_detail', 'deleted'),
    card('lost', 5, 'col_gone'), card('lost1', 1, 'col_gone', 'lost'),
    card('off', 6, ''), card('off1', 1, 'col_outline', 'off'),
  );

  it('draws every card of a cycle, a missing parent or a missing column, and hides what was taken off', () => {
    const board = drawn(damaged());
    expect(board.col_outline.map((s) => s.trim()).sort()).toEqual(['loopA', 'loopB', 'lost', 'lost1', 'self'].sort());
    expect(board.col_detail).toEqual(['orphan']);
  });

  it('repairs cycles, missing parents and missing columns once, keeping what was taken off', () => {
    const p = damaged();
    expect(repairBoard(p)).toBe(true);
    expect(repairBoard(p)).toBe(false);
    const roots = p.outlines.filter((e) => e.parentId === null).map((e) => e.id);
    expect(roots).toContain('self');
    expect(roots).toContain('orphan');
    expect(roots.filter((id) => id.startsWith('loop'))).toHaveLength(1);
    expect(byId(p, 'lost')).toMatchObject({ columnId: 'col_outline', order: 4 }); // after self (3), the highest top-level order there
    expect(byId(p, 'off1').parentId).toBe('off');
    expect(drawn(p).col_outline).toContain(' lost1');
  });

  it('gives a board without columns the default ones', () => {
    const p = project(card('a', 1));
    p.columns = [];
    repairBoard(p);
    expect(drawn(p)).toEqual({ col_outline: ['a'], col_detail: [] });
  });
});
