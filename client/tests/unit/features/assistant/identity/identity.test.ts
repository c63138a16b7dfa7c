import { describe, expect, it } from 'vitest';
import type { Character, OutlineItem } from '../../../../../src/core/model';
import {
  applyRevealedName, chapterPosition, classifyCharacterEntry, differentPeople, isDescriptiveName, isJunkName, isPlaceholderName,
  isProperName, isTitleName, latestChapterMentioned, matchCharacter, mergeCharacterBatch, nameKey, nameMatchScore,
  normaliseCharacterEntry, relationCandidates, relationLabelStrength, repairDraftName, revealedName, sameCharacter, stripLabelSuffix,
} from '../../../../../src/features/assistant/identity';

let seq = 0;
const person = (name: string, extra: Partial<Character> = {}): Character => {
  seq += 1;
  return { id: `c${seq}`, name, affiliation: '', abilities: '', description: '', changelog: [], ...extra };
};
const chapter = (title: string, order: number): OutlineItem => ({ id: `ch${order}`, title, order, content: '', novelOnly: true });

describe('name classes', () => {
  it.each([
    // name, proper, descriptive, title, placeholder
    ['查德·诺瑞斯', true, false, false, false],
    ['林小雨', true, false, false, false],
    ['紫袍男子', false, true, false, true],
    ['某黑衣人', false, true, false, true],
    ['二王子', false, false, true, true],
    ['二王子查德·诺瑞斯', true, false, false, false],
    ['路易十四世', true, false, false, false],
    ['Alice', true, false, false, false],
    ['林', false, false, false, false],
  ])('%s', (name, proper, descriptive, title, placeholder) => {
    expect([isProperName(name), isDescriptiveName(name), isTitleName(name), isPlaceholderName(name)]).toEqual([proper, descriptive, title, placeholder]);
  });

  it('cleans label remnants and honorifics', () => {
    expect(stripLabelSuffix('「林青云」亦称')).toBe('林青云');
    expect(stripLabelSuffix('林青云：青云宗弟子')).toBe('林青云');
    expect(stripLabelSuffix('亦称')).toBe('');
    expect(nameKey('林小雨师姐')).toBe('林小雨');
    expect(nameKey('王兄')).toBe('王兄');
    expect(isJunkName('立即出发前往城北的客栈')).toBe(true);
    expect(isJunkName('待补充')).toBe(true);
    expect(isJunkName('林青云')).toBe(false);
  });
});

describe('revealed names', () => {
  it.each([
    ['本名为「尤里斯·卡西安」，常着紫袍', '尤里斯·卡西安'],
    ['此人即查德·诺瑞斯。', '查德·诺瑞斯'],
    ['黑衣人正是林青云。', '林青云'],
    ['吾名：艾琳', '艾琳'],
    // Prose after 即 / 正是 never turns into a name.
    ['他随即离开了客栈', ''],
    ['他立即转身', ''],
    ['大战即将开始', ''],
    ['这正是他要找的人', ''],
    ['此地即是边城', ''],
  ])('%s → %s', (text, name) => {
    expect(revealedName(text)).toBe(name);
  });

  it('a prose 即 renames nobody when an entry is applied to a placeholder card', () => {
    const card = person('紫袍男子');
    const entry = normaliseCharacterEntry({ name: '紫袍男子', description: '他随即离开了客栈' });
    expect(entry.name).toBe('紫袍男子');
    expect(applyRevealedName(card, entry)).toBe(false);
    expect(card.name).toBe('紫袍男子');
  });
});

describe('normalising entries', () => {
  it('splits a title from a personal name', () => {
    const e = normaliseCharacterEntry({ name: '二王子查德·诺瑞斯', description: '王国继承人之一' });
    expect(e.name).toBe('查德·诺瑞斯');
    expect(e._titlePrefix).toBe('二王子');
    expect(e.description).toContain('称谓：二王子');
    expect(e.description).toContain('亦称：二王子查德·诺瑞斯');
    expect(e.description!.indexOf('称谓')).toBeLessThan(e.description!.indexOf('亦称'));
  });

  it('takes a revealed name and renames the placeholder card on the graph', () => {
    const card = person('紫袍男子');
    const e = normaliseCharacterEntry({ name: '紫袍男子', description: '本名为「尤里斯·卡西安」，来自北境' }, [card]);
    expect(e.name).toBe('尤里斯·卡西安');
    expect(e._nameRevealed).toBe(true);
    expect(e.description).toMatch(/^亦称：紫袍男子/);
    const result = classifyCharacterEntry({ name: '紫袍男子', description: '本名为「尤里斯·卡西安」，来自北境' }, [card]);
    expect(result.kind).toBe('graph');
    expect(applyRevealedName(card, result.entry)).toBe(true);
    expect(card.name).toBe('尤里斯·卡西安');
    expect(card.description).toContain('亦称：紫袍男子');
  });

  it('marks an unrevealed placeholder as waiting for its name', () => {
    const e = normaliseCharacterEntry({ name: '蒙面剑客', description: '夜袭者' });
    expect(e.description).toContain('待补充：真名尚未在正文中揭示');
    expect(e._nameRevealed).toBe(false);
  });
});

