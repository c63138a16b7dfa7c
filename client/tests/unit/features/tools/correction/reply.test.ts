import { describe, expect, it } from 'vitest';
import { MSG_BAD_JSON, MSG_NO_JSON, parseCorrectionReply } from '../../../../../src/features/tools/correction/parse';

const issue = (wrong: string, replacement = '', extra = '') =>
  `{"before":"","wrong":${JSON.stringify(wrong)},"after":"","reason":"错字","replacement":${JSON.stringify(replacement)}${extra}}`;

describe('reading the proofreading reply', () => {
  it.each([
    ['a plain object', `{"issues":[${issue('的', '地')}]}`, ['的']],
    ['a code fence with a trailing comma before "]"', '```json\n{"issues":[' + issue('的', '地') + ',]}\n```', ['的']],
    ['prose before and after the object', `好的，结果如下：{"issues":[${issue('甲')}]} 以上。{另附}`, ['甲']],
    ['an empty list', '{"issues":[]}', []],
    ['an object without issues', '{"ok":true}', []],
  ])('%s', (_name, reply, wrongs) => {
    expect(parseCorrectionReply(reply).map((i) => i.wrong)).toEqual(wrongs);
  });

  it('keeps text inside strings as written while repairing trailing commas', () => {
    const reply = `{"issues":[{"wrong":"好,]","replacement":"好，}","reason":"标点, }"},]}`;
    expect(parseCorrectionReply(reply)).toEqual([{ wrong: '好,]', replacement: '好，}', reason: '标点, }' }]);
  });

  it('salvages the whole issues of a reply cut off in the middle of the third', () => {
    const reply = `{"issues":[${issue('第一', '一')},${issue('第二', '二')},{"before":"","wrong":"第三","reas`;
    expect(parseCorrectionReply(reply).map((i) => i.wrong)).toEqual(['第一', '第二']);
  });

  it('does not cut a truncated reply at a "}," inside a string', () => {
    // The last "}," lies inside the second issue's reason: cutting there would keep a broken issue.
    const reply = `{"issues":[${issue('第一', '一')},{"wrong":"第二","reason":"括号},不配对"},{"wrong":"第三","rea`;
    expect(parseCorrectionReply(reply).map((i) => i.wrong)).toEqual(['第一', '第二']);
  });

  it.each([
    ['no object at all', '抱歉，我无法完成。', MSG_NO_JSON],
    ['an object that never parses', '{"issues":[{"wrong":"他说"你好""}]}', MSG_BAD_JSON],
  ])('fails on %s with the message for the writer', (_name, reply, message) => {
    expect(() => parseCorrectionReply(reply)).toThrow(message);
  });
});
