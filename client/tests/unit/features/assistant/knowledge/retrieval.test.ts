// Entries built from the project, their scores and the tiered choice between the knowledge base
// and the ticked chapters.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildKnowledgeEntries, clearKnowledgeCache, FEEDBACK_KEY, knowledgeEntries, recordRetrievalFeedback, retrieveEntries,
  tieredRetrieve, type KnowledgeScope,
} from '../../../../../src/features/assistant/knowledge';
import { scoreEntries } from '../../../../../src/features/assistant/knowledge/retrieval';
import { bookProject, chapter, chapters } from './fixture';

beforeEach(() => {
  localStorage.clear();
  clearKnowledgeCache();
});

const ids = (list: { id: string }[]) => list.map((e) => e.id);

describe('entries', () => {
  it('builds every kind in order, with the blocks the packs quote', () => {
    const p = bookProject();
    const entries = buildKnowledgeEntries(p, { bodyChapterIds: ['ch2'] });
    expect(ids(entries)).toEqual([
      'setting_s1', 'setting_s2', 'character_c1', 'character_c2', 'character_c3', 'relation_r1',
      'outlineMain_o1', 'outlineDetail_o2', 'location_l1', 'skill_t1_n1', 'skill_t1_n2', 'body_ch2',
    ]);
    const by = Object.fromEntries(entries.map((e) => [e.id, e]));
    expect(by.setting_s2.block).toBe('- [设定] 灵脉 / 灵脉分支\n  支脉');
    expect(by.character_c1.block).toBe('- [角色] 林澈\n  所属：青云宗\n  能力：御剑\n  简介：少年剑客，外号「小剑仙」');
    expect(by.character_c1.relatedIds).toEqual(['relation_r1']);
    expect(by.relation_r1).toMatchObject({ title: '林澈 · 苏晚', block: '- [关系] 林澈 — 师姐弟 — 苏晚', relatedIds: ['character_c1', 'character_c2'] });
    expect(by.outlineDetail_o2.block).toBe('- [细纲] 第一卷 入门 / 拜师\n  苏晚带路');
    expect(by.skill_t1_n2).toMatchObject({ title: '御剑术 → 支点', block: '- [剑诀] 御剑术 → 支点' });
    expect(by.body_ch2.block).toBe('- [正文] 第2章\n第2章的正文内容。');
    expect(entries.map((e) => e.order)).toEqual(entries.map((_, i) => i));
  });

  it('keeps draft settings out unless asked, and honours scope flags', () => {
    const p = bookProject();
    expect(ids(buildKnowledgeEntries(p, { includeDraftSettings: true })).includes('setting_s3')).toBe(true);
    const scope: KnowledgeScope = { scopes: { settings: false, relations: false, skillTrees: false, locations: false, outlineMain: false, outlineDetail: false } };
    expect(ids(buildKnowledgeEntries(p, scope))).toEqual(['character_c1', 'character_c2', 'character_c3']);
  });

  it('walks parent chains that loop without hanging', () => {
    const p = bookProject();
    p.settings = [
      { id: 'a', title: '甲', content: '', parentId: 'b', order: 1, emoji: '' },
      { id: 'b', title: '', content: '', parentId: 'a', order: 1, emoji: '' },
    ];
    p.outlines = [{ id: 'x', title: '环', columnId: 'col_outline', parentId: 'x', novelOnly: false }];
    p.skillTrees[0].nodes = [{ id: 'k1', kind: 'card', name: '一', parentId: 'k2' }, { id: 'k2', kind: 'card', name: '二', parentId: 'k1' }];
    const by = Object.fromEntries(buildKnowledgeEntries(p).map((e) => [e.id, e.block]));
    expect(by.setting_a).toBe('- [设定] 未命名 / 甲');
    expect(by.outlineMain_x).toBe('- [大纲] 环');
    expect(by.skill_t1_k1).toBe('- [剑诀] 二 → 一：一');
  });

  it('caches by project, edit time, list sizes and scope', () => {
    const p = bookProject();
    const first = knowledgeEntries(p, {});
    expect(knowledgeEntries(p, {})).toBe(first);
    p.characters.push({ id: 'c9', name: '新人' });
    expect(knowledgeEntries(p, {})).not.toBe(first);
    const again = knowledgeEntries(p, {});
    expect(knowledgeEntries(p, {}, Date.now() + 31_000)).not.toBe(again);
  });
});

