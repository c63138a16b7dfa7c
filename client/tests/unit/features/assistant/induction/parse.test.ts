import { describe, expect, it } from 'vitest';
import {
  cleanInductionReply, inductionDisplay, parseCharacterInduction, parseOutlineInduction, parseSettingInduction, parseSkillInduction,
  skillNodeReady, unusableReason,
} from '../../../../../src/features/assistant/induction';

describe('cleaning an induction answer', () => {
  it.each([
    ['a leading thinking section', '【思考过程】先看第1章。\n\n## 林玄\n定位：少年', '## 林玄\n定位：少年'],
    ['leading quoted material', '【引用资料】\n- [正文] 第1章\n\n## 林玄\n定位：少年', '## 林玄\n定位：少年'],
    ['planning paragraphs', '本次归纳范围：第1章\n\n注意：需对照索引合并\n\n## 林玄\n定位：少年', '## 林玄\n定位：少年'],
    ['a chapter-range heading line, and only that line', '## 第1章 — 第3章\n## 林玄\n定位：少年', '## 林玄\n定位：少年'],
    ['no range across lines: the body under a chapter heading stays', '## 第1章 出山\n林玄说——第3章再见。\n\n## 林玄\n定位：少年',
      '## 第1章 出山\n林玄说——第3章再见。\n\n## 林玄\n定位：少年'],
    ['a range heading at the very end', '## 林玄\n定位：少年\n## 第1章 – 第2章', '## 林玄\n定位：少年'],
  ])('removes %s', (_, input, out) => {
    expect(cleanInductionReply(input)).toBe(out);
  });

  it('shows an answer without its leading planning paragraphs', () => {
    expect(inductionDisplay('主查询：归纳角色\n\n用户要求归纳角色卡\n\n## 林玄\n定位：少年')).toBe('## 林玄\n定位：少年');
  });

  it.each([
    ['很抱歉，我无法完成这个请求。', true],
    ['作为一个AI语言模型，我不能提供小说内容的归纳。', true],
    ['在所选正文章节中未找到与问题直接相关的描述。', true],
    ['⚠ 请求失败', true],
    ['……——', true],
    ['林玄出身寒门，在第一章拜入青云宗，与苏晚结为师姐弟。', false],
    ['## 林玄\n抱歉，正文对他的来历写得不多。\n定位：少年剑客', false],
  ])('judges %j usable: %s', (text, unusable) => {
    expect(unusableReason(text) !== null).toBe(unusable);
  });
});

describe('parsing characters', () => {
  it('reads headed sections with their short fields and rebuilds the relation line', () => {
    const reply = [
      '## 林玄', '定位：青云宗外门弟子', '动机：为父报仇', '能力表现：御剑术；青云剑诀', '关系：苏晚（师姐）、赵烈（宿敌）', '成长线：第1章：拜入青云宗',
      '', '## 苏晚', '定位：青云宗内门弟子',
      '{"relations":[{"source":"林玄","target":"白鹤","label":"师父"}],"characters":[]}',
    ].join('\n');
    const { entries, relations } = parseCharacterInduction(reply);
    expect(relations).toEqual([{ source: '林玄', target: '白鹤', label: '师父' }]);
    expect(entries.map((e) => e.name)).toEqual(['林玄', '苏晚']);
    const lin = entries[0];
    expect(lin.affiliation).toBe('青云宗外门弟子');
    expect(lin.abilities).toBe('御剑术；青云剑诀');
    expect(lin.description).toContain('关系：苏晚（师姐）；赵烈（宿敌）；白鹤（师父）');
    expect(lin.description).not.toContain('characters');
  });

  it('falls back on bold names, then JSON, then one unnamed entry', () => {
    expect(parseCharacterInduction('**林玄**：少年剑客\n**苏晚**：琴师').entries.map((e) => e.name)).toEqual(['林玄', '苏晚']);
    expect(parseCharacterInduction('{"characters":[{"name":"林玄","description":"少年"},{"name":"第1章—第3章","description":"x"}]}')
      .entries.map((e) => e.name)).toEqual(['林玄']);
    expect(parseCharacterInduction('一段没有标题的人物描写，讲的是一位少年。').entries.map((e) => e.name)).toEqual(['未命名角色']);
  });

  it('merges a descriptive heading into the revealed name of the same answer', () => {
    const reply = '## 紫袍男子\n定位：神秘来客\n待补充：真名未详\n\n## 尤里斯·卡西安\n亦称：紫袍男子\n定位：帝国密使';
    const { entries } = parseCharacterInduction(reply);
    expect(entries).toHaveLength(1);
    expect(entries[0].name).toBe('尤里斯·卡西安');
    expect(entries[0].description).toContain('亦称：紫袍男子');
  });

  it('skips chapter-range and summary headings', () => {
    const names = parseCharacterInduction('## 归纳说明\n以下为人物\n\n## 第1章 — 第3章\n略\n\n## 林玄\n定位：少年').entries.map((e) => e.name);
    expect(names).toEqual(['林玄']);
  });
});

describe('parsing settings, outlines and skills', () => {
  it('reads setting sections with their parent line, a JSON list, or the whole text', () => {
    expect(parseSettingInduction('## 青云宗\n分类：门派\n上级：组织\n\n## 空\n')).toEqual([
      { title: '青云宗', content: '分类：门派\n上级：组织', parentTitle: '组织' },
    ]);
    expect(parseSettingInduction('{"settings":[{"name":"灵脉","description":"灵气之脉","parent":"地理"}]}')).toEqual([
      { title: '灵脉', content: '灵气之脉', parentTitle: '地理' },
    ]);
    expect(parseSettingInduction('天下分九州，灵气自西向东流转。')[0].title).toBe('小栖归纳：世界观设定');
  });

  it('keeps a whole outline title and cuts the summary from its 概要 line', () => {
    const [e] = parseOutlineInduction('## 主线：林玄复仇\n概要：林玄得知灭门真相\n冲突：**赵烈**阻拦');
    expect(e).toMatchObject({ title: '主线：林玄复仇', summary: '林玄得知灭门真相', content: '概要：林玄得知灭门真相\n冲突：赵烈阻拦', isFallback: false });
    expect(parseOutlineInduction('{"main_outlines":[{"title":"卷一","content":"入门"}],"detail_outlines":[{"title":"空"}]}'))
      .toEqual([{ title: '卷一', summary: '入门', content: '入门', isFallback: false }]);
    expect(parseOutlineInduction('没有标题的一段大纲。')[0].isFallback).toBe(true);
  });

  it('reads skill sections, using the title when the body is empty', () => {
    expect(parseSkillInduction('## 御剑术\n描述：以气御剑\n\n## 剑心')).toEqual([
      { name: '御剑术', description: '描述：以气御剑' }, { name: '剑心', description: '剑心' },
    ]);
  });

  it.each([
    ['描述：以气御剑\n前置：筑基', true],
    ['前置：筑基\n限制：耗灵力\n成长方向：人剑合一', true],
    ['描述：待补充\n前置：筑基', false],
    ['分类：修炼境界', false],
    ['描述：以气御剑\n前置：无', false],
  ])('node readiness of %j is %s', (text, ready) => {
    expect(skillNodeReady(text)).toBe(ready);
  });
});