describe('matching against the cast', () => {
  it('keeps two dotted names of one family apart, matches through honorifics', () => {
    expect(differentPeople('查德·诺瑞斯', '黛娜·诺瑞斯')).toBe(true);
    const cast = [person('查德·诺瑞斯'), person('林小雨师姐')];
    expect(matchCharacter('黛娜·诺瑞斯', cast)).toBeNull();
    expect(matchCharacter('林小雨', cast)?.name).toBe('林小雨师姐');
  });

  it('never merges through a one-character key', () => {
    const sima = person('司马长风');
    expect(nameMatchScore('风清扬', sima)).toBeLessThan(680);
    expect(matchCharacter('风清扬', [sima])).toBeNull();
    expect(sameCharacter('风清扬', '司马长风', [sima])).toBe(false);
  });

  it('scores exact, alias and near names in order', () => {
    const c = person('林青云', { description: '外号「青云剑」' });
    expect(nameMatchScore('林青云', c)).toBe(1000);
    expect(nameMatchScore('青云剑', c)).toBe(900);
    expect(nameMatchScore('林清云', c)).toBe(520);
    expect(nameMatchScore('赵大海', c)).toBe(0);
  });

  it('classifies drafts and new people', () => {
    const draft = person('苏晚晴', { status: 'draft' });
    expect(classifyCharacterEntry({ name: '苏晚晴' }, [draft]).kind).toBe('draft');
    expect(classifyCharacterEntry({ name: '陆沉舟' }, [draft]).kind).toBe('new');
  });
});

describe('batch merging', () => {
  it('keeps the dead and the leader in office apart', () => {
    const out = mergeCharacterBatch([
      { name: '罗德', description: '上一任会长，已故' },
      { name: '罗德', description: '现任会长，手段强硬' },
    ]);
    expect(out).toHaveLength(2);
  });

  it('merges a placeholder into the revealed name', () => {
    const out = mergeCharacterBatch([
      { name: '紫袍男子', description: '夜里出没' },
      { name: '尤里斯·卡西安', description: '亦称紫袍男子，北境法师' },
    ]);
    expect(out).toHaveLength(1);
    expect(out[0].name).toBe('尤里斯·卡西安');
    expect(out[0].description).not.toContain('待补充：真名尚未在正文中揭示');
  });
});

describe('draft names and relations', () => {
  it('repairs a draft name and keeps the old one', () => {
    const d = person('林青云亦称', { status: 'draft' });
    expect(repairDraftName(d)).toBe(true);
    expect(d.name).toBe('林青云');
    expect(d.description).toContain('亦称：林青云亦称');
    expect(repairDraftName(d)).toBe(false);
  });

  it('finds relation candidates in descriptions and conflicts', () => {
    const list = relationCandidates(
      [{ source: '甲某', target: '乙某', label: '敌人' }, { source: '乙某', target: '甲某', label: '敌对' }],
      [{ name: '黎昕', description: '黎昕是楚铭的青梅竹马' }, { name: '韩烈', description: '曾与魏长河交战，二人是宿敌' }],
      { mainOutlines: [{ title: '决战', summary: '黎昕与韩烈大战三百回合' }] },
    );
    expect(list).toEqual([
      { source: '甲某', target: '乙某', label: '敌对' },
      { source: '黎昕', target: '楚铭', label: '青梅竹马' },
      { source: '韩烈', target: '魏长河', label: '宿敌' },
      { source: '黎昕', target: '韩烈', label: '敌对' },
    ]);
    expect([relationLabelStrength('未知'), relationLabelStrength('宿敌'), relationLabelStrength('师父')]).toEqual([0, 32, 12]);
  });
});

describe('chapters', () => {
  const book = [chapter('第1章 出山', 1), chapter('', 2), chapter('第5章 夜袭', 3), chapter('终章', 4)];

  it.each([
    ['', 0],
    ['第1章 出山', 1],
    ['第5章', 3], // by the number in a title first
    ['第2章', 2], // by position second
    ['【终章】', 4],
    ['【不存在】', 0], // an empty title never matches a bracket label
    ['第99章', 0],
  ])('%s → %d', (label, position) => {
    expect(chapterPosition(label, book)).toBe(position);
  });

  it('takes the highest chapter of changelog and growth line', () => {
    const c = person('甲', { changelog: [{ chapterId: '', chapterTitle: '【终章】', summary: '', description: '' }] });
    expect(latestChapterMentioned(c, book)).toBe(4);
    expect(latestChapterMentioned(person('乙', { description: '成长线：第120章 登顶' }), book)).toBe(120);
    expect(latestChapterMentioned(person('丙'), book)).toBe(0);
  });
});