describe('retrieveEntries', () => {
  it('takes the first entries in build order for a question without tokens', () => {
    const p = bookProject();
    p.outlines = chapters(100);
    const entries = buildKnowledgeEntries(p, { bodyChapterIds: p.outlines.map((c) => c.id) });
    const normal = retrieveEntries('？？！', entries, { project: p, maxChars: 1e9 });
    expect(normal.mode).toBe('full');
    expect(ids(normal.entries)).toEqual(ids(entries.slice(0, 32)));
    expect(retrieveEntries('……', entries, { project: p, maxEntries: 80, maxChars: 1e9 }).entries).toHaveLength(80);
  });

  it('finds a relation from one of its characters, named by an alias', () => {
    const p = bookProject();
    const r = retrieveEntries('小剑仙最近在做什么', buildKnowledgeEntries(p), { project: p });
    expect(r.mode).toBe('indexed');
    expect([...r.entityCharIds]).toEqual(['c1']);
    expect(ids(r.entries).slice(0, 2)).toEqual(['character_c1', 'relation_r1']);
  });

  it('never lets a one-character name match every question', () => {
    const p = bookProject();
    const r = scoreEntries('青云宗在哪里', buildKnowledgeEntries(p), { project: p });
    expect(r.entityCharIds.has('c3')).toBe(false);
    expect(r.scores.has('character_c3')).toBe(false);
  });

  it('puts the asked chapter first and its group neighbours at 55', () => {
    const p = bookProject();
    const all = p.outlines.filter((o) => o.columnId === null).map((o) => o.id);
    const scope = { bodyChapterIds: all };
    const entries = buildKnowledgeEntries(p, scope).filter((e) => e.kind === 'body');
    const { scores } = scoreEntries('第3章写了什么', entries, { project: p, scope });
    expect(scores.get('body_ch3')).toBeGreaterThanOrEqual(96);
    // Groups of five: ch1–5 holds ch3; neighbours are ch6–10 (no group before it).
    for (const id of ['ch1', 'ch2', 'ch4', 'ch5', 'ch6', 'ch10']) expect(scores.get(`body_${id}`)).toBeGreaterThanOrEqual(55);
    expect(scores.has('body_ch11')).toBe(false);
    expect(retrieveEntries('第3章写了什么', entries, { project: p, scope }).entries[0].id).toBe('body_ch3');
  });

  it('resolves 第N章 by the chapter number before the position', () => {
    const p = bookProject();
    p.outlines = [chapter('pro', 0, '楔子', '开场'), ...chapters(6)];
    const scope = { bodyChapterIds: p.outlines.map((c) => c.id) };
    const entries = buildKnowledgeEntries(p, scope);
    expect(retrieveEntries('第3章讲了啥', entries, { project: p, scope }).entries[0].id).toBe('body_ch3');
    expect(retrieveEntries('第十二章讲了啥', entries, { project: p, scope }).entries[0].id).not.toBe('body_ch6');
  });

  it('weighs marked entries 0.28 and other entries of a marked kind 0.5', () => {
    const p = bookProject();
    const entries = buildKnowledgeEntries(p);
    const q = '灵脉分支与青云峰';
    const before = scoreEntries(q, entries, { project: p }).scores;
    recordRetrievalFeedback(p.id, { entryIds: ['setting_s2'], kinds: ['setting'], reason: 'bad_cite' });
    const after = scoreEntries(q, entries, { project: p }).scores;
    expect(after.get('setting_s2')).toBeCloseTo(before.get('setting_s2')! * 0.28);
    expect(after.get('setting_s1')).toBeCloseTo(before.get('setting_s1')! * 0.5);
    expect(after.get('location_l1')).toBe(before.get('location_l1'));
    // Another project is untouched; an unreadable store reads as empty.
    expect(scoreEntries(q, entries, { project: { ...p, id: 'other' } }).scores.get('setting_s2')).toBe(before.get('setting_s2'));
    localStorage.setItem(FEEDBACK_KEY, '{broken');
    expect(scoreEntries(q, entries, { project: p }).scores.get('setting_s2')).toBe(before.get('setting_s2'));
  });

  it('caps the kept entries by characters, always keeping the first', () => {
    const p = bookProject();
    p.outlines = [chapter('big', 1, '长章', '灵'.repeat(15_000))];
    const entries = buildKnowledgeEntries(p, { bodyChapterIds: ['big'] });
    const r = retrieveEntries('长章与灵脉', entries, { project: p, maxChars: 10_000 });
    expect(ids(r.entries)).toEqual(['body_big']);
  });
});

