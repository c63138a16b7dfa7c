import { describe, expect, it } from 'vitest';
import { createProject, type Character, type Project } from '../../../../../src/core/model';
import { LabelReader, isValidRelationLabel } from '../../../../../src/features/bible/characters/labels';
import { NameMatcher, nameVariants } from '../../../../../src/features/bible/characters/matcher';
import {
  bindAllMessage, bindAllRelations, bindMessage, bindRelationsFromDescription, suggestRelationLabel,
} from '../../../../../src/features/bible/characters/records';

let seq = 0;
function person(name: string, description = '', extra: Partial<Character> = {}): Character {
  seq += 1;
  return { id: `c${seq}`, name, affiliation: '未知', abilities: '未知', description, changelog: [], x: 0, y: 0, fontSize: 16, ...extra };
}

function cast(...people: Character[]): Project {
  const p = createProject('测试');
  p.characters = people;
  p.relations = [];
  return p;
}

const labelOf = (text: string, name: string, known: string[] = [name]) => new LabelReader(known).labelFor(text, name);

describe('name variants and matching', () => {
  it('splits names at the middle dot, drops short parts, sorts longest first', () => {
    expect(nameVariants(' 艾琳·星野 ')).toEqual(['艾琳·星野', '艾琳', '星野']);
    expect(nameVariants('A・星野')).toEqual(['A・星野', '星野']);
    expect(nameVariants('')).toEqual([]);
  });

  it('finds names literally, ignores one-character names and names inside longer names', () => {
    const m = new NameMatcher([
      { id: 'a', name: '林(青)' }, { id: 'b', name: '林青' }, { id: 'c', name: '林青云' }, { id: 'd', name: '王' }, { id: 'e', name: '星野' },
    ]);
    expect(m.mentioned('林(青)来了')).toEqual(['a']);
    expect(m.mentioned('林青云与王五同行')).toEqual(['c']);
    expect(m.mentioned('林青云与林青')).toEqual(['c', 'b']);
    expect(m.mentioned('星野和林青', ['星野'])).toEqual(['b']);
  });
});

describe('relation labels', () => {
  it.each([
    ['与林青是师徒。', '林青', '师徒'],
    ['她与林青是师徒关系。', '林青', '师徒'],
    ['林青（师兄）常来', '林青', '师兄'],
    ['她是林青的妹妹。', '林青', '妹妹'],
    ['关系：林青（宿敌）；苏瑶（挚友）', '苏瑶', '挚友'],
    ['林青是宿敌之一', '林青', '宿敌'],
    ['自幼与林青相识，两人是青梅竹马', '林青', '青梅竹马'],
  ])('%s → %s gets %s', (text, name, label) => {
    expect(labelOf(text, name)).toBe(label);
  });

  it('never throws on names that look like patterns', () => {
    expect(labelOf('与林(青)是师徒。', '林(青)')).toBe('师徒');
    expect(labelOf('a.b*c的朋友', 'a.b*c')).toBe('朋友');
  });

  it('an occurrence inside a longer name is not the shorter name', () => {
    expect(labelOf('林青云的师父', '林青', ['林青', '林青云'])).toBeNull();
    expect(labelOf('林青云的师父来了，林青是仇人', '林青', ['林青', '林青云'])).toBe('仇人');
  });

  it('rejects labels that are too long or short, end in a particle, or contain the name', () => {
    expect(isValidRelationLabel('星野姐', '艾琳·星野')).toBe(false);
    expect(isValidRelationLabel('师', '林青')).toBe(false);
    expect(isValidRelationLabel('曾经的', '林青')).toBe(false);
    expect(isValidRelationLabel('.师兄', '林青')).toBe(false);
    expect(isValidRelationLabel('师兄', '林青')).toBe(true);
  });
});

