import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createProject, isChapterEntry, type Project } from '../../../../../src/core/model';
import { store } from '../../../../../src/core/store';
import { writeInduction } from '../../../../../src/features/assistant/induction';

let project: Project;
const events: string[] = [];
const onEvent = (e: Event) => events.push(e.type);
const EVENTS = ['vellam:characters-drafts-changed', 'vellam:settings-drafts-changed', 'vellam:outline-board-changed', 'vellam:skilltree-drafts-changed'];

beforeEach(() => {
  localStorage.clear();
  project = createProject('雾城');
  project.outlines = [{ id: 'ch1', title: '第1章 入城', content: '正文', order: 1, columnId: null, parentId: null }];
  store.projects = [project];
  store.setCurrentProject(project.id);
  events.length = 0;
  for (const t of EVENTS) window.addEventListener(t, onEvent);
});

afterEach(() => {
  for (const t of EVENTS) window.removeEventListener(t, onEvent);
  store.projects = [];
  store.setCurrentProject(null);
});

const drafts = () => project.characters.filter((c) => c.status === 'draft');
const settingDrafts = () => project.settings.filter((s) => s.status === 'draft');
const byTitle = (t: string) => project.settings.find((s) => s.title === t)!;

describe('writing characters', () => {
  it('makes one card of 紫袍男子 and 尤里斯·卡西安 in one answer', async () => {
    const r = await writeInduction('characters',
      '## 紫袍男子\n定位：神秘来客\n\n## 尤里斯·卡西安\n亦称：紫袍男子\n定位：帝国密使\n动机：寻找圣物', { bodyChapterIds: ['ch1'] });
    expect(r).toEqual({ ok: true, message: '已写入角色卡：新建待编辑 1 人；新建角色在待编辑区，确认后可加入关系网' });
    expect(drafts().map((c) => c.name)).toEqual(['尤里斯·卡西安']);
    expect(drafts()[0]).toMatchObject({ source: 'xiaoqi_summary', fontSize: 16 });
    expect(drafts()[0].affiliation).toContain('帝国密使');
    expect(drafts()[0].description).toContain('亦称：紫袍男子');
    expect(events).toContain('vellam:characters-drafts-changed');
  });

  it('renames the earlier placeholder card in place when a later answer reveals the name', async () => {
    await writeInduction('characters', '## 紫袍男子\n定位：神秘来客\n待补充：真名未详');
    const card = drafts()[0];
    expect(card.name).toBe('紫袍男子');
    const r = await writeInduction('characters', '## 尤里斯·卡西安\n亦称：紫袍男子\n定位：帝国密使');
    expect(r.message).toBe('已写入角色卡：合并更新 1 人');
    expect(drafts()).toHaveLength(1);
    expect(drafts()[0]).toMatchObject({ id: card.id, name: '尤里斯·卡西安', affiliation: '帝国密使' });
    expect(drafts()[0].description).toContain('亦称：紫袍男子');
    expect(drafts()[0].changelog?.[0]).toMatchObject({ chapterTitle: '小栖归纳', summary: '角色信息更新' });
  });

  it('relates graph characters named in a relation line', async () => {
    project.characters = [
      { id: 'a', name: '林玄', x: 400, y: 400, description: '' },
      { id: 'b', name: '赵烈', x: 600, y: 600, description: '' },
    ];
    const r = await writeInduction('characters', '## 林玄\n定位：少年\n关系：赵烈（宿敌）');
    expect(r.ok).toBe(true);
    expect(project.relations).toEqual([expect.objectContaining({ sourceId: 'a', targetId: 'b', label: '宿敌' })]);
  });
});