describe('tieredRetrieve', () => {
  it('answers from the knowledge base when it is enough', () => {
    const p = bookProject();
    const r = tieredRetrieve('林澈和苏晚是什么关系', p, {});
    expect(r).toMatchObject({ tier: 1, suggestBody: false, bodyFallback: false, mode: 'indexed', intent: 'relation' });
    expect(ids(r.entries)).toContain('relation_r1');
  });

  it('suggests ticking chapters when the knowledge base misses and none are ticked', () => {
    const p = bookProject();
    // An appearance question needs a character card that describes looks; a named character
    // would have been enough on its own.
    const r = tieredRetrieve('白衣女子穿着什么', p, {});
    expect(r).toMatchObject({ tier: 1, suggestBody: true, entries: [] });
    expect(r.kbAttemptCount).toBeGreaterThan(0);
  });

  it('reads the ticked chapters when the knowledge base misses', () => {
    const p = bookProject();
    p.outlines.push(chapter('ch13', 13, '第13章', '一位白衣女子穿着长裙，怀抱古琴。'));
    const hit = tieredRetrieve('白衣女子穿着什么', p, { bodyChapterIds: ['ch13', 'ch1'] });
    expect(hit).toMatchObject({ tier: 2, bodyFallback: true, bodyNotFound: false });
    expect(hit.entries[0].id).toBe('body_ch13');
  });

  it('reads only bodies for induction and full-text requests', () => {
    const p = bookProject();
    expect(tieredRetrieve('归纳人物', p, { smartSummaryAction: 'characters' })).toMatchObject({ mode: 'body_summary', tier: 1, suggestBody: true });
    expect(tieredRetrieve('归纳人物', p, { smartSummaryAction: 'characters', bodyChapterIds: ['gone'] }))
      .toMatchObject({ tier: 2, bodyFallback: true, bodyNotFound: true });
    const all = tieredRetrieve('归纳人物', p, { smartSummaryAction: 'characters', bodyChapterIds: ['ch1', 'ch2'] });
    expect(all).toMatchObject({ mode: 'body_summary', tier: 2, bodyFallback: true });
    expect(ids(all.entries)).toEqual(['body_ch1', 'body_ch2']);
  });

  it('accepts a macro question at tier 1 with chapter summaries first', () => {
    const p = bookProject();
    p.xiaoqi = { version: 1, chapterGroups: [] };
    const r = tieredRetrieve('全书主线是什么', p, {});
    expect(r).toMatchObject({ tier: 1, intent: 'macro', suggestBody: false });
    expect(r.entries[0].kind).toBe('outlineMain');
  });
});

describe('feedback store', () => {
  it('counts marks per project and keeps the 200 most marked entry ids', () => {
    recordRetrievalFeedback('p1', { entryIds: ['keep'], kinds: ['body'], reason: 'off_topic' });
    recordRetrievalFeedback('p1', { entryIds: ['keep', ...Array.from({ length: 205 }, (_, i) => `e${i}`)], kinds: ['body'], reason: 'bad_cite' });
    const rec = JSON.parse(localStorage.getItem(FEEDBACK_KEY)!).p1;
    expect(Object.keys(rec.entries)).toHaveLength(200);
    expect(rec.entries.keep).toBe(2);
    expect(rec.kinds).toEqual({ body: 2 });
    expect(rec.lastReason).toBe('bad_cite');
    // The oldest of the equally marked go first.
    expect(rec.entries.e0).toBeUndefined();
    expect(rec.entries.e204).toBe(1);
  });
});
