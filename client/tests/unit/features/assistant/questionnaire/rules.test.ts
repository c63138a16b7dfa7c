// The pure rules of the questionnaires: detection of searches and dissatisfied follow-ups, and
// the questions planned before an induction request.
import { describe, expect, it } from 'vitest';
import { createProject, type Character, type OutlineItem } from '../../../../../src/core/model';
import {
  detectFullTextSearch, directWriteTargets, isDissatisfied, planPreSend, qualifiesForRetry, retryOfferMessage, searchPillLabel,
  searchStateFrom, type ChoiceStep, type PreSendContext,
} from '../../../../../src/features/assistant/questionnaire';

describe('full-text search in a typed question', () => {
  it.each([
    ['第3章里林玄为什么改名？', null],
    ['林渊是谁？', null],
    ['全书一共写了几场大战？', null],
    ['帮我在全书查找「青山剑诀」', 'findEdit'],
    ['林渊第一次出现在第几章？', 'findEdit'],
    ['把第2章的“师父”替换成“师尊”', 'findEdit'],
    ['第五章这段对白怎么改更自然', 'findEdit'],
  ])('%s → %s', (q, expected) => {
    expect(detectFullTextSearch(q)).toBe(expected);
  });

  it('turns the answers into the ready state and its pill', () => {
    expect(searchPillLabel(searchStateFrom({ intent: { picked: 'find' } }))).toBe('全文查找修改 · 查找');
    expect(searchPillLabel(searchStateFrom({ intent: { picked: 'modify' }, modifyType: { picked: 'replace' } }))).toBe('全文查找修改 · 修改 · 词句替换');
    expect(searchStateFrom({ intent: { picked: 'modify' }, modifyType: { picked: '其他' } }).modifyType).toBe('other');
  });
});

describe('the retry offer', () => {
  it.each([
    ['不太对，重新生成', true],
    ['漏了苏晚', true],
    ['这条引用不准', true],
    ['不好意思，再问一个问题：林渊的师父是谁？', false],
    ['这一章的剧情有没有漏洞？', false],
    ['林渊是谁？', false],
    [`不对${'。'.repeat(240)}`, false],
  ])('%s → %s', (text, offered) => {
    expect(isDissatisfied(text)).toBe(offered);
  });

  it('qualifies answers read in saving mode or in segments, and says which', () => {
    expect(qualifiesForRetry({ assistMeta: { savingMode: true } })).toBe(true);
    expect(qualifiesForRetry({})).toBe(false);
    expect(retryOfferMessage({ assistMeta: { segmented: true }, smartSummary: { action: 'characters' } })[0])
      .toBe('看起来您对上一条归纳不太满意。上次正文较多，小栖分几次整理，前后连贯可能略弱。\n\n是否开启');
  });
});

const chapter = (id: string, content: string): OutlineItem =>
  ({ id, title: `第${id}章`, content, summary: '', order: Number(id), parentId: null, columnId: null, volumeId: null });

function ctx(extra: Partial<PreSendContext> = {}): PreSendContext {
  const project = createProject('书');
  project.outlines.push(chapter('1', '甲'.repeat(2000)), chapter('2', '乙'.repeat(2500)), chapter('3', '丙'.repeat(30)));
  return {
    question: '归纳角色卡', action: 'characters', project, selectedChapterIds: ['1'], chipIds: [], deepRead: false, skillTreeIntroSeen: true, ...extra,
  };
}
const ids = (steps: ChoiceStep[]) => steps.map((s) => s.id);

describe('questions before an induction request', () => {
  it('offers a direct write only into sparse modules', () => {
    const c = ctx();
    expect(directWriteTargets(c.project, 'characters', '')).toEqual(['characters']);
    // long chapter bodies are no outline text; a short one is
    expect(directWriteTargets(c.project, 'selectedBody', '梳理主线和人物关系')).toEqual(['outline', 'characters']);
    c.project!.characters = [{ id: 'a', name: '林渊', description: '少'.repeat(96) } as Character];
    expect(directWriteTargets(c.project, 'characters', '')).toEqual([]);
  });

  it('asks the skill-tree introduction until answered, and the chips not yet enabled', () => {
    const first = planPreSend(ctx({ skillTreeIntroSeen: false, chipIds: ['character'] }));
    expect(ids(first.steps)).toEqual(['skillTreeIntro', 'directWrite', 'chips']);
    expect(first.steps[2].message).toEqual(['你已启用', { bold: '角色塑形' }, '。本次角色卡归纳还可补充', { bold: '心理侧写、叙事视角' }, '，要启用吗？']);
    expect(first.read({ skillTreeIntro: false, directWrite: true, chips: { applied: true, chipIds: ['narrative'] } })).toEqual({
      directWrite: true, directWriteDeclined: false, writeAction: 'characters', fromSmartSummary: true, turboEnabled: false,
      applyChipIds: ['narrative'], skillTreeIntroAccepted: false, skillTreeIntroDeclined: true,
    });
    expect(ids(planPreSend(ctx({ chipIds: ['character', 'psychology', 'narrative'] })).steps)).toEqual(['directWrite']);
  });

  it('refuses the direct write without a chapter selection', () => {
    const toasts: string[] = [];
    let opened = 0;
    const plan = planPreSend(ctx({ selectedChapterIds: [], toast: (t) => toasts.push(t), onNeedBody: () => { opened += 1; } }));
    expect(plan.steps.find((s) => s.id === 'directWrite')!.beforeYes!()).toBe(false);
    expect(toasts).toEqual(['请先在「正文」中勾选归纳来源']);
    expect(opened).toBe(1);
  });

  it('suggests deep read for much selected body text', () => {
    expect(ids(planPreSend(ctx({ selectedChapterIds: ['1', '2'] })).steps)).toContain('turbo'); // 4500 characters
    expect(ids(planPreSend(ctx({ selectedChapterIds: ['1'] })).steps)).not.toContain('turbo');
    expect(ids(planPreSend(ctx({ selectedChapterIds: ['1', '2', '3'], deepRead: true })).steps)).not.toContain('turbo');
    // a characters target named by the question applies only once the direct write was chosen
    const plan = planPreSend(ctx({ action: 'selectedBody', question: '归纳人物', selectedChapterIds: ['1', '2', '3'] }));
    const turbo = plan.steps.find((s) => s.id === 'turbo')!;
    expect(turbo.skipWhen!({ directWrite: false })).toBe(true);
    expect(turbo.skipWhen!({ directWrite: true })).toBe(false);
  });
});
