/// <reference types="node" />
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { strToU8, Zip, ZipDeflate, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  DocxError, MSG_EMPTY_BODY, MSG_ENCRYPTED, MSG_NO_BODY, MSG_NOT_DOCX, MSG_TOO_LARGE, msgUnsupportedMethod, readDocxText, readZipEntry,
} from '../../../../../src/features/tools/import/docx';

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const doc = (body: string) => `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document ${W}><w:body>${body}</w:body></w:document>`;
const p = (...runs: string[]) => `<w:p>${runs.map((r) => `<w:r>${r}</w:r>`).join('')}</w:p>`;
const t = (s: string) => `<w:t xml:space="preserve">${s}</w:t>`;
const docx = (xml: string, level: 0 | 6 = 6) =>
  zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': [strToU8(xml), { level }] });

function streamedDocx(xml: string): Uint8Array {
  // the streaming writer leaves the sizes out of the local headers (data descriptors follow the data)
  const chunks: Uint8Array[] = [];
  const zip = new Zip((err, chunk) => {
    if (err) throw err;
    chunks.push(chunk);
  });
  const entry = new ZipDeflate('word/document.xml');
  zip.add(entry);
  entry.push(strToU8(xml), true);
  zip.end();
  return new Uint8Array(chunks.flatMap((c) => [...c]));
}

const failure = (run: () => unknown) => {
  try {
    run();
  } catch (e) {
    return e instanceof DocxError ? e.message : `other: ${String(e)}`;
  }
  return 'no error';
};

describe('readDocxText', () => {
  it('gives one paragraph per w:p, breaks and tabs kept, tables and text boxes included', () => {
    const xml = doc(
      p(t('第一章 开端')) +
      p(t('甲'), '<w:tab/>', t('乙'), '<w:br/>', t('丙')) +
      '<w:p/>' + p(t('   ')) +
      p('<w:delText>删掉的字</w:delText>', t('留下的字')) +
      `<w:tbl><w:tr><w:tc>${p(t('表格一'))}</w:tc><w:tc>${p(t('表格二'))}</w:tc></w:tr></w:tbl>` +
      p(t('前'), `<w:pict><w:txbxContent>${p(t('文本框'))}</w:txbxContent></w:pict>`, t('后')),
    );
    expect(readDocxText(docx(xml))).toBe('第一章 开端\n\n甲\t乙\n丙\n\n留下的字\n\n表格一\n\n表格二\n\n前后\n\n文本框');
  });

  it('reads a body that is only a table, stored and streamed archives alike', () => {
    const xml = doc(`<w:tbl><w:tr><w:tc>${p(t('左'))}</w:tc><w:tc>${p(t('右'))}</w:tc></w:tr></w:tbl>`);
    for (const bytes of [docx(xml), docx(xml, 0), streamedDocx(xml)]) expect(readDocxText(bytes)).toBe('左\n\n右');
  });

  it('falls back to the bare text of XML it cannot parse', () => {
    expect(readDocxText(docx(`<w:document ${W}><w:p><w:t>一</w:t><w:t>二</w:p>`))).toBe('一 二');
  });

  it('refuses what it cannot read with a message for the writer', () => {
    const unsupported = docx(doc(p(t('x'))));
    // method 12 in the local and the central header
    for (let i = 0; i + 4 < unsupported.length; i++) {
      const sig = unsupported[i] | (unsupported[i + 1] << 8) | (unsupported[i + 2] << 16) | (unsupported[i + 3] << 24);
      if (sig === 0x04034b50) unsupported[i + 8] = 12;
      if (sig === 0x02014b50) unsupported[i + 10] = 12;
    }
    const encrypted = docx(doc(p(t('x'))), 0);
    for (let i = 0; i + 4 < encrypted.length; i++) {
      const sig = encrypted[i] | (encrypted[i + 1] << 8) | (encrypted[i + 2] << 16) | (encrypted[i + 3] << 24);
      if (sig === 0x02014b50) encrypted[i + 8] |= 1;
    }
    const cases: [string, Uint8Array, string][] = [
      ['not a zip', strToU8('第一章 不是压缩包'), MSG_NOT_DOCX],
      ['too short', new Uint8Array([0x50, 0x4b]), MSG_NOT_DOCX],
      ['no document part', zipSync({ 'word/other.xml': strToU8('<x/>') }), MSG_NO_BODY],
      ['empty body', docx(doc('<w:p/>')), MSG_EMPTY_BODY],
      ['unsupported method', unsupported, msgUnsupportedMethod(12)],
      ['encrypted', encrypted, MSG_ENCRYPTED],
    ];
    for (const [label, bytes, message] of cases) expect(failure(() => readDocxText(bytes)), label).toBe(message);
  });

  it('stops inflating past the size cap (a zip bomb is refused, not unpacked)', () => {
    const bomb = docx(doc(p(t('字'.repeat(400_000)))));
    expect(bomb.length).toBeLessThan(10_000);
    expect(failure(() => readZipEntry(bomb, 'word/document.xml', 512 * 1024))).toBe(MSG_TOO_LARGE);
    expect(readZipEntry(bomb, 'word/document.xml', 2 * 1024 * 1024)?.length).toBeGreaterThan(1_200_000);
  });
});

let pandoc = true;
try {
  execFileSync('pandoc', ['--version']);
} catch {
  pandoc = false;
  console.warn('没有 pandoc，跳过真实 Word 文档测试');
}

describe.skipIf(!pandoc)('a document written by pandoc', () => {
  it('imports with its paragraphs, headings and table cells', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'import-docx-'));
    try {
      writeFileSync(path.join(dir, 'in.md'), [
        '# 第一章 初见', '', '他推开门，看见满屋的书。', '', '窗外下着雨，**灯**还亮着。', '',
        '# 第二章 别离', '', '| 甲 | 乙 |', '|---|---|', '| 丙 | 丁 |', '', '第二天清晨，他独自离开。', '',
      ].join('\n'));
      execFileSync('pandoc', ['in.md', '-o', 'out.docx'], { cwd: dir });
      const text = readDocxText(new Uint8Array(readFileSync(path.join(dir, 'out.docx'))));
      expect(text.split('\n\n')).toEqual([
        '第一章 初见', '他推开门，看见满屋的书。', '窗外下着雨，灯还亮着。', '第二章 别离', '甲', '乙', '丙', '丁', '第二天清晨，他独自离开。',
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
