import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  checkProjectShape, createProject, defaultMap, escapeHtml, ensureSyncCode, isChapterEntry, isOutlineCardEntry,
  isValidSyncCode, newEntityId, newProjectId, newSyncCode, readProjectList, summariseChangelogText, type Project,
} from '../../../../src/core/model';

afterEach(() => vi.restoreAllMocks());

describe('identifiers', () => {
  it('have the documented formats', () => {
    expect(newEntityId()).toMatch(/^\d{13}-[0-9a-z]{6}$/);
    expect(newProjectId()).toMatch(/^proj_\d{13}_[0-9a-z]{6}$/);
    expect(newSyncCode()).toMatch(/^vsc_[0-9a-f]{24}$/);
  });

  it('keep six random characters even when the random fraction is short', () => {
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.5).mockReturnValue(0.123456789);
    expect(newEntityId()).toMatch(/^\d{13}-[0-9a-z]{6}$/);
  });

  it('builds a sync code from time and randomness without a UUID source', () => {
    vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(undefined as never);
    const code = newSyncCode();
    expect(code).toMatch(/^vsc_[0-9a-z]{14,}$/);
    expect(isValidSyncCode(code)).toBe(true);
  });

  it.each([
    ['vsc_0123456789abcdef01234567', true],
    ['  VSC_ABCDEF12  ', true],
    ['vsc_abc', false],
    ['vsc_' + 'a'.repeat(49), false],
    ['vsc_abc-defgh', false],
    ['', false],
    [42, false],
    [undefined, false],
  ])('isValidSyncCode(%j) is %s', (code, valid) => {
    expect(isValidSyncCode(code)).toBe(valid);
  });

  it('ensureSyncCode replaces only an invalid code', () => {
    const p = createProject('x');
    const code = p.syncCode;
    expect(ensureSyncCode(p)).toBe(false);
    expect(p.syncCode).toBe(code);
    p.syncCode = 'vsc_abc';
    expect(ensureSyncCode(p)).toBe(true);
    expect(isValidSyncCode(p.syncCode)).toBe(true);
  });
});

