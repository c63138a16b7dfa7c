// Ten-chapter summaries: status against the current text, generation through the model, and the
// summaries that stop serving once their chapters change or go.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  buildKnowledgeEntries, chapterSummaryStatus, clearKnowledgeCache, generateChapterSummaries, type SummaryRequest,
} from '../../../../../src/features/assistant/knowledge';
import { bookProject, chapters } from './fixture';

beforeEach(() => clearKnowledgeCache());

function project(n: number) {
  const p = bookProject();
  p.outlines = chapters(n);
  return p;
}

const reply = (text: string): SummaryRequest => vi.fn(async () => `  ${text}  `);

describe('chapter summaries', () => {
  it('generates each group in turn with the summary prompt and stores it', async () => {
    const p = project(23);
    const request = vi.fn<SummaryRequest>(async () => '  情节摘要  ');
    const progress: string[] = [];
    const touch = vi.fn();
    const r = await generateChapterSummaries(p, { request, touch, onProgress: (m) => progress.push(m) });
    expect(r).toEqual({ generated: 3, total: 3 });
    expect(progress).toEqual(['正在生成章节摘要（1/3）…', '正在生成章节摘要（2/3）…', '正在生成章节摘要（3/3）…']);
    const first = request.mock.calls[0][0];
    expect(first).toMatchObject({ feature: 'ai.assistant', temperature: 0.2, maxTokens: 900, timeoutMs: 300_000 });
    expect(first.messages[0].content).toMatch(/^你是栖文小栖的资料整理助手。请阅读以下小说章节（1~10章）/);
    expect(first.messages[0].content).toContain('项目：测试书\n\n章节内容：\n### 第1章\n第1章的正文内容。\n\n### 第2章');
    expect(first.messages[0].content.endsWith('\n\n请直接输出摘要正文，不要加标题。')).toBe(true);
    const groups = (p.xiaoqi as { chapterGroups: { id: string; label: string; summary: string }[] }).chapterGroups;
    expect(groups.map((g) => [g.id, g.label, g.summary])).toEqual([
      ['xq_sum_0', '1~10章', '情节摘要'], ['xq_sum_1', '11~20章', '情节摘要'], ['xq_sum_2', '21~23章', '情节摘要'],
    ]);
    expect(chapterSummaryStatus(p)).toMatchObject({ total: 3, ready: 3 });
    expect(touch).toHaveBeenCalledTimes(3);
  });

  it('goes stale when a chapter changes, even at the same length', async () => {
    const p = project(12);
    await generateChapterSummaries(p, { request: reply('摘要'), touch: () => {} });
    p.outlines[4].content = String(p.outlines[4].content).replace('正文', '原文');
    expect(chapterSummaryStatus(p).groups.map((g) => g.state)).toEqual(['stale', 'ready']);
    expect(buildKnowledgeEntries(p).filter((e) => e.kind === 'chapterSummary').map((e) => e.id)).toEqual(['chapterSummary_xq_sum_1']);
    const request = vi.fn<SummaryRequest>(async () => '新摘要');
    await generateChapterSummaries(p, { request, touch: () => {}, onlyMissing: true });
    expect(request).toHaveBeenCalledTimes(1);
    expect(chapterSummaryStatus(p).ready).toBe(2);
  });

  it('drops the summaries of deleted chapters', async () => {
    const p = project(15);
    await generateChapterSummaries(p, { request: reply('旧摘要'), touch: () => {} });
    p.outlines = p.outlines.slice(0, 8);
    clearKnowledgeCache();
    expect(buildKnowledgeEntries(p).some((e) => e.id === 'chapterSummary_xq_sum_1')).toBe(false);
    await generateChapterSummaries(p, { request: reply('新摘要'), touch: () => {} });
    const groups = (p.xiaoqi as { chapterGroups: { id: string }[] }).chapterGroups;
    expect(groups.map((g) => g.id)).toEqual(['xq_sum_0']);
  });

  it('stops at the first failure and keeps what was done', async () => {
    const p = project(25);
    let calls = 0;
    const request: SummaryRequest = async () => {
      calls++;
      if (calls === 2) throw new Error('服务暂不可用');
      return '摘要';
    };
    await expect(generateChapterSummaries(p, { request, touch: () => {} })).rejects.toThrow('服务暂不可用');
    expect(chapterSummaryStatus(p).groups.map((g) => g.state)).toEqual(['ready', 'missing', 'missing']);
    await expect(generateChapterSummaries(p, { request: async () => '   ', touch: () => {}, onlyMissing: true })).rejects.toThrow('回复为空');
  });

  it('cuts long chapters in the material', async () => {
    const p = project(10);
    p.outlines[0].content = '长'.repeat(5000);
    const request = vi.fn<SummaryRequest>(async () => '摘要');
    await generateChapterSummaries(p, { request, touch: () => {} });
    const content = request.mock.calls[0][0].messages[0].content;
    expect(content).toContain(`### 第1章\n${'长'.repeat(1200)}…\n\n### 第2章`);
  });
});
