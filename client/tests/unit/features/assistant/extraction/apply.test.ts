// Writing a chapter analysis into an open project through the story-bible modules.
import { render } from 'lit-html';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createProject, isChapterEntry, type OutlineItem, type Project } from '../../../../../src/core/model';
import { store } from '../../../../../src/core/store';
import { applyExtraction, freePoint, type ExtractionData } from '../../../../../src/features/assistant/extraction';
import { normaliseExtraction } from '../../../../../src/features/assistant/extraction/data';
import { reportFigures, reportTemplate } from '../../../../../src/features/assistant/extraction/report';
import { isSkippedSetting } from '../../../../../src/features/assistant/extraction/setting-rules';

const data = (d: Partial<Record<keyof ExtractionData, unknown[]>>): ExtractionData => normaliseExtraction(d);
const CHAPTER = { id: 'ch1', title: '第一章 山门' };

let book: Project;
const cards = (column: string) => book.outlines.filter((o) => o.columnId === column && !isChapterEntry(o));

beforeAll(async () => {
  await store.init();
});

beforeEach(() => {
  book = createProject('青山记');
  book.outlines.push({ id: 'ch1', title: '第一章 山门', content: '正文', summary: '', order: 1, parentId: null, columnId: null, volumeId: null } as OutlineItem);
  book.characters = [{ id: 'lin', name: '林渊', affiliation: '青山门', abilities: '剑术', description: '少年剑客', changelog: [], x: 400, y: 400 }];
  store.projects = [book];
  store.setCurrentProject(book.id);
});

const CHAPTER_DATA = data({
  characters: [
    { name: '林渊', affiliation: '青山门内门', abilities: '', description: '拜师后初学青山剑诀。' },
    { name: '苏晚', affiliation: '药谷', abilities: '医术', description: '药谷弟子。' },
  ],
  settings: [
    { title: '青山门', content: '山中剑派', parentTitle: '组织' },
    { title: '战斗等级', content: '以星数划分', parentTitle: '' },
    { title: '青山剑诀', content: '入门剑法，曾在一场战斗中显威' },
    { title: '山门冲突', content: '林渊与魔修交手' },
  ],
  main_outlines: [{ title: '拜入青山', summary: '林渊拜师' }],
  detail_outlines: [{ title: '山门试剑', summary: '林渊试剑' }, { title: '夜遇苏晚', summary: '两人相识' }],
  relations: [
    { source: '苏晚', target: '林渊', label: '青梅竹马' },
    { source: '林渊', target: '赵无极', label: '仇人' },
  ],
  locations: [{ name: '青山', description: '青山门所在的山' }],
});

