// The workbench's chapter selection: groups of five, single chapters, positions and their texts.
import { describe, expect, it } from 'vitest';
import {
  bodyGroups, createScopeState, positionsRangeText, scopeFromState, selectBodyChapter, selectBodyGroup,
  selectBodyPositions, selectedChapterIds, selectionRangeLabel, unselectBodyChapter,
} from '../../../../../src/features/assistant/knowledge';
import { bookProject, chapter, chapters } from './fixture';

function project() {
  const p = bookProject();
  p.outlines = [...chapters(12), chapter('ov', 99, '第3章 导入', '', { importOverlay: true })];
  return p;
}

describe('body selection', () => {
  it('cuts the chapter list into groups of five, leaving import overlays out', () => {
    expect(bodyGroups(project()).map((g) => [g.id, g.label, g.chapterIds.length])).toEqual([
      ['body_g0', '1~5章', 5], ['body_g1', '6~10章', 5], ['body_g2', '11~12章', 2],
    ]);
  });

  it('promotes a full group and splits it again when one chapter leaves', () => {
    const p = project();
    const s = createScopeState();
    for (const id of ['ch1', 'ch2', 'ch3', 'ch4']) selectBodyChapter(s, p, id);
    expect([...s.bodyGroups]).toEqual([]);
    selectBodyChapter(s, p, 'ch5');
    expect([...s.bodyGroups]).toEqual(['body_g0']);
    expect([...s.bodyChapters]).toEqual([]);
    unselectBodyChapter(s, p, 'ch2');
    expect([...s.bodyGroups]).toEqual([]);
    expect(selectedChapterIds(s, p)).toEqual(['ch1', 'ch3', 'ch4', 'ch5']);
    selectBodyGroup(s, p, 'body_g2');
    expect(scopeFromState(s, p)).toMatchObject({
      bodyChapterIds: ['ch1', 'ch3', 'ch4', 'ch5', 'ch11', 'ch12'],
      scopes: { settings: true, characters: true, relations: true, outlineMain: true, outlineDetail: true },
      includeDraftSettings: false,
    });
    expect(selectionRangeLabel(s, p)).toBe('11~12章、1，3~5');
  });

  it('selects by positions and writes ranges', () => {
    const p = project();
    const s = createScopeState();
    selectBodyPositions(s, p, [1, 2, 3, 4, 5, 7, 9, 10, 40]);
    expect([...s.bodyGroups]).toEqual(['body_g0']);
    expect([...s.bodyChapters].sort()).toEqual(['ch10', 'ch7', 'ch9']);
    expect(positionsRangeText([9, 1, 2, 3, 5, 6, 11])).toBe('正文1~3，5，6，9，11');
    const one = createScopeState();
    expect(selectionRangeLabel(one, p)).toBe('所选正文');
    selectBodyChapter(one, p, 'ch4');
    expect(selectionRangeLabel(one, p)).toBe('4');
  });
});
