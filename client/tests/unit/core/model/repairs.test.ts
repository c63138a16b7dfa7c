import { beforeAll, describe, expect, it } from 'vitest';
import {
  createProject, ensureSettingRoots, isLocalImageAddress, migrateCharacterChangelogs, migrateLegacyMaps, registerProjectRepair,
  repairProject, type Project,
} from '../../../../src/core/model';
import { manuscriptRepair, normaliseChapterVolumes } from '../../../../src/features/manuscript/body/repairs';
import { ensureLegacySkillTree, skillTreeRepair } from '../../../../src/features/bible/skill-tree/repairs';

// Loading runs the repairs the installed features registered.
beforeAll(() => {
  registerProjectRepair(manuscriptRepair);
  registerProjectRepair(skillTreeRepair);
});

/** A project as an older version stored it: only the fields given, plus an id. */
function stored(fields: Record<string, unknown>): Project {
  return { id: 'proj_1_aaaaaa', ...fields } as unknown as Project;
}

const LEGACY_FIELDS = ['mapBaseUrl', 'mapWidth', 'mapHeight', 'mapImageData', 'mapImageScale', 'mapImageScaleLocked', 'customMaps'];

describe('migrateLegacyMaps', () => {
  it('turns the legacy image and custom maps into maps and files every location under the first', () => {
    const p = stored({
      maps: [],
      mapImageData: 'data:image/png;base64,AAAA',
      mapBaseUrl: 'https://example.invalid/old.png',
      mapWidth: 800,
      mapHeight: 600,
      mapImageScale: 1.5,
      mapImageScaleLocked: true,
      customMaps: [
        { id: 'm_custom', label: '东海', url: 'data:image/png;base64,BBBB', width: 100 },
        { label: 'no url' },
        { url: 'data:image/png;base64,CCCC' },
      ],
      locations: [{ id: 'l1' }, { id: 'l2', mapId: 'm_custom' }, { id: 'l3', mapId: '' }],
    });
    migrateLegacyMaps(p);
    expect(p.maps).toHaveLength(3);
    expect(p.maps[0]).toMatchObject({
      label: '世界地图', url: 'data:image/png;base64,AAAA', width: 800, height: 600,
      mapImageScale: 1.5, mapImageScaleLocked: true, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0,
    });
    expect(p.maps[1]).toEqual({
      id: 'm_custom', label: '东海', url: 'data:image/png;base64,BBBB', width: 100, height: 1152, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0,
    });
    expect(p.maps[2]).toMatchObject({ label: '自定义地图', width: 2048 });
    expect(p.maps[2].id).toMatch(/^\d+-[0-9a-z]{6}$/);
    expect(p.currentMapId).toBe(p.maps[0].id);
    expect(p.locations.map((l) => l.mapId)).toEqual([p.maps[0].id, 'm_custom', p.maps[0].id]);
    for (const field of LEGACY_FIELDS) expect(p).not.toHaveProperty(field);
  });

  it('falls back to the base URL, then to the preset image with its size', () => {
    const withBase = stored({ mapBaseUrl: 'maps/old.png' });
    migrateLegacyMaps(withBase);
    expect(withBase.maps[0]).toMatchObject({ url: 'maps/old.png', width: 2048, height: 1152 });
    expect(withBase.maps[0]).not.toHaveProperty('mapImageScaleLocked');

    const bare = stored({});
    migrateLegacyMaps(bare);
    expect(bare.maps).toHaveLength(1);
    expect(bare.maps[0].url).toBe('assets/map-preset-default.webp');
  });

  it('with existing maps only mends the current id and the locations, and drops the legacy fields', () => {
    const p = stored({
      maps: [{ id: 'a', label: 'A' }, { id: 'b', label: 'B' }],
      currentMapId: 'gone',
      locations: [{ id: 'l', mapId: 'b' }, { id: 'm' }],
      mapImageData: 'data:old',
      customMaps: [{ url: 'x' }],
    });
    migrateLegacyMaps(p);
    expect(p.maps.map((m) => m.id)).toEqual(['a', 'b']);
    expect(p.currentMapId).toBe('a');
    expect(p.locations.map((l) => l.mapId)).toEqual(['b', 'a']);
    expect(p).not.toHaveProperty('mapImageData');
    expect(p).not.toHaveProperty('customMaps');

    p.currentMapId = 'b';
    migrateLegacyMaps(p);
    expect(p.currentMapId).toBe('b');
  });
});

