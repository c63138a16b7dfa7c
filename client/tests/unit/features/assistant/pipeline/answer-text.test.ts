import { describe, expect, it } from 'vitest';
import {
  cleanAnswer, isEmptyScan, parseVerdict, readThinking, selectRoute, splitThinking, stripMeta, thinkingText,
  MSG_SOURCES_ONLY,
} from '../../../../../src/features/assistant/pipeline';

const S = '<!--小栖思考-->';
const E = '<!--/小栖思考-->';

describe('splitThinking', () => {
  it.each<[string, string, string, boolean, { narrative: string; answer: string; phase: string }]>([
    ['markers, then a heading with its text', `${S}\n主查询：查角色卡里的林晚\n${E}\n## 结论\n林晚是药师。`, '', false,
      { narrative: '主查询：查角色卡里的林晚', answer: '## 结论\n林晚是药师。', phase: 'answer' }],
    ['case and spaces inside the tags', `<!-- 小栖思考 -->想\n<!-- /小栖思考 -->答`, '', false, { narrative: '想', answer: '答', phase: 'answer' }],
    ['thinking closed, answer not begun', `好的，${S}先看大纲${E}\n`, '', false, { narrative: '先看大纲', answer: '', phase: 'thinking_done' }],
    ['start marker only, while streaming', `开场\n${S}\n推理中`, '', false, { narrative: '开场\n\n推理中', answer: '', phase: 'thinking' }],
    ['start marker only, at the end of the stream', `${S}\n林晚是药师。`, '', true, { narrative: '', answer: '林晚是药师。', phase: 'answer' }],
    ['a tag still arriving is not shown', `${S}想一想<!--/小栖`, '', false, { narrative: '想一想', answer: '', phase: 'thinking' }],
    ['no markers while streaming: all thinking', '嗯，林晚是药师。', '', false, { narrative: '林晚是药师。', answer: '', phase: 'thinking' }],
    ['no markers at the end of the stream: the answer', '林晚是药师。', '', true, { narrative: '', answer: '林晚是药师。', phase: 'answer' }],
    ['nothing yet', '', '', false, { narrative: '', answer: '', phase: 'idle' }],
    ['a reasoning channel is the thinking', `${S}残留${E}正文答案`, '明白。查了设定', false, { narrative: '查了设定', answer: '正文答案', phase: 'answer' }],
    ['reasoning with no answer yet', '', '查了设定', false, { narrative: '查了设定', answer: '', phase: 'thinking' }],
    ['<think> blocks are reasoning', '<think>先查角色卡</think>\n林晚是药师。', '', false, { narrative: '先查角色卡', answer: '林晚是药师。', phase: 'answer' }],
    ['an open <think> block is still thinking', '<think>先查角色', '', false, { narrative: '先查角色', answer: '', phase: 'thinking' }],
  ])('%s', (_name, content, reasoning, final, expected) => {
    expect(splitThinking(content, reasoning, { final })).toEqual(expected);
  });
});

describe('stripMeta', () => {
  it.each<[string, string, string]>([
    ['marker blocks of either name go', `前言<!--小栖推理-->计划<!--/小栖推理-->\n\n正文`, '前言\n\n正文'],
    ['meta before a heading goes', '推理链：先查角色卡 → 再看细纲\n## 结论\n药师。', '## 结论\n药师。'],
    ['a text that is all meta becomes empty', '主查询：林晚的身份\n\n推理链：角色卡 → 细纲', ''],
    ['one meta paragraph does not wipe the answer after it', '主查询：林晚\n\n林晚是药师，第3章入城。', '林晚是药师，第3章入城。'],
    ['leading meta paragraphs go while more than one remains', '主修改：润色\n\n用户要求归纳角色卡\n\n建议如下。', '建议如下。'],
    ['the last paragraph stays even when meta-like', '正文一段\n\n主查询：不是开头', '正文一段\n\n主查询：不是开头'],
    ['numbered bold labels with index words are meta', '1. **索引**：新建 3 条\n\n林晚出场。', '林晚出场。'],
    ['ordinary answers pass', '林晚 → 药师（第3章）', '林晚 → 药师（第3章）'],
  ])('%s', (_name, input, expected) => {
    expect(stripMeta(input)).toBe(expected);
  });
});