describe('applying one chapter', () => {
  it('writes every module and reports it', () => {
    const report = applyExtraction(CHAPTER_DATA, CHAPTER);

    // characters: the known one is updated with a growth entry first, the new one lands on the graph
    const lin = book.characters.find((c) => c.id === 'lin')!;
    expect(lin).toMatchObject({ affiliation: '青山门内门', abilities: '剑术', description: '拜师后初学青山剑诀。' });
    expect(lin.changelog![0]).toMatchObject({ chapterId: 'ch1', chapterTitle: '第一章 山门', description: '拜师后初学青山剑诀。' });
    const su = book.characters.find((c) => c.name === '苏晚')!;
    expect(su.status).toBeUndefined();
    expect(su).toMatchObject({ source: 'xiaoqi_body_extract', fontSize: 16 });
    expect(su.x).toBeGreaterThanOrEqual(300);
    expect(su.x).toBeLessThan(700);
    expect(report.charactersNew).toEqual([{ name: '苏晚', affiliation: '药谷' }]);
    expect(report.charactersUpdated).toEqual([{ name: '林渊', affiliation: '青山门内门' }]);

    // settings: the event title is skipped, a system title kept under its root, parents by title
    const titles = book.settings.filter((s) => !s.id.startsWith('set_top_')).map((s) => s.title);
    expect(titles).toEqual(['青山门', '战斗等级', '青山剑诀']);
    const byTitle = (t: string) => book.settings.find((s) => s.title === t)!;
    expect(byTitle('青山门')).toMatchObject({ parentId: 'set_top_org', emoji: '🏰' });
    expect(byTitle('战斗等级')).toMatchObject({ parentId: 'set_top_combat', emoji: '🗡️' });
    expect(byTitle('青山剑诀')).toMatchObject({ parentId: null, emoji: '⚔️' });
    expect(byTitle('青山剑诀').status).toBeUndefined();

    // outline: a main-line card, and the chapter's detail card with its two children
    expect(cards('col_outline').map((c) => [c.title, c.source])).toEqual([['拜入青山', 'ai_extract']]);
    const [root] = cards('col_detail').filter((c) => !c.parentId);
    expect(root).toMatchObject({ title: '第一章 山门', source: 'ai_extract', novelOnly: false });
    expect(cards('col_detail').filter((c) => c.parentId === root.id).map((c) => c.title)).toEqual(['山门试剑', '夜遇苏晚']);

    // relations by name; an end that exists nowhere is reported with its reason
    expect(book.relations).toEqual([expect.objectContaining({ sourceId: su.id, targetId: 'lin', label: '青梅竹马' })]);
    expect(report.relationsSkipped).toEqual([{ source: '林渊', target: '赵无极', label: '仇人', reason: '未找到角色「赵无极」' }]);

    // the location waits as a draft on the current map
    expect(book.locations).toEqual([expect.objectContaining({ name: '青山', status: 'draft', mapId: book.currentMapId })]);
    expect(reportFigures(report)).toEqual({ total: 2 + 3 + 3 + 1 + 1, characters: 2, settings: 3, outlines: 3 });
  });

  it('run twice updates in place: characters, settings, the main line and the detail card', () => {
    applyExtraction(CHAPTER_DATA, CHAPTER);
    const again = data({ ...CHAPTER_DATA, main_outlines: [{ title: '拜入青山', summary: '林渊正式拜师' }] } as never);
    const report = applyExtraction(again, CHAPTER);
    expect(book.characters.map((c) => c.name)).toEqual(['林渊', '苏晚']);
    expect(report.charactersUpdated.map((c) => c.name)).toEqual(['林渊', '苏晚']);
    expect(report.settingsNew).toEqual([]);
    expect(report.settingsUpdated.map((s) => s.title)).toEqual(['青山门', '战斗等级', '青山剑诀']);
    expect(cards('col_outline').map((c) => c.summary)).toEqual(['林渊正式拜师']);
    expect(cards('col_detail').filter((c) => !c.parentId)).toHaveLength(1);
    expect(cards('col_detail')).toHaveLength(3);
    expect(book.locations).toHaveLength(1);
    expect(book.relations).toHaveLength(1);
    expect(report.relationsAdded).toEqual([]);
  });

  it('creates a map for location drafts when the project has none', () => {
    book.maps = [];
    book.currentMapId = '';
    applyExtraction(data({ locations: [{ name: '药谷', description: '' }] }), CHAPTER);
    expect(book.maps).toHaveLength(1);
    expect(book.locations[0]).toMatchObject({ name: '药谷', mapId: book.maps[0].id });
  });

  it('relabels an existing relation only with a stronger label', () => {
    book.characters.push({ id: 'su', name: '苏晚', description: '' });
    book.relations = [{ id: 'r', sourceId: 'lin', targetId: 'su', label: '关系' }];
    const first = applyExtraction(data({ relations: [{ source: '林渊', target: '苏晚', label: '宿敌' }] }), CHAPTER);
    expect(first.relationsUpdated).toEqual([{ source: '林渊', target: '苏晚', label: '宿敌' }]);
    const second = applyExtraction(data({ relations: [{ source: '苏晚', target: '林渊', label: '朋友' }] }), CHAPTER);
    expect(second.relationsUpdated).toEqual([]);
    expect(book.relations).toEqual([expect.objectContaining({ id: 'r', label: '宿敌' })]);
  });

  it('places new cards away from the others when it can', () => {
    const crowd = [{ id: 'a', x: 500, y: 500 }];
    const seq = [0.5, 0.5, 0.0, 0.0];
    const at = freePoint(crowd, () => seq.shift() ?? 0);
    expect(at).toEqual({ x: 300, y: 300 });
  });
});

describe('which settings are skipped', () => {
  it.each([
    ['战斗等级', false], ['战斗体系', false], ['青山剑诀', false], ['山门之战', false],
    ['一场战斗', true], ['宗门冲突', true], ['拜师经过', true], ['剧情', true], ['刀', true],
  ])('%s → %s', (title, skipped) => {
    expect(isSkippedSetting(title)).toBe(skipped);
  });
});

describe('the report', () => {
  it('shows model text as text', () => {
    const evil = '<img src=x onerror="alert(1)">';
    const host = document.createElement('div');
    render(reportTemplate({
      chapterTitle: evil, charactersNew: [{ name: evil, affiliation: evil }], charactersUpdated: [], settingsNew: [{ title: evil, emoji: '📄' }],
      settingsUpdated: [], mainOutlines: [{ title: evil, summary: evil }], detailOutlines: [], relationsAdded: [], relationsUpdated: [],
      relationsSkipped: [{ source: evil, target: '某', label: '仇人', reason: '未找到角色「某」' }], locationsAdded: [{ name: evil, description: 'x'.repeat(50) }],
    }, () => undefined), host);
    expect(host.querySelector('img')).toBeNull();
    expect(host.textContent).toContain(`《${evil}》已分析完毕，以下内容已写入项目各模块。`);
    expect(host.textContent).toContain(`— ${'x'.repeat(40)}…`);
    expect(host.querySelector('.is-muted')!.textContent).toContain('— 未找到角色「某」');
  });
});
