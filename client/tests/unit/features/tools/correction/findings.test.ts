import { describe, expect, it } from 'vitest';
import {
  afterFix, fixText, locateIssues, sameIssue, snippetAt, type CorrectionIssue,
} from '../../../../../src/features/tools/correction/issues';
import { finishedStatus, STATUS_NONE } from '../../../../../src/features/tools/correction/status';

const starts = (text: string, raw: Record<string, unknown>[], region?: { start: number; end: number }) =>
  locateIssues(raw, text, region).issues.map((i) => i.start);

describe('placing findings in the text', () => {
  const line = '他走进屋里。他走进屋里，坐下了。';
  it.each<[string, string, Record<string, unknown>[], number[]]>([
    ['a before-anchor that matches only the second occurrence', line, [{ before: '。', wrong: '他走进', after: '' }], [6]],
    ['an after-anchor that matches only the second occurrence', line, [{ wrong: '屋里', after: '，坐' }], [9]],
    ['the same wrong twice without anchors takes the first two', line, [{ wrong: '他走进' }, { wrong: '他走进' }], [0, 6]],
    ['a third copy with only two in the text is not placed', '甲乙甲', [{ wrong: '甲' }, { wrong: '甲' }, { wrong: '甲' }], [0, 2]],
    ['anchors are taken from the last / first non-empty line', '前文\n　　他说的对。', [{ before: 'x\n　　他说', wrong: '的', after: '对。\n下' }], [7]],
    ['a wrong text across a line break is dropped', '甲\n乙', [{ wrong: '甲\n乙' }], []],
    ['an anchor that is not in the text drops the finding', '天很蓝。', [{ before: '海', wrong: '很蓝' }], []],
    ['an empty wrong is dropped', '天很蓝。', [{ wrong: '  ' }], []],
  ])('%s', (_name, text, raw, expected) => {
    expect(starts(text, raw)).toEqual(expected);
  });

  it('searches only the analysed part of the text', () => {
    const text = '错字在前。后面也有错字。';
    expect(starts(text, [{ wrong: '错字' }], { start: 5, end: text.length })).toEqual([9]);
    expect(starts(text, [{ wrong: '也有错字' }], { start: 0, end: 10 })).toEqual([]);
  });

  it('counts what could not be placed, and sorts what could by position', () => {
    const r = locateIssues([{ wrong: '丙' }, { wrong: '不存在' }, { wrong: '甲' }, { wrong: '' }], '甲乙丙');
    expect(r.issues.map((i) => i.wrong)).toEqual(['甲', '丙']);
    expect(r).toMatchObject({ reported: 4, unlocated: 2 });
  });

  it.each([
    ['the replacement', { replacement: ' 地 ', suggestion: '改为地' }, '地', '改为地'],
    ['`replace` and `fix` as older names', { replace: '地', fix: '用地' }, '地', '用地'],
    ['a short suggestion when there is no replacement', { suggestion: '地' }, '地', '地'],
    ['nothing when the replacement equals the wrong text', { replacement: '的' }, '', ''],
  ])('takes the fix from %s', (_name, fields, replacement, suggestion) => {
    const [issue] = locateIssues([{ wrong: '的', ...fields }], '慢慢的走').issues;
    expect({ replacement: issue.replacement, suggestion: issue.suggestion }).toEqual({ replacement, suggestion });
    expect(issue.reason).toBe('可能的问题');
  });

  it('builds the snippet within the line, cut with "…"', () => {
    const text = '第一行\n〇一二三四五六七八九十错十九八七六五四三二一〇\n末行';
    const start = text.indexOf('错');
    expect(snippetAt(text, { start, end: start + 1 })).toEqual({
      before: '一二三四五六七八九十', wrong: '错', after: '十九八七六五四三二一', cutBefore: true, cutAfter: true,
    });
    expect(snippetAt('短句错了', { start: 2, end: 3 })).toEqual({ before: '短句', wrong: '错', after: '了', cutBefore: false, cutAfter: false });
  });
});

describe('applying a fix', () => {
  const issue = (start: number, end: number, applied = false): CorrectionIssue => ({
    start, end, wrong: 'x'.repeat(end - start), reason: '', suggestion: '', replacement: 'yy', applied,
    snippet: { before: '', wrong: '', after: '', cutBefore: false, cutAfter: false },
  });

  it('shifts later unapplied findings by the change in length and leaves earlier ones', () => {
    const list = [issue(0, 2), issue(5, 6), issue(10, 12), issue(20, 21, true)];
    const next = afterFix(list, 1, 'abc');
    expect(next.map((i) => [i.start, i.end, i.applied])).toEqual([[0, 2, false], [5, 8, true], [12, 14, false], [20, 21, true]]);
  });

  it('recognises the finding an apply request names, and nothing else', () => {
    const i = issue(5, 6);
    expect(fixText(i)).toBe('yy');
    expect(sameIssue({ start: 5, end: 6, wrong: 'x', fix: 'yy' }, i)).toBe(true);
    expect(sameIssue({ start: 5, end: 6, wrong: 'x', fix: 'zz' }, i)).toBe(false);
    expect(sameIssue({ start: 7, end: 8, wrong: 'x', fix: 'yy' }, i)).toBe(false);
  });
});

describe('the status after a run', () => {
  it.each([
    [{ located: 0, reported: 0, unlocated: 0, windows: 1 }, STATUS_NONE],
    [{ located: 2, reported: 2, unlocated: 0, windows: 1 }, '共 2 处参考标记：点击卡片定位；「修改」一键替换该处（勿盲信误伤专有词）。'],
    [{ located: 2, reported: 3, unlocated: 1, windows: 1 }, '共 2 处参考标记：点击卡片定位；「修改」一键替换该处（勿盲信误伤专有词）。AI 标出 3 处，其中 1 处未能在正文中定位。'],
    [{ located: 0, reported: 3, unlocated: 3, windows: 2 }, '正文较长，已分 2 段逐段分析。AI 标出 3 处，其中 3 处未能在正文中定位；正文可能已改动，可点击「重新分析」。'],
  ])('%o', (run, text) => {
    expect(finishedStatus(run)).toBe(text);
  });
});