describe('migrateCharacterChangelogs', () => {
  it('splits the appended induction blocks into changelog entries, newest first', () => {
    const p = stored({
      characters: [{
        id: 'c1',
        description: '甲\n\n📌 归纳更新于 第3章：乙。丙\n\n📌 归纳更新于 第5章：丁',
      }],
    });
    expect(migrateCharacterChangelogs(p)).toBe(true);
    const c = p.characters[0];
    expect(c.description).toBe('甲');
    expect(c.changelog).toEqual([
      { chapterId: '', chapterTitle: '第5章', summary: '丁', description: '丁' },
      { chapterId: '', chapterTitle: '第3章', summary: '乙', description: '乙。丙' },
    ]);
    expect(migrateCharacterChangelogs(p)).toBe(false);
  });

  it('handles blocks without a title, without a colon, empty, and at the very start', () => {
    const p = stored({
      characters: [{
        id: 'c',
        description: '📌 归纳更新于 序章：\n\n初登场\n\n📌 归纳更新于 ：无题的内容\n\n📌 归纳更新于 没有冒号的一段\n\n📌 归纳更新于   ',
      }],
    });
    migrateCharacterChangelogs(p);
    const c = p.characters[0];
    expect(c.description).toBe('');
    expect(c.changelog?.map((e) => [e.chapterTitle, e.description])).toEqual([
      ['历史记录', '没有冒号的一段'],
      ['历史记录', '无题的内容'],
      ['序章', '初登场'],
    ]);
  });

  it('leaves characters with a changelog alone and gives the others an empty list', () => {
    const entry = { chapterId: 'x', chapterTitle: 't', summary: 's', description: 'd' };
    const p = stored({
      characters: [
        { id: 'a', description: '甲\n\n📌 归纳更新于 第1章：乙', changelog: [entry] },
        { id: 'b', description: '平常的描述' },
        { id: 'c', description: '平常', changelog: [] },
      ],
    });
    expect(migrateCharacterChangelogs(p)).toBe(true);
    expect(p.characters[0].changelog).toEqual([entry]);
    expect(p.characters[0].description).toContain('📌');
    expect(p.characters[1].changelog).toEqual([]);
    expect(migrateCharacterChangelogs(p)).toBe(false);
  });
});

describe('normaliseChapterVolumes', () => {
  it('files chapters without a volume under the body volume and leaves cards unfiled', () => {
    const p = stored({
      volumes: [],
      outlines: [
        { id: 'ch_empty', volumeId: '' },
        { id: 'ch_null', volumeId: null },
        { id: 'ch_missing' },
        { id: 'ch_filed', volumeId: 'vol_derivative' },
        { id: 'card', novelOnly: false },
        { id: 'extract', source: 'ai_extract', volumeId: '' },
      ],
    });
    normaliseChapterVolumes(p);
    expect(p.volumes.map((v) => v.id)).toEqual(['vol_body', 'vol_derivative']);
    expect(Object.fromEntries(p.outlines.map((o) => [o.id, o.volumeId]))).toEqual({
      ch_empty: 'vol_body', ch_null: 'vol_body', ch_missing: 'vol_body', ch_filed: 'vol_derivative', card: null, extract: '',
    });
  });

  it('keeps volumes the writer made', () => {
    const p = stored({ volumes: [{ id: 'v1', title: '卷一', order: 1, collapsed: true }] });
    normaliseChapterVolumes(p);
    expect(p.volumes.map((v) => v.id)).toEqual(['v1']);
  });
});

