// @vitest-environment node
// The chapter file formats: our own files round-trip exactly, independent readers (python-docx,
// unrtf, pdftotext/pdffonts) see the right Chinese text, and foreign files read sensibly.
import { zipSync, strToU8 } from 'fflate';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { decodeChapter, encodeChapter, OLD_DOC_MESSAGE, UNKNOWN_DOC_MESSAGE } from '../../../../../src/features/tools/mirror/codec';
import { docxToText } from '../../../../../src/features/tools/mirror/docx';
import { FORMATS, formatSpec } from '../../../../../src/features/tools/mirror/formats';
import { setPdfFontSource, setPdfJsLoader, wrapLine } from '../../../../../src/features/tools/mirror/pdf';
import { rtfToText, textToRtf } from '../../../../../src/features/tools/mirror/rtf';
import { decodeText } from '../../../../../src/features/tools/mirror/text-decode';
import { nodeTools, type NodeTools } from './node-tools';

const FONT = new URL('../../../../../static/assets/fonts/NotoSansSC-Regular.ttf', import.meta.url);
const SAMPLE = '第一段\n\n　　第二段\n';
// the independent readers are separate programs; a busy machine makes them slow
vi.setConfig({ testTimeout: 120_000 });
let node: NodeTools;
const writeTemp = (name: string, bytes: Uint8Array) => node.writeTemp(name, bytes);

beforeAll(async () => {
  node = await nodeTools();
  setPdfFontSource(async () => node.readBytes(FONT));
  setPdfJsLoader(async () => (await import('pdfjs-dist/legacy/build/pdf.mjs')) as never);
});

describe('own files', () => {
  it.each(FORMATS.map((f) => f.id))('round-trips the text exactly as %s', async (format) => {
    for (const text of [SAMPLE, 'a{b}\\c\t"<&>"\r\n😀 行尾  ', '']) {
      const bytes = await encodeChapter(format, text);
      const back = await decodeChapter(`第1章.${formatSpec(format).extension}`, bytes);
      expect(back).toBe(format === 'txt' || format === 'md' ? text : text.replace(/\r\n/g, '\n'));
    }
  });

  it('writes a Word package python-docx opens with one paragraph per line', async () => {
    const path = writeTemp('a.docx', await encodeChapter('docx', SAMPLE));
    const out = node.run('/usr/bin/python3', ['-c',
      'import docx,sys,json; print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs], ensure_ascii=False))', path]);
    expect(JSON.parse(out)).toEqual(['第一段', '', '　　第二段', '']);
  });

  it('writes RTF that unrtf reads as Chinese text', async () => {
    const rtf = textToRtf(SAMPLE);
    expect(/^[\x20-\x7e\n]*$/.test(rtf)).toBe(true); // plain ASCII, every Chinese character escaped
    const html = node.run('unrtf', ['--html', writeTemp('a.doc', new TextEncoder().encode(rtf))]);
    const body = html.replace(/&#(\d+);/g, (_: string, n: string) => String.fromCharCode(Number(n)));
    expect(body).toMatch(/第一段<br>\s*<br>\s*　　第二段<br>/);
  });

  it('writes a PDF whose pages show the lines in an embedded subset of the CJK font', async () => {
    const long = '天'.repeat(100);
    const path = writeTemp('a.pdf', await encodeChapter('pdf', `${SAMPLE}${long}`));
    const text = node.run('pdftotext', ['-layout', path, '-']);
    expect(text).toContain('第一段');
    expect(text).toContain('第二段');
    expect(text).toMatch(/天{40}\s*\n\s*天/); // the long line wraps
    expect(node.run('pdffonts', [path])).toMatch(/Noto.*CID TrueType\s+Identity-H\s+yes/);
    // no "Embedded font file may be invalid" from the renderer
    expect(node.run('sh', ['-c', 'pdftoppm -r 30 -png "$0" "$1" 2>&1', path, node.temp('page')])).toBe('');
    expect(node.readBytes(path).length).toBeLessThan(200_000);
  });

  it('wraps a line when the next character would pass the width', () => {
    expect(wrapLine('abcde', 3, () => 1)).toEqual(['abc', 'de']);
    expect(wrapLine('', 3, () => 1)).toEqual(['']);
  });
});

describe('foreign files', () => {
  it('reads a pandoc Word document with its paragraphs, blank ones dropped', () => {
    const md = writeTemp('in.md', new TextEncoder().encode('甲段落\n\n乙段落，含**粗体**\n'));
    const out = node.temp('pandoc.docx');
    node.run('pandoc', [md, '-o', out]);
    expect(docxToText(node.readBytes(out))).toBe('甲段落\n\n乙段落，含粗体');
  });

  it('reads breaks and tabs of a Word document and refuses a zip bomb', () => {
    const doc = '<w:document><w:body><w:p><w:r><w:t>甲</w:t><w:br/><w:t>乙</w:t><w:tab/><w:t>丙</w:t></w:r></w:p>'
      + '<w:p><w:r><w:t>　</w:t></w:r></w:p><w:p><w:r><w:t>丁</w:t></w:r></w:p></w:body></w:document>';
    expect(docxToText(zipSync({ 'word/document.xml': strToU8(doc) }))).toBe('甲\n乙\t丙\n\n丁');
    // a part that inflates past the cap (a small cap keeps the fixture small)
    const bomb = zipSync({ 'word/document.xml': new Uint8Array(50_000) }, { level: 9 });
    expect(bomb.length).toBeLessThan(1000);
    expect(() => docxToText(bomb, 10_000)).toThrow('Word 文档解压后过大，已拒绝读取');
  });

  it('reduces other RTF: destinations skipped, \\uN and GBK \\\'hh decoded', () => {
    const rtf = String.raw`{\rtf1\ansi\ansicpg936{\fonttbl{\f0 SimSun;}}{\*\generator X;}{\info{\title T}}`
      + String.raw`\pard\'c4\'e3\'ba\'c3 world\par\pard \u20013?\u25991?\par\par\par}`;
    expect(rtfToText(rtf)).toBe('你好 world\n\n中文');
  });

  it('refuses old binary Word files and unknown .doc files', async () => {
    await expect(decodeChapter('a.doc', new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0, 0]))).rejects.toThrow(OLD_DOC_MESSAGE);
    await expect(decodeChapter('a.doc', new TextEncoder().encode('hello'))).rejects.toThrow(UNKNOWN_DOC_MESSAGE);
  });

  it('tells the format by the first bytes, not the name', async () => {
    expect(await decodeChapter('第1章.txt', await encodeChapter('docx', SAMPLE))).toBe(SAMPLE);
  });

  it('decodes text files in UTF-8, GB18030 and UTF-16, dropping a BOM', () => {
    const gbk = node.runBytes('iconv', ['-f', 'UTF-8', '-t', 'GB18030'], '第一回 楔子');
    const cases: [Uint8Array, string][] = [
      [new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('甲乙')]), '甲乙'],
      [gbk, '第一回 楔子'],
      [new Uint8Array([0xff, 0xfe, 0x32, 0x75, 0x41, 0x00]), '甲A'],
      [new Uint8Array([0x41, 0x00, 0x42, 0x00, 0x32, 0x75, 0x43, 0x00]), 'AB甲C'],
    ];
    for (const [bytes, text] of cases) expect(decodeText(bytes)).toBe(text);
  });
});
