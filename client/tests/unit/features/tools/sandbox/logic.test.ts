import { describe, expect, it } from 'vitest';
import { createProject, type Project } from '../../../../../src/core/model';
import { headOf } from '../../../../../src/features/tools/sandbox/ai';
import {
  characterViews, landmarks, mentionsLandmark, outlineColumns, projectStats, topSettings,
} from '../../../../../src/features/tools/sandbox/contents';
import { dropPoint, gridStep, placeAt, sizeTo, topZ } from '../../../../../src/features/tools/sandbox/geometry';
import { PRESETS } from '../../../../../src/features/tools/sandbox/kinds';
import {
  bringToFront, defaultRecord, deleteTemplate, findTemplate, loadTemplate, parseRecord, saveTemplate,
} from '../../../../../src/features/tools/sandbox/state';

describe('board geometry', () => {
  it.each([
    // board width, drop x, y, snap → corner
    ['the grid of a 1200-pixel board', 1200, 130, 250, true, { x: 100, y: 200 }],
    ['no snapping: only kept on the board', 1200, 130, 250, false, { x: 110, y: 230 }],
    ['a drop near the corner stays at 0', 1200, 5, 12, true, { x: 0, y: 0 }],
    ['a board of width zero does not snap', 0, 130, 250, true, { x: 110, y: 230 }],
    ['a board of unknown width does not snap', Number.NaN, 130, 250, true, { x: 110, y: 230 }],
  ])('%s', (_, width, x, y, snap, corner) => {
    expect(dropPoint(x, y, gridStep(width), snap)).toEqual(corner);
  });

  it('never gives NaN or Infinity positions and sizes, whatever the step and input', () => {
    for (const step of [gridStep(0), gridStep(-10), gridStep(Number.POSITIVE_INFINITY), gridStep(600)]) {
      for (const v of [Number.NaN, Number.POSITIVE_INFINITY, -5, 47]) {
        const values = [...Object.values(placeAt(v, v, step, true)), ...Object.values(sizeTo(v, v, step, true))];
        expect(values.every(Number.isFinite), `step ${step}, value ${v}`).toBe(true);
      }
    }
  });

  it.each([
    ['snapped to the step', 1200, 330, 260, true, { w: 300, h: 300 }],
    ['the minimum wins over the grid', 1200, 120, 40, true, { w: 160, h: 100 }],
    ['the minimum without snapping', 1200, 50, 20, false, { w: 160, h: 100 }],
    ['free sizes without snapping', 1200, 333, 222, false, { w: 333, h: 222 }],
  ])('sizes: %s', (_, width, w, h, snap, size) => {
    expect(sizeTo(w, h, gridStep(width), snap)).toEqual(size);
  });

  it('stacks each new card one above the highest z, starting from 1', () => {
    expect(topZ([])).toBe(1);
    expect(topZ([{ zIndex: 4 }, { zIndex: 9 }, { zIndex: Number.NaN }])).toBe(9);
  });
});

describe('the board record and templates', () => {
  it('reads stored fields over the defaults one by one, and unreadable values as defaults', () => {
    expect(parseRecord(undefined)).toEqual(defaultRecord());
    expect(parseRecord('nonsense')).toEqual(defaultRecord());
    const rec = parseRecord({
      activeLayoutId: 'preset-map',
      canvasState: { cards: [{ id: 'sb_1', moduleType: 'future-kind', x: 'a', y: 5, w: 200, h: 150, zIndex: 3 }, 'junk'], gridSnap: false },
    });
    expect(rec.customLayouts).toEqual([]);
    expect(rec.activeLayoutId).toBe('preset-map');
    expect(rec.canvasState.gridSnap).toBe(false);
    expect(rec.canvasState.showGrid).toBe(true);
    // a card of a kind this version does not know is kept in the record (the board skips it)
    expect(rec.canvasState.cards).toEqual([
      { id: 'sb_1', moduleType: 'future-kind', x: 0, y: 5, w: 200, h: 150, zIndex: 3, props: {}, minimized: false, maximized: false },
    ]);
  });

  it('loads a preset as fresh copies and leaves custom templates alone', () => {
    const rec = defaultRecord();
    rec.canvasState.cards = [{ id: 'old', moduleType: 'text-editor', x: 0, y: 0, w: 200, h: 200, zIndex: 7, props: {}, minimized: true, maximized: false }];
    const mine = saveTemplate(rec, '我的布局', new Date('2026-01-02T03:04:05.678Z'));
    loadTemplate(rec, findTemplate(rec, 'preset-overview')!);
    const cards = rec.canvasState.cards;
    expect(cards.map((c) => [c.moduleType, c.x, c.y, c.w, c.h, c.zIndex])).toEqual([
      ['project-data', 24, 24, 280, 200, 1], ['outline-board', 320, 24, 260, 200, 2],
      ['map-canvas', 24, 240, 280, 220, 3], ['character-graph', 320, 240, 260, 220, 4],
    ]);
    expect(cards.every((c) => /^sb_[0-9a-z]+_[0-9a-z]{6}$/.test(c.id) && !c.minimized && !c.maximized)).toBe(true);
    expect(new Set(cards.map((c) => c.id)).size).toBe(4);
    expect(rec.activeLayoutId).toBe('preset-overview');
    expect(rec.customLayouts).toEqual([mine]);
    // a loaded copy is the board's own: moving it leaves the preset as it was
    cards[0].x = 999;
    expect(PRESETS.find((p) => p.id === 'preset-overview')!.cards[0].x).toBe(24);
  });

  it('saves the board without ids or window states, makes it active; deleting clears it', () => {
    const rec = defaultRecord();
    rec.canvasState.cards = [{ id: 'sb_a', moduleType: 'ai-extract', x: 10, y: 20, w: 300, h: 280, zIndex: 2, props: { k: 1 }, minimized: false, maximized: true }];
    const t = saveTemplate(rec, '夜读', new Date('2026-01-02T03:04:05.678Z'));
    expect(t).toMatchObject({ name: '夜读', createdAt: '2026-01-02T03:04:05.678Z' });
    expect(t.cards).toEqual([{ moduleType: 'ai-extract', x: 10, y: 20, w: 300, h: 280, zIndex: 2, props: { k: 1 } }]);
    expect(rec.activeLayoutId).toBe(t.id);
    expect(deleteTemplate(rec, 'preset-writing')).toBe(false);
    expect(deleteTemplate(rec, t.id)).toBe(true);
    expect(rec.customLayouts).toEqual([]);
    expect(rec.activeLayoutId).toBeNull();
    // the saved template survives a round trip through storage
    const again = defaultRecord();
    const kept = saveTemplate(again, '留存');
    expect(parseRecord(JSON.parse(JSON.stringify(again)))).toEqual(again);
    expect(kept.id).toMatch(/^tpl_/);
  });

  it('brings a pressed card to the front with the next z', () => {
    const rec = defaultRecord();
    const card = (id: string, zIndex: number) => ({ id, moduleType: 'text-editor', x: 0, y: 0, w: 200, h: 200, zIndex, props: {}, minimized: false, maximized: false });
    rec.canvasState.cards = [card('a', 1), card('b', 5)];
    bringToFront(rec, rec.canvasState.cards[0]);
    expect(rec.canvasState.cards.map((c) => c.zIndex)).toEqual([6, 5]);
  });
});

