import { describe, expect, it } from 'vitest';
import {
  dropTrailingCommas, firstJsonObject, MSG_BAD_JSON, MSG_NO_JSON, parseExtractionReply,
} from '../../../../../src/features/assistant/extraction';
import { buildExtractionPrompt } from '../../../../../src/features/assistant/extraction/prompt';

describe('reading the reply', () => {
  it.each([
    ['a code fence and a trailing comma', '```json\n{"characters":[{"name":"林渊"},],"locations":[{"name":"青山"}]}\n```', ['林渊'], ['青山']],
    ['braces and quotes inside strings', '先说明 {"characters":[{"name":"苏晚","description":"她说：\\"{别走}\\""}]} 后记 {"x":1}', ['苏晚'], []],
    ['missing lists and items without a name', '{"characters":[{"name":""},{"affiliation":"药谷"}],"settings":"无"}', [], []],
  ])('%s', (_, reply, names, places) => {
    const data = parseExtractionReply(reply);
    expect(data.characters.map((c) => c.name)).toEqual(names);
    expect(data.locations.map((l) => l.name)).toEqual(places);
    expect(data.settings).toEqual([]);
  });

  it('reads `parent` as the parent title and keeps string fields trimmed', () => {
    const data = parseExtractionReply('{"settings":[{"title":" 炼气期 ","content":"入门境界","parent":"修炼境界"}]}');
    expect(data.settings).toEqual([{ title: '炼气期', content: '入门境界', parentTitle: '修炼境界' }]);
  });

  it.each([
    ['no object at all', '抱歉，我无法分析。', MSG_NO_JSON],
    ['an unfinished object', '{"characters":[{"name":"林渊"}', MSG_NO_JSON],
    ['an object that is not JSON', "{characters: ['林渊']}", MSG_BAD_JSON],
  ])('%s fails with a message for the writer', (_, reply, message) => {
    expect(() => parseExtractionReply(reply)).toThrow(message);
  });

  it('drops only commas before a closing bracket, never inside strings', () => {
    expect(dropTrailingCommas('{"a":"x,}","b":[1,2,],}')).toBe('{"a":"x,}","b":[1,2]}');
    expect(firstJsonObject('无')).toBeNull();
  });
});

describe('the request', () => {
  it('lists at most 80 known names and ends with the body', () => {
    const cast = Array.from({ length: 85 }, (_, i) => ({ name: `角色${i}` }));
    const prompt = buildExtractionPrompt('正文在此', cast);
    expect(prompt.startsWith('分析小说章节，提取结构化 JSON。只输出一个 JSON 对象，不要 markdown 代码块。\n要求：')).toBe(true);
    expect(prompt).toContain('【项目中已有角色名】\n角色0、');
    expect(prompt).toContain('角色79 等\n');
    expect(prompt).not.toContain('角色80');
    expect(prompt.endsWith('\n\n正文：\n正文在此')).toBe(true);
    expect(buildExtractionPrompt('正文', [])).not.toContain('【项目中已有角色名】');
  });
});
