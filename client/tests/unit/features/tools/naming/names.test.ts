import { describe, expect, it } from 'vitest';
import {
  MSG_FORMAT, MSG_UNPARSABLE, initialForm, namesFromReply, namingMessage, randomSurname, SURNAMES,
} from '../../../../../src/features/tools/naming/names';

describe('names from the reply', () => {
  it.each([
    ['a bare array', '["林渊","苏晚"]', ['林渊', '苏晚']],
    ['prose around it, with brackets after', '好的：\n["林渊","苏晚"]\n以上名字可选 [仅供参考]。', ['林渊', '苏晚']],
    ['brackets inside a name', '["青[山]客","白衣"]', ['青[山]客', '白衣']],
    ['objects with a name field, other elements left out', '[{"name":"玄冥"},{"meaning":"x"},3,null,"青锋"]', ['玄冥', '青锋']],
    ['repeats dropped, trimmed', '[" 林渊 ","林渊","苏晚"]', ['林渊', '苏晚']],
    ['at most ten', JSON.stringify(Array.from({ length: 14 }, (_, i) => `名${i}`)), Array.from({ length: 10 }, (_, i) => `名${i}`)],
  ])('%s', (_name, reply, names) => {
    expect(namesFromReply(reply)).toEqual(names);
  });

  it.each([
    ['no array', '抱歉，暂时无法生成。', MSG_FORMAT],
    ['an array without names', '[1, 2]', MSG_FORMAT],
    ['an array that does not parse', "['林渊','苏晚']", MSG_UNPARSABLE],
  ])('%s fails with a message', (_name, reply, message) => {
    expect(() => namesFromReply(reply)).toThrow(message);
  });
});

describe('the request', () => {
  it.each([
    ['a person with surname and requirement', { surname: ' 林 ', requirement: ' 冷峻霸气 ' },
      '生成10个中式风格的人物名称，性别男，姓氏固定为"林"，要求：冷峻霸气。直接返回JSON数组：["名称1","名称2"]'],
    ['a place, without gender or a surname typed before', { kind: '地点', style: '西式', surname: 'Smith' },
      '生成10个西式风格的地点名称。直接返回JSON数组：["名称1","名称2"]'],
  ] as const)('%s', (_name, patch, message) => {
    expect(namingMessage({ ...initialForm(), ...patch })).toBe(message);
  });

  it('takes random surnames from the chosen style', () => {
    expect(randomSurname('西式', () => 0.999)).toBe('Anderson');
    expect(SURNAMES['中式']).toContain(randomSurname('中式'));
  });
});