function book(): Project {
  const p = createProject('青山记');
  p.columns = [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '' }, { id: 'col_empty', title: '空列' }];
  p.outlines = [
    { id: 'ch1', title: '第一章', content: '正文', columnId: 'col_outline', novelOnly: true },
    { id: 'o1', title: '开端', columnId: 'col_outline', novelOnly: false },
    { id: 'o2', title: '', columnId: 'col_detail', novelOnly: false },
    { id: 'old', title: '旧条目', columnId: 'col_outline' },
    ...Array.from({ length: 8 }, (_, i) => ({ id: `m${i}`, title: `细${i}`, columnId: 'col_detail', novelOnly: false })),
  ];
  p.settings = [
    { id: 's1', title: '青山门', content: '', parentId: null, order: 1, emoji: '🏔' },
    { id: 's2', title: '', content: '', parentId: null, order: 2, emoji: '' },
    { id: 's3', title: '剑阁', content: '', parentId: 's1', order: 3, emoji: '🗡' },
    { id: 's4', title: '待审设定', content: '', parentId: null, order: 4, emoji: '📜', status: 'draft' },
  ];
  p.locations = [
    { id: 'l1', name: '青山', mapId: 'm1' },
    { id: 'l2', name: '药谷', mapId: 'm1', status: 'draft' },
    { id: 'l3', name: '', mapId: 'm1' },
  ];
  p.characters = [
    { id: 'c1', name: '林渊', affiliation: '青山门', abilities: '剑诀', description: '' },
    { id: 'c2', name: '苏晚', affiliation: '药谷', description: '常去青山采药' },
    { id: 'c3', name: 'Ann', description: 'From the QINGSHAN pass' },
  ];
  p.relations = [{ id: 'r1', sourceId: 'c1', targetId: 'c2', label: '同伴' }];
  return p;
}

describe('what the overview cards show', () => {
  it('outline cards and their count leave the chapters out', () => {
    const p = book();
    expect(outlineColumns(p)).toEqual([
      { title: '大纲列表', items: ['开端', '旧条目'] },
      { title: '列', items: ['未命名', '细0', '细1', '细2', '细3', '细4'] },
      { title: '空列', items: [] },
    ]);
    expect(projectStats(p)).toEqual({ name: '青山记', outlines: 11, settings: 4, locations: 3, characters: 3, relations: 1 });
    expect(projectStats(null).name).toBe('未命名');
  });

  it('the settings card shows top-level settings that are not drafts', () => {
    expect(topSettings(book())).toEqual(['🏔 青山门', '📄 未命名']);
  });

  it('the landmark card lists confirmed landmarks only', () => {
    expect(landmarks(book()).map((l) => l.name)).toEqual(['青山', '']);
  });

  it.each([
    ['a name found in affiliation or description', '青山', ['林渊', '苏晚']],
    ['letter case is ignored', 'qingshan', ['Ann']],
    ['an empty name highlights nobody', '', []],
    ['a blank name highlights nobody', '  ', []],
    ['no landmark chosen', null, []],
  ])('highlighting: %s', (_, name, lit) => {
    expect(characterViews(book()).filter((c) => mentionsLandmark(c, name)).map((c) => c.name)).toEqual(lit);
  });
});

describe('the text sent by the AI cards', () => {
  it('is cut at 4000 code units without splitting a character', () => {
    expect(headOf('短文')).toBe('短文');
    expect(headOf('字'.repeat(4001))).toHaveLength(4000);
    expect(headOf(`${'字'.repeat(3999)}😀尾`)).toBe('字'.repeat(3999));
  });
});
