import { describe, expect, it } from 'vitest';
import {
  fileChapterNumber, PART_SIZE, splitIntoChapters, splitIntoParts, type ImportFile,
} from '../../../../../src/features/tools/import/chapters';

const body = (tag: string) => `${tag}的正文，足够长的一段文字，用来确认章节内容不会被当作空章丢弃。`;
const f = (name: string, content: string): ImportFile => ({ name, content });
const titles = (files: ImportFile[]) => splitIntoChapters(files).map((c) => c.title);

describe('chapter numbers in file names', () => {
  it.each([
    ['第3章 重逢.txt', 3], ['第十二章.md', 12], ['第 7 回 夜奔.docx', 7], ['第一回.txt', 1], ['Chapter 9.TXT', 9],
    ['chapter12-end.md', 12], ['第０５章.txt', 5], ['第0章.txt', null], ['后记.txt', null], ['序 第1章.txt', null],
  ])('%s → %s', (name, n) => {
    expect(fileChapterNumber(name)).toBe(n);
  });
});

describe('file-name mode', () => {
  it('takes a single numbered file whole even when it holds several headings', () => {
    const text = `第1章 一\n${body('一')}\n第2章 二\n${body('二')}`;
    const chapters = splitIntoChapters([f('第3章 重逢.txt', text)]);
    expect(chapters).toEqual([{ title: '第3章 重逢', content: text, order: 3 }]);
  });

  it('sorts numbered files by number, then title', () => {
    expect(titles([f('第10章.txt', 'x'), f('第2章 乙.md', 'y'), f('第2章 甲.md', 'z'), f('第一章.txt', 'w')]))
      .toEqual(['第一章', '第2章 甲', '第2章 乙', '第10章']);
  });

  it('is not used when one of several files is unnumbered; their text is split by headings', () => {
    const files = [f('第1章.txt', `第1章 起\n${body('一')}`), f('第2章.txt', `第2章 承\n${body('二')}`), f('后记.txt', '写在最后的话，感谢每一位读者。')];
    const chapters = splitIntoChapters(files);
    expect(chapters.map((c) => c.title)).toEqual(['第1章 起', '第2章 承', '后记']);
    expect(chapters.every((c) => c.order === undefined)).toBe(true);
    expect(chapters[2].content).toBe('写在最后的话，感谢每一位读者。');
  });
});

describe('heading mode', () => {
  it.each([
    ['leading spaces and U+3000', `   第一章 甲\n${body('甲')}\n\u3000\u3000第二章 乙\n${body('乙')}`, ['第一章 甲', '第二章 乙']],
    ['markdown marks', `# 第1章 甲\n${body('甲')}\n## 第2章 乙\n${body('乙')}`, ['第1章 甲', '第2章 乙']],
    ['a short leading word', `    正文 第一回 甲\n${body('甲')}\n《》目录 第二回　乙\n${body('乙')}`, ['第一回 甲', '第二回　乙']],
    ['zero-padded numbers and 回', ` 第01回 甲\n${body('甲')}\n 第02回 乙\n${body('乙')}`, ['第01回 甲', '第02回 乙']],
    ['English headings', `Chapter 1 Dawn\n${body('a')}\nCHAPTER 2\n${body('b')}`, ['Chapter 1 Dawn', 'CHAPTER 2']],
    ['headings run on without a space', `第一回宴桃园\n${body('甲')}\n第二回斩黄巾\n${body('乙')}`, ['第一回宴桃园', '第二回斩黄巾']],
    ['prose that opens like a heading', `第1章 甲\n第二节课结束后，他走出教室。\n第一回合他就输了！\n第2章 乙\n${body('乙')}`, ['第1章 甲', '第2章 乙']],
    ['volume headings with nothing under them vanish', `第一卷 风起\n第1章 甲\n${body('甲')}\n第2章 乙\n${body('乙')}`, ['第1章 甲', '第2章 乙']],
  ])('%s', (_label, text, expected) => {
    expect(titles([f('book.txt', text)])).toEqual(expected);
  });

  it('applies the 80-character limit to the whole line, leading word included', () => {
    const long = `正文 第三章 ${'很'.repeat(76)}`; // 83 characters, its heading part alone would fit
    const text = `第1章 甲\n${body('甲')}\n第2章 乙\n${body('乙')}\n${long}\n${body('丙')}`;
    const chapters = splitIntoChapters([f('a.txt', text)]);
    expect(chapters.map((c) => c.title)).toEqual(['第1章 甲', '第2章 乙']);
    expect(chapters[1].content.includes(long)).toBe(true);
  });

  it('keeps text before the first heading as its own chapter, with named parts such as 楔子', () => {
    const text = `《某书》\n作者：某人\n\n 楔子 缘起\n${body('楔子')}\n第1回 甲\n${body('甲')}\n第2回 乙\n${body('乙')}`;
    const chapters = splitIntoChapters([f('某书.txt', text)]);
    expect(chapters.map((c) => c.title)).toEqual(['卷首', '楔子 缘起', '第1回 甲', '第2回 乙']);
    expect(chapters[0].content).toBe('《某书》\n作者：某人');
  });

  it('never puts file separators into chapter text and names a file\'s lead-in after the file', () => {
    const files = [f('上.txt', `序言部分的内容写在这里，交代故事背景。\n第1章 甲\n${body('甲')}`), f('下.txt', `第2章 乙\n${body('乙')}`)];
    const chapters = splitIntoChapters(files);
    expect(chapters.map((c) => c.title)).toEqual(['上', '第1章 甲', '第2章 乙']);
    expect(chapters.map((c) => c.content).join('')).not.toMatch(/---/);
  });
});

describe('parts mode', () => {
  it('cuts text with fewer than two headings into parts after sentence ends', () => {
    const sentence = '他走过长长的街道，看见灯火一盏一盏亮起来。';
    const text = `第1章 唯一\n${sentence.repeat(600)}`;
    const parts = splitIntoChapters([f('a.txt', text)]);
    expect(parts.map((p) => p.title).slice(0, 3)).toEqual(['第 1 部分', '第 2 部分', '第 3 部分']);
    for (const p of parts.slice(0, -1)) {
      expect(p.content.length).toBeLessThanOrEqual(PART_SIZE);
      expect(p.content.length).toBeGreaterThan(PART_SIZE * 0.8);
      expect(p.content.endsWith('。')).toBe(true);
    }
    const squeeze = (t: string) => t.replace(/\s+/g, '');
    expect(squeeze(parts.map((p) => p.content).join('')) === squeeze(text)).toBe(true);
  });

  it('looks past the window for a sentence end, else cuts at 5000 exactly', () => {
    const run = '字'.repeat(5100);
    expect(splitIntoParts(`${run}。后文`).map((p) => p.content.length)).toEqual([5101, 2]);
    expect(splitIntoParts('字'.repeat(12000)).map((p) => p.content.length)).toEqual([5000, 5000, 2000]);
  });
});
