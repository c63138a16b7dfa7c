import { afterEach, describe, expect, it, vi } from 'vitest';
import { createScopeState, type BodyGroup } from '../../../../../src/features/assistant/knowledge';
import { detectInduction } from '../../../../../src/features/assistant/workbench/induction';
import { scopeHint, scopePills } from '../../../../../src/features/assistant/workbench/scope';
import { lockModule, moduleWriteLock, WRITE_LOCK_EVENT } from '../../../../../src/features/assistant/workbench/write-lock';
import { namedChapterPositions, titleFromText } from '../../../../../src/features/assistant/workbench/controller';

const ids = Array.from({ length: 20 }, (_, i) => `c${i + 1}`);
const groups: BodyGroup[] = [0, 1, 2, 3].map((k) => ({
  id: `body_g${k}`, label: `${k * 5 + 1}~${k * 5 + 5}章`, chapterIds: ids.slice(k * 5, k * 5 + 5),
}));

function state(setup: { kbOff?: string[]; groups?: string[]; chapters?: string[]; chips?: string[] } = {}) {
  const s = createScopeState();
  for (const f of setup.kbOff ?? []) (s.kb as Record<string, boolean>)[f] = false;
  for (const g of setup.groups ?? []) s.bodyGroups.add(g);
  for (const c of setup.chapters ?? []) s.bodyChapters.add(c);
  s.chipIds = setup.chips ?? [];
  return s;
}
const labels = (s: ReturnType<typeof state>) => scopePills(s, ids, groups).map((p) => p.label);

describe('scope pills', () => {
  it.each([
    ['everything on', {}, ['知识库']],
    ['two on', { kbOff: ['settings', 'outline', 'locations'] }, ['角色卡', '技能树']],
    ['four on', { kbOff: ['locations'] }, ['知识库4/5']],
    ['a group and scattered chapters', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], groups: ['body_g0'], chapters: ['c9', 'c12'] }, ['正文1~5章', '正文9，12']],
    ['one chapter', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], chapters: ['c3'] }, ['正文第3章']],
    ['a short run', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], chapters: ['c2', 'c3', 'c4'] }, ['正文2~4']],
    ['a long run', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], chapters: ['c11', 'c12', 'c13', 'c14', 'c15', 'c16', 'c17'].slice(0, 4).concat(['c18', 'c19', 'c20']) }, ['正文11~14，18~20']],
    ['groups joined with chapters into one run', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], groups: ['body_g0'], chapters: ['c6', 'c7'] }, ['正文1~7章']],
    ['chips', { kbOff: ['settings', 'outline', 'locations', 'characters', 'skillTrees'], chips: ['edit', 'theme'] }, ['文稿润色', '主题思辨']],
  ])('%s', (_, setup, expected) => {
    expect(labels(state(setup))).toEqual(expected);
  });

  it('a merged run pill removes both its groups and its chapters', () => {
    const pill = scopePills(state({ groups: ['body_g0'], chapters: ['c6', 'c7'] }), ids, groups).find((p) => p.kind === 'run');
    expect(pill).toMatchObject({ groupIds: ['body_g0'], chapterIds: ['c6', 'c7'] });
  });
});

describe('scope hint', () => {
  it.each([
    ['第3章写了什么', {}, '检测到正文细节问题，请在「正文」中勾选正文组或自定义章节；知识库未命中时将提示补充正文'],
    ['第3章写了什么', { chapters: ['c3'] }, ''],
    ['主角的人物关系', { kbOff: ['characters'] }, '检测到可能涉及项目资料，请确认「知识库」勾选是否完整'],
    ['主角的人物关系', {}, ''],
  ])('%s %j', (text, setup, expected) => {
    expect(scopeHint(text, state(setup))).toBe(expected);
  });
});

describe('induction requests', () => {
  it.each([
    ['主角的人物性格？', null],
    ['世界观里魔法的规则是什么', null],
    ['归纳第3章的角色卡', 'characters'],
    ['整理一下世界观设定', 'world'],
    ['提取大纲和细纲', 'outline'],
    ['把全书归纳一下', 'fullBody'],
    ['归纳一下这几章', 'selectedBody'],
  ])('%s → %s', (text, action) => {
    expect(detectInduction(text)).toBe(action);
  });

  it('reads chapters named in a request', () => {
    expect(namedChapterPositions('对比第3章、第十二章和第 二十 章与第3章')).toEqual([3, 12, 20]);
    expect(titleFromText('  主角  的\n性格是怎样的，请结合前后的情节详细地说明一下吧 ')).toBe('主角 的 性格是怎样的，请结合前后的情节详细…');
  });
});

describe('module write lock', () => {
  let release: (() => void) | null = null;
  afterEach(() => release?.());

  it('refuses entering the written module and leaving the assistant until released', () => {
    document.body.innerHTML = '<button class="sidebar-item" data-module="character"></button>';
    const events: unknown[] = [];
    const listener = vi.fn((e: Event) => events.push((e as CustomEvent).detail));
    window.addEventListener(WRITE_LOCK_EVENT, listener);
    release = lockModule('character');
    const nav = document.querySelector<HTMLButtonElement>('[data-module="character"]')!;
    expect(nav.classList.contains('nav-item--write-locked')).toBe(true);
    expect(nav.getAttribute('aria-disabled')).toBe('true');
    expect(moduleWriteLock('character', 'outline')).toBe('小栖正在将结果写入角色卡功能区，请稍候');
    expect(moduleWriteLock('setting', 'aiAssistant')).toBe('小栖正在将结果写入角色卡功能区，请等待完成后再切换模块');
    expect(moduleWriteLock('setting', 'outline')).toBeNull();
    release();
    release = null;
    expect(moduleWriteLock('character', 'aiAssistant')).toBeNull();
    expect(nav.getAttribute('aria-disabled')).toBe('false');
    expect(events).toEqual([{ active: true, tab: 'character', label: '角色卡' }, { active: false }]);
    window.removeEventListener(WRITE_LOCK_EVENT, listener);
  });
});
