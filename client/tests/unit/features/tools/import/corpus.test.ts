/// <reference types="node" />
// The real novels: every chapter found, front matter kept, and other encodings of the same text
// (made with iconv here) read back the same.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { splitIntoChapters } from '../../../../../src/features/tools/import/chapters';
import { decodeTextDetailed } from '../../../../../src/features/tools/import/decode';
import { CORPUS_DIR, NO_CORPUS } from './corpus';

const read = (name: string) => new Uint8Array(readFileSync(path.join(CORPUS_DIR!, name)));
const iconv = (bytes: Uint8Array, to: string) => new Uint8Array(execFileSync('iconv', ['-f', 'UTF-8', '-t', to], { input: bytes }));

if (NO_CORPUS) console.warn(NO_CORPUS);

describe.skipIf(!CORPUS_DIR)('corpus novels', () => {
  // Counted by hand with grep: 120, 120 and 100 numbered headings, plus the front matter of each
  // book and 水浒传's 楔子.
  it.each([
    ['三国演义.txt', 121, '卷首', '第一回 宴桃园豪杰三结义 斩黄巾英雄首立功', '第一百二十回　荐杜预老将献新谋　降孙皓三分归一统'],
    ['水浒传.txt', 122, '卷首', '楔子 张天师祈禳瘟疫 洪太尉误走妖魔', '第120回 宋公明神聚蓼儿 徽宗帝梦游梁山泊'],
    ['西游记.txt', 101, '卷首', '第一回　灵根育孕源流出　心性修持大道生', '第一百回　径回东土　五圣成真'],
  ])('%s imports as %i chapters', (name, count, first, second, last) => {
    const { text, encoding } = decodeTextDetailed(read(name));
    expect(encoding).toBe('utf-8');
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
    const chapters = splitIntoChapters([{ name, content: text }]);
    expect(chapters.length).toBe(count);
    expect(chapters.slice(0, 2).map((c) => c.title)).toEqual([first, second]);
    expect(chapters[chapters.length - 1].title).toBe(last);
    expect(chapters.slice(1).filter((c) => c.content.length < 1000).map((c) => c.title)).toEqual([]);
  });

  it('reads a GB18030 and a UTF-16 copy of an excerpt as the same text', () => {
    const utf8 = read('水浒传.txt').subarray(0, 200_000);
    const cut = new TextDecoder().decode(utf8).replace(/\uFFFD$/, '');
    const excerpt = new TextEncoder().encode(cut);
    const chapters = splitIntoChapters([{ name: 'x.txt', content: cut }]).map((c) => c.title);
    for (const [to, enc] of [['GB18030', 'gb18030'], ['UTF-16LE', 'utf-16le'], ['UTF-16BE', 'utf-16be'], ['UTF-16', 'utf-16le']] as const) {
      const decoded = decodeTextDetailed(iconv(excerpt, to));
      expect(decoded.encoding, to).toBe(enc);
      expect(decoded.text === cut, to).toBe(true);
      expect(splitIntoChapters([{ name: 'x.txt', content: decoded.text }]).map((c) => c.title)).toEqual(chapters);
    }
  });
});
