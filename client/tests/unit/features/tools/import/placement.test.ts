import { describe, expect, it } from 'vitest';
import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';
import { reconcileImportOverlays, sortedChapters } from '../../../../../src/features/manuscript/body';
import { placeIntoProject, placementNote, projectFromChapters } from '../../../../../src/features/tools/import/placement';

function book(titles: [string, string?][]): Project {
  const p = createProject('作品');
  p.outlines = titles.map(([title, volumeId], i) => ({
    id: `c${i + 1}`, title, content: '旧文', summary: '', order: i + 1, parentId: null, columnId: 'col_outline',
    novelOnly: true, volumeId: volumeId ?? 'vol_body',
  }));
  return p;
}
const read = (p: Project) => sortedChapters(p).map((c) => [c.title, c.order, c.importOverlay === true ? 'overlay' : '', c.volumeId]);

describe('writing imported chapters', () => {
  it('makes laid-out chapter records for a new project', () => {
    const p = projectFromChapters('新书', [{ title: ' 第1章 起 ', content: '\n  第一段\n续行\n\n\u3000第二段  \n\n\n' }, { title: '', content: '字'.repeat(300) }]);
    expect(p.name).toBe('新书');
    expect(p.outlines.map((c) => [c.title, c.order, c.volumeId, c.source, c.novelOnly, c.parentId, c.columnId])).toEqual([
      ['第1章 起', 1, 'vol_body', 'smart_import', true, null, 'col_outline'],
      ['第 2 章', 2, 'vol_body', 'smart_import', true, null, 'col_outline'],
    ]);
    expect(p.outlines[0].content).toBe('　　第一段\n续行\n　　第二段');
    expect(p.outlines[1].summary).toBe(`　　${'字'.repeat(198)}`);
  });

  it('places numbered chapters after the chapter of their number, repeated numbers in import order', () => {
    const p = book([['第4章 甲'], ['第5章 乙', 'vol_derivative'], ['第6章 丙']]);
    const r = placeIntoProject(p, [
      { title: '第5章 新一', content: '一' }, { title: '番外', content: '外' }, { title: '第五章 新二', content: '二' }, { title: '第9章', content: '九' },
    ]);
    expect(read(p)).toEqual([
      ['第4章 甲', 1, '', 'vol_body'],
      ['第5章 乙', 2, '', 'vol_derivative'],
      ['第5章 新一', 3, 'overlay', 'vol_derivative'],
      ['第五章 新二', 4, 'overlay', 'vol_derivative'],
      ['第6章 丙', 5, '', 'vol_body'],
      ['番外', 6, '', 'vol_body'],
      ['第9章', 7, '', 'vol_body'],
    ]);
    const overlay = p.outlines.find((c) => c.title === '第5章 新一')!;
    expect([overlay.importOverlayBindNum, overlay.importOverlayAnchorId]).toEqual([5, 'c2']);
    expect(placementNote(r)).toBe('（2 章置于对应章号下方，2 章续写于末尾）');
    expect(r.written.map((c) => c.title)).toEqual(['第5章 新一', '第五章 新二', '番外', '第9章']);
  });

  it('uses the file-name number before the title', () => {
    const p = book([['第1章'], ['第2章']]);
    placeIntoProject(p, [{ title: '无题', content: 'x', order: 1 }]);
    expect(read(p).map((r) => r[0])).toEqual(['第1章', '无题', '第2章']);
  });

  it('appends unnumbered text in the last chapter\'s volume', () => {
    const p = book([['第1章', 'vol_body'], ['外传', 'vol_derivative']]);
    const r = placeIntoProject(p, [{ title: '楔子', content: 'a' }, { title: '第3章', content: 'b' }]);
    expect(read(p).slice(2)).toEqual([['楔子', 3, '', 'vol_derivative'], ['第3章', 4, '', 'vol_derivative']]);
    expect(placementNote(r)).toBe('（续写于作品末尾）');
    const empty = createProject('空');
    placeIntoProject(empty, [{ title: '第1章', content: 'x' }]);
    expect(read(empty)).toEqual([['第1章', 1, '', 'vol_body']]);
  });

  it('flattens overlays kept in the nested form before placing', () => {
    const p = book([['第1章'], ['第2章']]);
    const nested: OutlineItem = { id: 'old', title: '旧导入', content: '', order: 9, parentId: 'c1', novelOnly: true, importOverlay: true, volumeId: 'vol_body' };
    p.outlines.push(nested);
    placeIntoProject(p, [{ title: '尾声', content: 'x' }]);
    expect(read(p).map((r) => r[0])).toEqual(['第1章', '旧导入', '第2章', '尾声']);
    expect(nested).toMatchObject({ parentId: null, importOverlayBindNum: 1, importOverlayAnchorId: 'c1', importOverlay: true });
  });

  it('turns an overlay into an ordinary chapter once its anchor is renumbered', () => {
    const p = book([['第5章'], ['第6章']]);
    placeIntoProject(p, [{ title: '第5章 补', content: 'x' }]);
    p.outlines.find((c) => c.id === 'c1')!.title = '第7章';
    expect(reconcileImportOverlays(p)).toBe(true);
    expect(p.outlines.some((c) => c.importOverlay)).toBe(false);
  });
});
