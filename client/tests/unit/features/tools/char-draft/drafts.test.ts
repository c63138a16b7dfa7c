import { describe, expect, it } from 'vitest';
import { createProject, type Character, type Project, type Relation } from '../../../../../src/core/model';
import {
  bindDraft, deleteDrafts, draftRows, dropDraftAsCard, mergeBoundDrafts, mergeField, mergeMessage, placeDrafts, repairDraftNames,
} from '../../../../../src/features/tools/char-draft/drafts';
import { readMainMessage, readToolMessage } from '../../../../../src/features/tools/char-draft/protocol';

const card = (id: string, name: string, extra: Partial<Character> = {}): Character =>
  ({ id, name, affiliation: '未知', abilities: '未知', description: '', changelog: [], x: 100, y: 100, ...extra });
const draft = (id: string, name: string, extra: Partial<Character> = {}): Character => card(id, name, { status: 'draft', x: 0, y: 0, ...extra });
const rel = (id: string, sourceId: string, targetId: string, label = ''): Relation => ({ id, sourceId, targetId, label });

function project(characters: Character[], relations: Relation[] = []): Project {
  const p = createProject('测试');
  p.characters = characters;
  p.relations = relations;
  return p;
}

describe('merging bound drafts', () => {
  it('merges fields, placeholders counting as empty, and moves relations to the card', () => {
    const p = project([
      card('t', '林青云', { affiliation: '未知', abilities: '御剑术', description: '青云宗大弟子' }),
      card('o', '苏晚晴'),
      card('k', '韩烈'),
      draft('d', '林青云', {
        mergeTargetId: 't', affiliation: '青云宗', abilities: '未知', description: '青云宗大弟子',
        changelog: [{ chapterId: '', chapterTitle: '第3章', summary: '出山', description: '出山历练' }],
      }),
    ], [rel('r1', 'd', 'o', '师妹'), rel('r2', 'd', 't', '同一人'), rel('r3', 't', 'k', '宿敌'), rel('r4', 'k', 'd', '对手')]);
    const r = mergeBoundDrafts(p);
    expect(r).toEqual({ merged: 1, failed: 0, removed: ['d'] });
    const t = p.characters.find((c) => c.id === 't')!;
    expect([t.affiliation, t.abilities, t.description]).toEqual(['青云宗', '御剑术', '青云宗大弟子']);
    expect(t.changelog?.map((e) => e.chapterTitle)).toEqual(['第3章']);
    expect(p.characters.map((c) => c.id)).toEqual(['t', 'o', 'k']);
    // r1 moves to the card; r2 would join the card with itself; r4 repeats the pair of r3.
    expect(p.relations.map((x) => [x.id, x.sourceId, x.targetId])).toEqual([['r1', 't', 'o'], ['r3', 't', 'k']]);
    expect(mergeMessage(r)).toBe('已合并 1 张角色卡');
  });

  it('drops a binding whose card is gone and reports it', () => {
    const p = project([card('a', '甲'), draft('d', '乙', { mergeTargetId: 'gone' }), draft('e', '丙', { mergeTargetId: 'a' })]);
    const r = mergeBoundDrafts(p);
    expect([r.merged, r.failed]).toEqual([1, 1]);
    expect(p.characters.find((c) => c.id === 'd')?.mergeTargetId).toBeUndefined();
    expect(mergeMessage(r)).toBe('已合并 1 张角色卡，1 张绑定已失效');
    expect(mergeMessage({ merged: 0, failed: 2, removed: [] })).toBe('合并失败：目标角色不存在');
  });

  it('gives a placeholder card the name the draft reveals', () => {
    const p = project([card('t', '紫袍男子'), draft('d', '紫袍男子', { mergeTargetId: 't', description: '本名为「尤里斯·卡西安」' })]);
    mergeBoundDrafts(p);
    expect(p.characters[0].name).toBe('尤里斯·卡西安');
    expect(p.characters[0].description).toContain('亦称：紫袍男子');
  });

  it.each([
    ['青云宗', '', '青云宗'],
    ['', '青云宗', '青云宗'],
    ['未知', '青云宗', '青云宗'],
    ['青云宗大弟子', '大弟子', '青云宗大弟子'],
    ['甲', '乙', '甲\n\n乙'],
    ['未知', '未知', '未知'],
  ])('text merge %s + %s', (a, b, out) => {
    expect(mergeField(a, b)).toBe(out);
  });
});

