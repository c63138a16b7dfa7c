// The question rules: tokens, intents, the induction verb, the chapter a question names and the
// aliases of a character.
import { describe, expect, it } from 'vitest';
import {
  assistantIntent, characterAliases, inductionVerb, namedChapterIndex, questionIntent, questionTokens,
} from '../../../../../src/features/assistant/knowledge';

describe('question rules', () => {
  it('takes distinct CJK runs and ASCII words, longest first', () => {
    expect(questionTokens('  林澈和AI Team的关系？林澈和  ')).toEqual(['team', '林澈和', '的关系', 'ai']);
    expect(questionTokens('？！……，。 a 1')).toEqual([]);
  });

  it.each([
    ['全书的伏笔有哪些', 'macro', 'macro'],
    ['林澈和苏晚是什么关系', 'relation', 'relation'],
    ['这个世界的魔法体系', 'world', 'world'],
    ['第 3 章写了什么', 'plot', 'plot'],
    ['苏晚的长相', 'plot', 'plot'],
    ['主角的人物性格？', 'none', 'relation'],
    ['她长什么样', 'none', 'plot'],
    ['今天天气', 'none', 'default'],
  ])('%s → %s / %s', (q, question, assistant) => {
    expect(questionIntent(q)).toBe(question);
    expect(assistantIntent(q)).toBe(assistant);
  });

  it('reads induction only from an explicit verb', () => {
    for (const q of ['主角的人物性格？', '林澈是谁', '第3章写了什么', '有哪些设定']) expect(inductionVerb(q)).toBe(false);
    for (const q of ['归纳主角的人物性格', '整理前十章的设定', '从正文提取人物', '给苏晚建档']) expect(inductionVerb(q)).toBe(true);
  });

  it.each([
    ['第12章写了什么', 12],
    ['第 0 章', 0],
    ['第十二章', 12],
    ['第二十章', 20],
    ['第一百零五章', 105],
    ['第两百章', 200],
    ['开篇讲了什么', 1],
    ['最后一章', 0],
  ])('%s names chapter %i', (q, n) => {
    expect(namedChapterIndex(q)).toBe(n);
  });

  it('keeps aliases of two or more characters only', () => {
    expect(characterAliases({ id: 'a', name: '林澈', description: '外号「小剑仙」，又名阿澈。亦称「X」' })).toEqual(['林澈', '小剑仙', '阿澈']);
    expect(characterAliases({ id: 'b', name: '慕容雪儿' })).toEqual(['慕容雪儿', '雪儿', '慕容']);
    expect(characterAliases({ id: 'c', name: '墨' })).toEqual([]);
    expect(characterAliases({ id: 'd', name: '' })).toEqual([]);
  });
});
