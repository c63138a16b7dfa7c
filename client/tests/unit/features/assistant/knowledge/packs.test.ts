// Packs of at most 40000 characters, the statistics the answer pipeline reads, and the quoted
// material of an answer.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildKnowledgePacks, buildLocalExcerpt, buildSourcesText, clearKnowledgeCache, splitIntoPacks,
} from '../../../../../src/features/assistant/knowledge';
import { bookProject, chapter } from './fixture';

/** Chapters only: the knowledge base is left out, so retrieval reads the bodies. */
const OFF = { settings: false, characters: false, relations: false, outlineMain: false, outlineDetail: false, skillTrees: false, locations: false };

beforeEach(() => clearKnowledgeCache());

describe('packs', () => {
  it('cuts a 100000-character chapter into continued packs in deep read', () => {
    const p = bookProject();
    p.outlines = [chapter('big', 1, '长章', '风'.repeat(100_000))];
    const { packs, stats } = buildKnowledgePacks('长章写了什么', { scopes: OFF, bodyChapterIds: ['big'], deepRead: true }, p);
    const header = `# 项目：测试书\n更新时间：${p.modifiedAt}`;
    expect(stats).toMatchObject({ bodyFallback: true, retrievalTier: 2, truncated: false, multiPack: true });
    expect(packs.length).toBeGreaterThanOrEqual(3);
    for (const pack of packs) {
      expect(pack.length).toBeLessThanOrEqual(40_000);
      expect(pack.startsWith(`${header}\n`)).toBe(true);
    }
    expect(packs.filter((x) => x.includes('（条目续 2）'))).toHaveLength(1);
    expect(packs.some((x) => x.includes('（条目续 3）'))).toBe(true);
    expect(stats.totalChars).toBe(packs.reduce((n, x) => n + x.length, 0));
    // Nothing of the body is lost between the pieces.
    expect(packs.join('').split('风').length - 1).toBe(100_000);
  });

  it('keeps 75 packs of a larger set and marks it truncated', () => {
    const blocks = Array.from({ length: 80 }, (_, i) => `- [正文] 第${i + 1}章\n${'雨'.repeat(39_000)}`);
    const { packs, truncated } = splitIntoPacks([{ title: '小说正文', blocks }], '# 项目：甲');
    expect(packs).toHaveLength(75);
    expect(truncated).toBe(true);
  });

  it('starts a fresh pack for whatever does not fit and never keeps an empty one', () => {
    const { packs } = splitIntoPacks([{ title: '角色卡', blocks: ['a'.repeat(60), '  ', 'b'.repeat(60)] }], 'H', 100);
    expect(packs).toEqual([`H\n\n## 角色卡\n${'a'.repeat(60)}\n`, `H\n${'b'.repeat(60)}\n`]);
    expect(splitIntoPacks([], 'H').packs).toEqual(['H']);
  });

  it('has no packs when the knowledge base misses without ticked chapters', () => {
    const p = bookProject();
    const r = buildKnowledgePacks('白衣女子穿着什么', {}, p);
    expect(r.packs).toEqual([]);
    expect(r.stats).toMatchObject({ suggestBody: true, packCount: 0 });
  });
});

describe('sources', () => {
  it('leads with the retrieval mode and quotes each block', () => {
    const p = bookProject();
    const text = buildSourcesText('林澈和苏晚是什么关系', {}, p);
    expect(text.startsWith('（以下为相关项目资料摘录）\n\n- [')).toBe(true);
    expect(text).toContain('\n\n- [角色] 林澈\n  所属：青云宗');
    expect(text).toContain('- [关系] 林澈 — 师姐弟 — 苏晚');
    expect(buildSourcesText('白衣女子穿着什么', {}, p)).toBe('（已在角色卡、大纲与细纲等知识库中检索，未找到足够相关内容；未勾选正文，未继续检索正文）');
    expect(buildSourcesText('x', {}, null)).toBe('（未打开项目）');
  });

  it('caps quoted material and the local excerpt', () => {
    const p = bookProject();
    p.outlines = [chapter('big', 1, '长章', '云'.repeat(30_000))];
    const scope = { scopes: OFF, bodyChapterIds: ['big'], deepRead: true };
    const sources = buildSourcesText('长章写了什么', scope, p);
    expect(sources.endsWith('\n\n（引用内容过长，以上为部分摘录）')).toBe(true);
    expect(sources.length).toBe(12_000 + '\n\n（引用内容过长，以上为部分摘录）'.length);
    const normal = buildLocalExcerpt('长章写了什么', { scopes: OFF, bodyChapterIds: ['big'] }, p);
    expect(normal.endsWith('\n\n（当前为常规模式：若答案不够完整，可开启「超频模式」后重试。）')).toBe(true);
    expect(buildLocalExcerpt('长章写了什么', scope, p)).toBe(sources);
  });
});