describe('placing, binding and deleting', () => {
  it('places drafts step by step and ignores ids that are no drafts', () => {
    const p = project([draft('a', '甲'), card('b', '乙'), draft('c', '丙', { mergeTargetId: 'b' })]);
    const placed = placeDrafts(p, ['a', 'b', 'c', 'zz'], () => 0);
    expect(placed.map((c) => [c.id, c.x, c.y, c.status, c.mergeTargetId])).toEqual([
      ['a', 280, 280, undefined, undefined], ['c', 298, 292, undefined, undefined],
    ]);
  });

  it('drops a draft exactly at a point, or binds it to a graph card only', () => {
    const p = project([draft('a', '甲'), draft('b', '乙'), card('c', '丙')]);
    expect(dropDraftAsCard(p, 'a', { x: 12.5, y: -40 })).toMatchObject({ x: 12.5, y: -40 });
    expect(p.characters[0].status).toBeUndefined();
    expect(bindDraft(p, 'b', 'c')?.target.id).toBe('c');
    expect(bindDraft(p, 'b', 'a')?.target.id).toBe('a');
    expect(draftRows(p)).toEqual([{ id: 'b', name: '乙', target: '甲' }]);
    p.characters.push(draft('x', '戊'));
    expect(bindDraft(p, 'b', 'x')).toBeNull();
  });

  it('deleting a bound draft hands its relations to the card', () => {
    const p = project([card('t', '甲'), card('o', '乙'), draft('d', '甲二', { mergeTargetId: 't' }), draft('e', '丁')],
      [rel('r1', 'd', 'o', '好友'), rel('r2', 'e', 'o', '师徒')]);
    expect(deleteDrafts(p, ['d', 'e', 't'])).toBe(2);
    expect(p.relations.map((r) => [r.sourceId, r.targetId])).toEqual([['t', 'o']]);
    expect(p.characters.map((c) => c.id)).toEqual(['t', 'o']);
  });

  it('repairs draft names without touching graph cards', () => {
    const p = project([draft('a', '林青云亦称'), card('b', '某人亦称')]);
    expect(repairDraftNames(p)).toBe(true);
    expect(p.characters.map((c) => c.name)).toEqual(['林青云', '某人亦称']);
    expect(repairDraftNames(p)).toBe(false);
  });
});

describe('messages between the windows', () => {
  it('accepts well-formed messages and refuses the rest', () => {
    expect(readToolMessage({ type: 'place', to: 'w1', id: 'a' })).toEqual({ type: 'place', to: 'w1', id: 'a' });
    expect(readToolMessage({ type: 'place', id: 'a' })).toBeNull();
    expect(readToolMessage({ type: 'batchDelete', to: 'w1', ids: ['a', 3] })).toBeNull();
    expect(readToolMessage({ type: 'draftDragMove', to: 'w1', screenX: NaN, screenY: 1 })).toBeNull();
    expect(readToolMessage({ type: 'requestState' })).toEqual({ type: 'requestState', to: undefined, orphan: false });
    expect(readToolMessage('place')).toBeNull();
    const state = readMainMessage({ type: 'state', from: 'w1', payload: { rows: [{ id: 'a', name: '<b>甲</b>', target: null }, { id: 5 }], mergeDisabled: true } });
    expect(state).toMatchObject({ type: 'state', from: 'w1', payload: { rows: [{ id: 'a', name: '<b>甲</b>', target: null }], draftCount: 1 } });
    expect(readMainMessage({ type: 'state', payload: {} })).toBeNull();
  });
});
