import { describe, expect, it } from 'vitest';
import { sortedChapters } from '../../../../../src/features/manuscript/body/book';
import { deleteChapter, deleteChapters, mergeChapters, mergeConfirmText, pasteChapters } from '../../../../../src/features/manuscript/body/chapter-ops';
import { blankAreaTargetVolume, buildChapterList } from '../../../../../src/features/manuscript/body/chapter-list';
import { BatchSelection } from '../../../../../src/features/manuscript/body/batch-selection';
import { createVolume, deleteVolume, volumeFromPromptAnswer } from '../../../../../src/features/manuscript/body/volumes';
import { chapter, projectWith } from './fixtures';

describe('delete', () => {
  it('deleting the open last chapter opens the new last one', () => {
    const [a, b, c] = [chapter('第1章'), chapter('第2章'), chapter('第3章')];
    const p = projectWith([a, b, c]);
    const result = deleteChapter(p, c.id, c.id);
    expect(result).toMatchObject({ insertIndex: 2, focusChapterIdBefore: c.id, focusChapterIdAfter: b.id });
    expect(deleteChapter(p, a.id, b.id)?.focusChapterIdAfter).toBe(b.id);
  });

  it('deleting several opens the first chapter when the open one went', () => {
    const [a, b, c] = [chapter('第1章'), chapter('第2章'), chapter('第3章')];
    const p = projectWith([a, b, c]);
    expect(deleteChapters(p, [a.id, b.id], b.id)).toEqual({ removedIds: [a.id, b.id], openChapterId: c.id });
  });
});

describe('merge', () => {
  it.each([
    [['甲', '乙'], '甲\n乙'],
    [['甲\n', '乙'], '甲\n乙'],
    [['', '乙', '', '丙'], '乙\n丙'],
  ])('%j → %j', (texts, merged) => {
    const chapters = texts.map((t, i) => chapter(`第${i + 1}章`, t, { novelMarkers: [{ start: 0, end: 1, colorKey: 'pink' }] }));
    const p = projectWith(chapters);
    const result = mergeChapters(p, chapters.map((c) => c.id).reverse());
    expect(result.ok && result.target.id).toBe(chapters[0].id);
    expect(sortedChapters(p).map((c) => c.content)).toEqual([merged]);
    expect(chapters[0].novelMarkers).toHaveLength(1);
  });

  it('refuses fewer than two and words the confirmation', () => {
    const chapters = ['第1章 a', '第2章 b', '第3章 c', '第4章 d'].map((t) => chapter(t, 'x'));
    const p = projectWith(chapters);
    expect(mergeChapters(p, [chapters[0].id, 'gone'])).toEqual({ ok: false, message: '请至少选择 2 章进行合并' });
    expect(mergeConfirmText(chapters)).toBe(
      '将 4 章合并到「第1章 a」？\n（第1章 a、第2章 b、第3章 c…）\n其余章节将被删除，正文按顺序拼接。',
    );
  });
});

describe('clipboard and volumes', () => {
  it('pasting copied chapters moves them without duplicates; a cut empties the clipboard', () => {
    const a = chapter('第1章');
    const p = projectWith([a, chapter('第2章')]);
    const copied = pasteChapters(p, { ids: [a.id], mode: 'copy' }, 'vol_derivative');
    expect(a.volumeId).toBe('vol_derivative');
    expect(p.outlines).toHaveLength(2);
    expect(copied.clipboard).not.toBeNull();
    expect(pasteChapters(p, { ids: [a.id], mode: 'cut' }, null)).toMatchObject({ moved: 1, clipboard: null });
    expect(a.volumeId).toBe('vol_body');
  });

  it('a new volume after another shifts the later ones', () => {
    const p = projectWith([]);
    const v = createVolume(p, '  第二卷 ', 'vol_body');
    expect(v).toMatchObject({ title: '第二卷', order: 2 });
    expect(p.volumes.find((x) => x.id === 'vol_derivative')?.order).toBe(3);
    expect(createVolume(p, '   ')).toBeNull();
    expect(createVolume(p, '尾卷')?.order).toBe(4);
    expect(volumeFromPromptAnswer(p.volumes, '9')).toBeNull();
  });

  it('chapters stay listed after the fallback volume itself is deleted', () => {
    const a = chapter('第1章', '正文');
    const p = projectWith([a, chapter('第2章')]);
    deleteVolume(p, 'vol_body');
    const model = buildChapterList(p, { openChapterId: a.id });
    const unassigned = model.groups.find((g) => g.volume === null);
    expect(unassigned?.title).toBe('未分卷');
    expect(unassigned?.rows.map((r) => [r.label, r.badge, r.open])).toEqual([
      ['第1章', '已有正文', true],
      ['第2章', '待创作', false],
    ]);
  });

  it('hides rows lacking the find term in title and text', () => {
    const p = projectWith([chapter('第1章 Alpha'), chapter('第2章', '有ALPHA'), chapter('第3章', '无')]);
    const rows = buildChapterList(p, { filterTerm: 'alpha' }).groups.flatMap((g) => g.rows);
    expect(rows.map((r) => r.position)).toEqual([0, 1]);
  });

  it('keeps the open chapter listed and its volume counted when the find term is gone from it', () => {
    const open = chapter('第1章', '全部替换之后');
    const p = projectWith([open, chapter('第2章', '无'), chapter('第3章', '有雪')]);
    const [body] = buildChapterList(p, { openChapterId: open.id, filterTerm: '雪' }).groups;
    expect(body.rows.map((r) => [r.label, r.open])).toEqual([['第1章', true], ['第3章', false]]);
    expect(body.countText).toBe('3章');
  });
});

describe('batch selection', () => {
  it('toggles, sweeps and ends on an empty selection; menus act on the selection only when the row is in it', () => {
    const s = new BatchSelection();
    s.enter('b');
    s.sweep(['c', 'a']);
    expect(s.menuTargets('c', [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }])).toEqual(['a', 'b', 'c']);
    expect(s.menuTargets('d', [])).toEqual(['d']);
    expect(s.toolbarText).toBe('已选 3 章');
    for (const id of ['a', 'b', 'c']) s.toggle(id);
    expect(s.active).toBe(false);
  });
});

describe('blank-area menu target', () => {
  const boxes = [
    { volumeId: 'v1', collapsed: false, headerTop: 0, headerBottom: 20, areaTop: 20, areaBottom: 100 },
    { volumeId: 'v2', collapsed: true, headerTop: 100, headerBottom: 120, areaTop: 120, areaBottom: 120 },
    { volumeId: 'v3', collapsed: false, headerTop: 120, headerBottom: 140, areaTop: 140, areaBottom: 200 },
  ];
  it.each([[50, 'v1'], [150, 'v3'], [110, 'v1'], [300, 'v3'], [-5, 'v1']])('y=%d → %s', (y, id) => {
    expect(blankAreaTargetVolume(boxes, y)).toBe(id);
  });
});