describe('writing settings', () => {
  it('stores an answer without headings as one draft', async () => {
    const r = await writeInduction('world', '天下分九州，灵气自西向东流转，九州之间以灵脉相连。');
    expect(r.ok).toBe(true);
    expect(settingDrafts().map((s) => s.title)).toEqual(['小栖归纳：世界观设定']);
    expect(events).toContain('vellam:settings-drafts-changed');
  });

  it('writes parents before children at any depth, under the right parents', async () => {
    const r = await writeInduction('world', [
      '## 内门\n上级：青云宗\n规则：需筑基', '## 青云宗\n上级：九州盟\n分类：门派', '## 九州盟\n分类：联盟',
    ].join('\n\n'));
    expect(r.message).toBe('已写入世界观设定待编辑区：新建 3 条');
    expect(byTitle('九州盟').parentId).toBeNull();
    expect(byTitle('青云宗').parentId).toBe(byTitle('九州盟').id);
    expect(byTitle('内门').parentId).toBe(byTitle('青云宗').id);
  });

  it('never makes an entry its own parent or the parent of its ancestor', async () => {
    project.settings.push(
      { id: 'p', title: '青云宗', content: '门派', parentId: null, order: 9, emoji: '🏰' },
      { id: 'c', title: '内门', content: '弟子', parentId: 'p', order: 1, emoji: '📄' },
    );
    const r = await writeInduction('world', '## 青云宗\n上级：内门\n分类：门派\n\n## 内门\n上级：内门\n规则：需筑基');
    expect(r.message).toBe('已写入世界观设定待编辑区：更新 2 条');
    expect(byTitle('青云宗')).toMatchObject({ parentId: null, content: '上级：内门\n分类：门派' });
    expect(byTitle('内门')).toMatchObject({ parentId: 'p', content: '上级：内门\n规则：需筑基' });
  });
});

describe('writing skills and outline cards', () => {
  it('files a thin system entry as a setting under 力量体系 and a full node as a skill draft', async () => {
    project.skillTrees = [];
    const r = await writeInduction('skills', '## 修炼境界划分\n分类：练气、筑基、金丹\n\n## 御剑术\n描述：以气御剑\n前置：筑基');
    expect(r.message).toBe('已按父子归纳写入世界观设定：新建 1 条；已写入技能树待编辑区：新建 1 张');
    expect(byTitle('修炼境界划分')).toMatchObject({ parentId: 'set_top_power', status: 'draft', emoji: '⚡' });
    expect(project.skillTrees).toHaveLength(1);
    expect(project.skillTrees[0].nodes).toEqual([expect.objectContaining({ name: '御剑术', kind: 'card', status: 'draft', source: 'xiaoqi_summary' })]);
    expect(events).toContain('vellam:skilltree-drafts-changed');
  });

  it('updates the cards of 待整理归纳 by title when the same answer is written twice, never as chapters', async () => {
    const answer = '## 主线：林玄复仇\n概要：林玄得知灭门真相\n\n## 细纲：夜探赵府\n概要：林玄潜入赵府';
    expect((await writeInduction('outline', answer)).message).toBe('已写入「待整理归纳」列：新建 2 条');
    expect((await writeInduction('outline', answer.replace('灭门真相', '灭门真相与凶手'))).message).toBe('已写入「待整理归纳」列：更新 2 条');
    const column = project.columns.find((c) => c.title === '待整理归纳')!;
    const cards = project.outlines.filter((o) => o.columnId === column.id);
    expect(cards.map((c) => c.title)).toEqual(['主线：林玄复仇', '细纲：夜探赵府']);
    expect(cards[0]).toMatchObject({ summary: '林玄得知灭门真相与凶手', novelOnly: false, source: 'xiaoqi_summary' });
    expect(cards.some(isChapterEntry)).toBe(false);
    expect(events).toContain('vellam:outline-board-changed');
  });
});

describe('replies that are no induction', () => {
  it.each([
    ['characters', '很抱歉，我无法协助完成这个请求。'],
    ['world', '作为一个AI语言模型，我不能归纳这段内容。'],
    ['outline', '在所选正文章节中未找到与问题直接相关的描述。'],
    ['skills', '……'],
  ] as const)('%s: %j writes nothing and says the reply was not usable', async (action, reply) => {
    const before = JSON.stringify(project);
    const r = await writeInduction(action, reply);
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^小栖的这次回复无法用作归纳结果（.+），未写入任何待编辑条目。/);
    expect(JSON.stringify(project)).toBe(before);
  });

  it('refuses an empty reply or a missing action', async () => {
    expect(await writeInduction('world', '   ')).toEqual({ ok: false, message: '没有可写入的归纳内容' });
    expect(await writeInduction(null, '## 林玄')).toEqual({ ok: false, message: '没有可写入的归纳内容' });
  });
});
