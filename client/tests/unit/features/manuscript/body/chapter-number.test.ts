import { describe, expect, it } from 'vitest';
import {
  chapterLabel, composeChapterTitle, parseChapterNumber, splitChapterTitle, stripChapterPrefix,
} from '../../../../../src/features/manuscript/body/chapter-number';

describe('parseChapterNumber', () => {
  it.each([
    ['第十二章', 12],
    ['第 十二 章 风起', 12],
    ['第二十章', 20],
    ['第一百零五章', 105],
    ['第两千章', 2000],
    ['第007章', 7],
    ['第一二三章', 3],
    ['第十章', 10],
    ['第一千零一章', 1001],
    ['  第3章 前有空格', 3],
    ['第〇五章', 5],
    ['第0章', null],
    ['第零章', null],
    ['第1十章', null],
    ['第一万章', null],
    ['第章', null],
    ['序章', null],
    ['3章', null],
  ])('%s → %s', (title, expected) => {
    expect(parseChapterNumber(title)).toBe(expected);
  });
});

describe('title parts', () => {
  it('strips and splits the number prefix with its separators', () => {
    expect(stripChapterPrefix('第3章·　 夜雨')).toBe('夜雨');
    expect(splitChapterTitle('第 3 章  夜雨 ')).toEqual({ prefix: '第 3 章', subtitle: '夜雨' });
    expect(splitChapterTitle('楔子')).toEqual({ prefix: '', subtitle: '楔子' });
  });

  it('labels by the title number, else by position', () => {
    expect(chapterLabel({ title: '第十二章 x' }, 0)).toBe('第12章');
    expect(chapterLabel({ title: '楔子' }, 4)).toBe('第5章');
  });

  it('composes a committed edit', () => {
    expect(composeChapterTitle(' 第3章 ', ' 夜雨 ', true, '第3章')).toBe('第3章 夜雨');
    // Without a prefix of its own, typing the placeholder label counts as no prefix.
    expect(composeChapterTitle('第5章', '楔子', false, '第5章')).toBe('楔子');
    expect(composeChapterTitle('', '', true, '第1章')).toBe('未命名章节');
  });
});
