import { describe, expect, it } from 'vitest';
import { searchBook, snippetText } from '../../../../../src/features/manuscript/body/search';
import { chapter } from './fixtures';

describe('searchBook', () => {
  it('gives 14 characters each side of a two-character hit, with ellipses where it cuts', () => {
    const text = `${'甲'.repeat(20)}目标${'乙'.repeat(20)}`;
    const { cards } = searchBook([chapter('第1章 起', text)], '目标');
    expect(cards).toHaveLength(1);
    expect(cards[0]).toMatchObject({ head: '第1章 起', start: 20, end: 22 });
    expect(cards[0].snippet).toMatchObject({ before: '甲'.repeat(14), after: '乙'.repeat(14), cutStart: true, cutEnd: true });
    expect(snippetText(cards[0].snippet)).toBe(`…${'甲'.repeat(14)}目标${'乙'.repeat(14)}…`);
  });

  it('matches case-insensitively without overlaps and falls back to the title', () => {
    const { cards, totalHits, footer } = searchBook(
      [chapter('第1章', 'aAaA xx AA'), chapter('第2章 AA 在标题', '无')],
      'aa',
    );
    expect(cards.map((c) => [c.position, c.start])).toEqual([[0, 0], [0, 2], [0, 8], [1, 0]]);
    expect(cards[3].snippet).toBeNull();
    expect(snippetText(null)).toBe('（关键词在章节标题中）');
    expect(totalHits).toBe(4);
    expect(footer).toBeNull();
  });

  it('caps the cards at 120 but counts every hit', () => {
    const chapters = [chapter('第1章', '的'.repeat(100)), chapter('第2章', '的'.repeat(100))];
    const result = searchBook(chapters, ' 的 ');
    expect(result.cards).toHaveLength(120);
    expect(result.footer).toBe('全书共 200 处，此处最多展示 120 条；可缩短关键词或分次检索。');
    expect(searchBook(chapters, '无此词').footer).toBe('全书无匹配，请尝试其它关键词');
  });
});