describe('createProject', () => {
  it('fills every default', () => {
    const p = createProject('我的小说');
    expect(p.name).toBe('我的小说');
    expect(p.id).toMatch(/^proj_/);
    expect(isValidSyncCode(p.syncCode)).toBe(true);
    expect(p.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(p.modifiedAt).toBe(p.createdAt);
    expect(p).toMatchObject({
      coverImage: '', coverTransform: null, outlines: [], locations: [], characters: [], relations: [],
      mapCoordOriginCenter: true,
    });
    expect(p.columns).toEqual([{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }]);
    expect(p.settings.map((s) => [s.id, s.title, s.order, s.emoji, s.parentId])).toEqual([
      ['set_top_item', '物品', 1, '📦', null],
      ['set_top_org', '组织', 2, '🏰', null],
      ['set_top_geo', '地理', 3, '🌍', null],
      ['set_top_power', '力量体系', 4, '⚡', null],
      ['set_top_combat', '战力体系', 5, '🗡️', null],
      ['set_top_equip', '装备体系', 6, '🛡️', null],
    ]);
    expect(p.maps).toHaveLength(1);
    expect(p.maps[0]).toMatchObject({
      label: '世界地图', url: 'assets/map-preset-default.webp', width: 2048, height: 1152, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0,
    });
    expect(p.currentMapId).toBe(p.maps[0].id);
    expect(p.skillTrees).toEqual([{
      id: p.currentSkillTreeId, label: '技能树', schemaVersion: 2, nodes: [], edges: [], viewScale: 1, viewOffsetX: 0, viewOffsetY: 0, layoutKind: null,
    }]);
    expect(p.volumes).toEqual([
      { id: 'vol_body', title: '正文部分', order: 1, collapsed: false },
      { id: 'vol_derivative', title: '正文衍生', order: 2, collapsed: false },
    ]);
    expect(p).not.toHaveProperty('xiaoqi');
    expect(p).not.toHaveProperty('skillTree');
  });

  it('gives fresh records every time', () => {
    const a = createProject('a');
    const b = createProject('b');
    a.settings[0].title = 'changed';
    expect(b.settings[0].title).toBe('物品');
    expect(defaultMap('别处').label).toBe('别处');
  });
});

describe('entry kinds', () => {
  it.each([
    [{}, true, true],
    [{ novelOnly: true }, true, false],
    [{ novelOnly: false }, false, true],
    [{ source: 'ai_extract' }, false, true],
    [{ source: 'ai_extract', novelOnly: true }, false, false],
    [{ source: 'import' }, true, true],
  ])('%j: chapter %s, card %s', (entry, chapter, card) => {
    expect(isChapterEntry(entry)).toBe(chapter);
    expect(isOutlineCardEntry(entry)).toBe(card);
  });
});

describe('escapeHtml', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
    [`<a href="x" title='y'>&</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;'],
    ['&amp;', '&amp;amp;'],
    [0, '0'],
    ['第一章 风起', '第一章 风起'],
  ])('%j → %j', (input, output) => {
    expect(escapeHtml(input)).toBe(output);
  });
});

describe('summariseChangelogText', () => {
  it.each([
    ['   ', '更新'],
    ['乙。丙', '乙'],
    ['  拜入青云门，成为外门弟子', '拜入青云门'],
    ['他\n下山了', '他'],
    ['。开头就是句号但很短', '。开头就是句号但很短'],
    ['一二三四五六七八九十一二三四五六七八九十一二三四，后面', '一二三四五六七八九十一二三四五六七八九十一二三四'],
    ['一二三四五六七八九十一二三四五六七八九十一二三四五，后面', '一二三四五六七八九十一二三四五六七八九十…'],
    ['一二三四五六七八九十一二三四五六七八九十', '一二三四五六七八九十一二三四五六七八九十'],
    ['一二三四五六七八九十一二三四五六七八九😀后面还有很多字没有标点', '一二三四五六七八九十一二三四五六七八九…'],
  ])('%j → %j', (input, output) => {
    expect(summariseChangelogText(input)).toBe(output);
  });
});

describe('shape check of stored records', () => {
  it('drops records that are not objects and keeps the rest', () => {
    const good = createProject('好');
    const reading = readProjectList(JSON.stringify([null, good, 'x', [1]]));
    expect(reading.projects.map((p) => p.id)).toEqual([good.id]);
    expect(reading.setAside).toBe(true);
    expect(reading.unreadable).toBe(false);
  });

  it.each([
    ['not JSON', '{[oops'],
    ['not an array', '{"id":"p"}'],
    ['a bare string', '"text"'],
  ])('reads %s as unreadable', (_label, text) => {
    expect(readProjectList(text)).toMatchObject({ projects: [], unreadable: true, setAside: true });
  });

  it('reads an absent list as empty and readable', () => {
    expect(readProjectList(null)).toMatchObject({ projects: [], unreadable: false, setAside: false });
  });

  it('fixes list fields and text fields, asking for a backup only when something was lost', () => {
    const raw = {
      id: 17, name: { zh: '书' }, syncCode: null, outlines: 'oops', characters: [{ id: 'c' }, 3, null], relations: null,
      createdAt: '2024-01-01T00:00:00.000Z',
    };
    const check = checkProjectShape(raw);
    const p = check.project as Project;
    expect(p.id).toBe('17');
    expect(p.name).toBe('未命名项目');
    expect(p.syncCode).toBe('');
    expect(p.outlines).toEqual([]);
    expect(p.characters).toEqual([{ id: 'c' }]);
    expect(p.relations).toEqual([]);
    expect(p.modifiedAt).toBe('2024-01-01T00:00:00.000Z');
    expect(p).not.toHaveProperty('settings');
    expect(check.setAside).toBe(true);
    expect(check.newIdentity).toBe(false);
    expect(check.problems.length).toBeGreaterThan(0);

    const clean = checkProjectShape({ ...createProject('x'), relations: null });
    expect(clean.setAside).toBe(false);
    expect(clean.problems).toEqual([]);
  });

  it('gives a project without an id a new one', () => {
    const check = checkProjectShape({ name: '无名' });
    expect(check.project?.id).toMatch(/^proj_/);
    expect(check.newIdentity).toBe(true);
  });
});