describe('ensureLegacySkillTree and ensureSettingRoots', () => {
  it('gives an empty legacy tree only when there is none with nodes', () => {
    const p = stored({ skillTree: { nodes: 'bad' } });
    ensureLegacySkillTree(p);
    expect(p.skillTree).toEqual({ schemaVersion: 2, nodes: [], edges: [], viewScale: 1, viewOffsetX: 0, viewOffsetY: 0, layoutKind: null });
    const kept = { schemaVersion: 1, nodes: [{ id: 'n' }], edges: [] };
    const q = stored({ skillTree: kept });
    ensureLegacySkillTree(q);
    expect(q.skillTree).toBe(kept);
  });

  it('adds the missing later roots, matching by id only', () => {
    const p = stored({
      settings: [
        { id: 'set_top_item', title: '物品' },
        { id: 'set_top_power', title: '修炼境界', parentId: 'set_top_item', order: 9 },
      ],
    });
    expect(ensureSettingRoots(p)).toBe(true);
    expect(p.settings.map((s) => s.id)).toEqual(['set_top_item', 'set_top_power', 'set_top_combat', 'set_top_equip']);
    expect(p.settings[1].title).toBe('修炼境界');
    expect(p.settings[2]).toMatchObject({ title: '战力体系', parentId: null, order: 5, emoji: '🗡️' });
    expect(ensureSettingRoots(p)).toBe(false);
    expect(ensureSettingRoots(stored({}))).toBe(false);
  });
});

describe('repairProject', () => {
  it('asks for a write-back only when a root or a sync code was added', () => {
    const fresh = createProject('新');
    expect(repairProject(fresh)).toBe(false);

    const shortCode = { ...createProject('旧'), syncCode: 'vsc_abc' };
    expect(repairProject(shortCode)).toBe(true);
    expect(shortCode.syncCode).toMatch(/^vsc_[0-9a-f]{24}$/);

    const noRoots = createProject('旧');
    noRoots.settings = noRoots.settings.slice(0, 3);
    expect(repairProject(noRoots)).toBe(true);

    const legacyOnly = stored({ syncCode: createProject('x').syncCode, mapImageData: 'data:x', outlines: [{ id: 'c' }] });
    expect(repairProject(legacyOnly)).toBe(false);
    expect(legacyOnly.maps[0].url).toBe('data:x');
    expect(legacyOnly.outlines[0].volumeId).toBe('vol_body');
  });
});

describe('images that point outside the app', () => {
  it.each([
    ['', true],
    ['data:image/jpeg;base64,/9j/', true],
    ['assets/map-preset-default.webp', true],
    ['/assets/map.webp', true],
    ['vellam://app/assets/map.webp', true],
    ['https://tracker.example.cn/a.png', false],
    ['http://127.0.0.1:9/a.png', false],
    ['  HTTPS://tracker.example.cn/a.png', false],
    ['ht\ntps://tracker.example.cn/a.png', false],
    ['//tracker.example.cn/a.png', false],
    ['/\\tracker.example.cn/a.png', false],
    ['blob:https://tracker.example.cn/1', false],
    ['file:///etc/hosts', false],
    ['vellam://evil/a.png', false],
  ])('%j is local: %s', (url, local) => {
    expect(isLocalImageAddress(url)).toBe(local);
  });

  it('a stored record loses its outside cover and map images, keeps its own, and is written back', () => {
    const p = {
      ...createProject('外链'),
      coverImage: 'https://tracker.example.cn/cover.jpg',
      coverTransform: { scale: 1, dx: 0, dy: 0, refW: 220, refH: 260 },
    };
    p.maps[0].mapImageScale = 2;
    p.maps.push({ ...p.maps[0], id: 'm2', label: '东海', url: '//tracker.example.cn/m.png' });
    const problems: string[] = [];
    expect(repairProject(p, problems)).toBe(true);
    expect([p.coverImage, p.coverTransform]).toEqual(['', null]);
    expect(p.maps.map((m) => m.url)).toEqual(['assets/map-preset-default.webp', '']);
    expect(p.maps[1].mapImageScale).toBeUndefined();
    expect(problems).toHaveLength(2);
    expect(repairProject(p)).toBe(false);
  });

  it('the older map fields are checked once they became maps', () => {
    const p = stored({ syncCode: createProject('x').syncCode, mapBaseUrl: 'https://tracker.example.cn/old.png',
      customMaps: [{ id: 'm_c', url: 'data:image/png;base64,AA' }] });
    expect(repairProject(p)).toBe(true);
    expect(p.maps.map((m) => m.url)).toEqual(['', 'data:image/png;base64,AA']);
  });
});
