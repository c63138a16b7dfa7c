import { describe, expect, it } from 'vitest';
import type { Character, OutlineItem } from '../../../../../src/core/model';
import { growthEntries, mergeChangelog, resolveChapterLabel } from '../../../../../src/features/bible/characters/growth';

const chapter = (id: string, title: string, order: number, extra: Partial<OutlineItem> = {}): OutlineItem =>
  ({ id, title, order, content: '', novelOnly: true, ...extra });

// A prologue before chapter 1, and chapter 120 stored early in the list.
const book = [
  chapter('p', '序章 风起', 1),
  chapter('c1', '第1章 入门', 2),
  chapter('c2', '第二章 试炼', 3),
  chapter('c120', '第一百二十章 终局', 4),
];

describe('chapter labels', () => {
  it.each([
    ['', '未标章节'],
    ['【番外】', '番外'],
    ['第1章', '第1章 入门'],
    ['第 2 章', '第二章 试炼'],
    ['第一百二十章', '第一百二十章 终局'],
    ['第4章', '第一百二十章 终局'],
    ['第9章', '第9章'],
    ['楔子', '楔子'],
  ])('%j resolves to %j', (label, title) => {
    expect(resolveChapterLabel(label, book)).toBe(title);
  });
});

describe('growth lines', () => {
  it('splits the section at chapter markers and stops at the next heading line', () => {
    const text = '青年剑客。\n成长线：第1章：初入宗门。【番外】\n夜访故人\n第一百二十章 登顶\n动机：复仇\n第2章 不属于成长线';
    expect(growthEntries(text, book).map((e) => [e.chapterTitle, e.description])).toEqual([
      ['第1章 入门', '初入宗门。'],
      ['番外', '夜访故人'],
      ['第一百二十章 终局', '登顶'],
    ]);
    expect(growthEntries(text, book)[0].summary).toBe('初入宗门');
  });

  it('text without markers is one entry under the default title; a marker never spans lines', () => {
    expect(growthEntries('成长线：【未完\n一路成长】', [])).toEqual([
      { chapterId: '', chapterTitle: '小栖归纳', summary: '【未完', description: '【未完\n一路成长】' },
    ]);
    expect(growthEntries('只有简介', book)).toEqual([]);
    expect(growthEntries('成长线：第1章', book)).toMatchObject([{ chapterTitle: '小栖归纳', description: '第1章' }]);
  });
});

describe('merging growth records', () => {
  it('overwrites the entry with the same title in place and puts new titles first', () => {
    const c: Character = {
      id: 'c', changelog: [{ chapterId: 'x', chapterTitle: '第1章 入门', summary: '旧', description: '旧文', note: '留' }],
    };
    mergeChangelog(c, [
      { chapterTitle: ' 第1章 入门 ', description: ' 新的成长。后续 ' },
      { chapterTitle: '', description: '无章' },
      { chapterTitle: '第二章 试炼', summary: '给定', description: '试炼' },
    ]);
    expect(c.changelog).toEqual([
      { chapterId: '', chapterTitle: '第二章 试炼', summary: '给定', description: '试炼' },
      { chapterId: '', chapterTitle: '未标章节', summary: '无章', description: '无章' },
      { chapterId: '', chapterTitle: '第1章 入门', summary: '新的成长', description: '新的成长。后续', note: '留' },
    ]);
  });
});