describe('cleanAnswer', () => {
  const sources = '（以下为相关项目资料摘录）\n\n- [角色] 林晚\n  简介：药师\n\n- [细纲] 第一卷 / 雾城\n  林晚入城';
  it.each<[string, string, string]>([
    ['a single fenced block is unwrapped', '```markdown\n**林晚**是药师。\n```', '**林晚**是药师。'],
    ['a checker verdict as answer', '{"ok":false,"reason":"x"}', '（回答校验返回异常，请重新生成。）'],
    ['a leading thinking paragraph goes', '【思考过程】先查\n\n林晚是药师。', '林晚是药师。'],
    ['leading source lines go', '- [角色] 林晚\n--- 资料包 1/3 ---\n\n林晚是药师。', '林晚是药师。'],
    ['only source lines: from the first answer-like line', '- [角色] 林晚\n根据角色卡，林晚是药师。', '根据角色卡，林晚是药师。'],
    ['the material pasted back is removed', `${sources}\n\n林晚是药师。`, '林晚是药师。'],
    ['the material alone becomes empty', sources, ''],
    ['code blocks and payload tails go', '林晚是药师。\n```js\nx\n```\n\n\n\n补充。\n{"characters":[{"name":"林晚"}]}', '林晚是药师。\n\n补充。'],
    ['an unfinished payload tail goes', '归纳如下。\n{"settings": [{"title": "雾', '归纳如下。'],
  ])('%s', (_name, reply, expected) => {
    expect(cleanAnswer(reply, sources)).toBe(expected);
  });

  it('a reply that is material after its first line is replaced by the notice or reduced to its own words', () => {
    const pasted = '林晚相关：\n--- 资料包 1/2 ---\n- [角色] 甲\n- [角色] 乙\n- [细纲] 丙\n本包无相关内容';
    expect(cleanAnswer(pasted, '')).toBe(MSG_SOURCES_ONLY);
    expect(cleanAnswer(`综合来看，林晚一直在雾城行医。\n${pasted}`, '')).toBe('综合来看，林晚一直在雾城行医。\n林晚相关：');
  });
});

describe('routes, scan replies, verdicts and stored traces', () => {
  it.each<[number, number, boolean, string, string, number]>([
    [1, 12000, false, 'fast', '快路径（常规模式）', 0],
    [1, 12000, true, 'fast', '超频 · 单包直答', 0],
    [1, 12001, false, 'local', '常规模式', 0],
    [5, 90000, false, 'local', '常规模式', 0],
    [1, 30000, true, 'slow', '超频模式', 1],
    [5, 90000, true, 'slow', '超频模式', 3],
  ])('%i pack(s), %i characters, deep %s → %s', (packCount, totalChars, deepRead, route, label, scanCount) => {
    expect(selectRoute({ packCount, totalChars, deepRead })).toEqual({ route, label, scanCount });
  });

  it.each<[string, boolean]>([
    ['', true], ['本包无相关内容', true], ['（无相关内容）', true], ['NONE', true],
    ['本包无相关内容\n（以下略）', true], ['[角色] 林晚：药师', false],
    ['[角色] 林晚：雾城药师，第三章入城行医\n（资料包里其余条目无相关内容）', false],
  ])('scan reply %j empty: %s', (reply, empty) => {
    expect(isEmptyScan(reply)).toBe(empty);
  });

  it.each<[string, { ok: boolean; reason: string }]>([
    ['{"ok":true}', { ok: true, reason: '' }],
    ['结论：{"ok":false,"reason":"年龄不符"} 完', { ok: false, reason: '年龄不符' }],
    ['没有 JSON', { ok: true, reason: '' }],
    ['{ok:false}', { ok: true, reason: '' }],
  ])('verdict %s', (text, verdict) => {
    expect(parseVerdict(text)).toEqual(verdict);
  });

  it('reads a stored trace as object, JSON text or plain narrative', () => {
    const stored = thinkingText({ narrative: '想', sources: '源' });
    expect(JSON.parse(stored)).toEqual({ v: 1, narrative: '想', sources: '源' });
    expect(readThinking(stored)).toEqual({ narrative: '想', sources: '源', status: '' });
    expect(readThinking({ narrative: '想' })).toEqual({ narrative: '想', sources: '', status: '' });
    expect(readThinking('{不是 JSON')).toEqual({ narrative: '{不是 JSON', sources: '', status: '' });
  });
});