describe('binding from profiles', () => {
  it('adds relations for mentioned characters, including by a name variant, and reports them', () => {
    const a = person('主角', '与林青是师徒。星野的妹妹就是她。');
    const lin = person('林青');
    const eileen = person('艾琳·星野');
    const p = cast(a, lin, eileen);
    const r = bindRelationsFromDescription(p, a, a.description!);
    expect(r).toMatchObject({ added: 2, updated: 0, matched: 2 });
    expect(p.relations.map((x) => [x.sourceId, x.targetId, x.label])).toEqual([[a.id, lin.id, '师徒'], [a.id, eileen.id, '妹妹']]);
    expect(bindMessage(a.description!, r)).toBe('已根据简介绑定关系：新建 2 条');
    const again = bindRelationsFromDescription(p, a, a.description!);
    expect(bindMessage(a.description!, again)).toBe('关系已是最新，无需变更');
  });

  it('reports empty text, nobody mentioned and mentioned without label', () => {
    const a = person('主角');
    const p = cast(a, person('林青'), person('草稿人', '', { status: 'draft' }));
    const run = (t: string) => bindMessage(t, bindRelationsFromDescription(p, a, t));
    expect(run('  ')).toBe('简介为空，无法从简介绑定关系');
    expect(run('草稿人出现了')).toBe('简介中未提及关系网里已有的角色');
    expect(run('林青出现了')).toBe('提及 1 人，但未识别关系标签（请检查简介写法）');
    expect(p.relations).toEqual([]);
  });

  it('keeps a label the writer typed, and updates an outdated inferred one', () => {
    const a = person('主角', '与林青是宿敌。');
    const lin = person('林青');
    const p = cast(a, lin);
    p.relations.push({ id: 'r1', sourceId: lin.id, targetId: a.id, label: '旧识', labelOrigin: 'writer' });
    expect(bindRelationsFromDescription(p, a, a.description!)).toMatchObject({ added: 0, updated: 0 });
    expect(p.relations[0].label).toBe('旧识');
    p.relations[0] = { id: 'r1', sourceId: lin.id, targetId: a.id, label: '旧识' };
    expect(bindRelationsFromDescription(p, a, a.description!)).toMatchObject({ updated: 1 });
    expect(p.relations).toHaveLength(1);
    expect(p.relations[0].label).toBe('宿敌');
  });

  it('binding everyone twice: profiles of both ends never flip a pair, the second run finds nothing new', () => {
    const a = person('师尊', '林青是徒弟。');
    const lin = person('林青', '师尊是师父。');
    const p = cast(a, lin, person('无名'));
    const first = bindAllRelations(p);
    expect(first).toMatchObject({ added: 1, updated: 0 });
    expect(p.relations).toHaveLength(1);
    const second = bindAllRelations(p);
    expect(bindAllMessage(second)).toBe('未从简介中识别到可绑定的新关系');
    expect(p.relations[0].label).toBe('徒弟');
  });

  it('bind-all messages for an empty cast and empty profiles', () => {
    expect(bindAllMessage(bindAllRelations(cast()))).toBe('关系网上暂无角色卡');
    expect(bindAllMessage(bindAllRelations(cast(person('甲乙'), person('丙丁'))))).toBe('角色简介均为空，无法绑定关系');
  });
});

describe('suggested label for a new relation', () => {
  it('takes the existing label, else what either card says, else nothing', () => {
    const a = person('主角');
    const b = person('林青', '', { changelog: [{ chapterId: '', chapterTitle: '第1章', summary: '', description: '拜主角的师父为师' }] });
    const c = person('路人');
    const p = cast(a, b, c);
    expect(suggestRelationLabel(p, a.id, a.id)).toBe('');
    expect(suggestRelationLabel(p, a.id, c.id)).toBe('');
    expect(suggestRelationLabel(p, a.id, b.id)).toBe('师父');
    p.relations.push({ id: 'r', sourceId: b.id, targetId: a.id, label: ' 同门 ' });
    expect(suggestRelationLabel(p, a.id, b.id)).toBe('同门');
  });
});
