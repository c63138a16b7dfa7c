import { describe, expect, it } from 'vitest';
import { decodeTextDetailed } from '../../../../../src/features/tools/import/decode';

const utf16 = (text: string, le: boolean) => {
  const out = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    out[2 * i + (le ? 0 : 1)] = c & 0xff;
    out[2 * i + (le ? 1 : 0)] = c >> 8;
  }
  return out;
};
const cat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};
const TEXT = '第一章 初见\n　　他推开门，看见满屋的书。\n';
// "第一章 初见" and a line of prose in GB18030 (produced by iconv -t GB18030)
const GB = new Uint8Array([
  0xb5, 0xda, 0xd2, 0xbb, 0xd5, 0xc2, 0x20, 0xb3, 0xf5, 0xbc, 0xfb, 0x0a, 0xa1, 0xa1, 0xa1, 0xa1, 0xcb, 0xfb, 0xcd, 0xc6,
  0xbf, 0xaa, 0xc3, 0xc5, 0xa3, 0xac, 0xbf, 0xb4, 0xbc, 0xfb, 0xc2, 0xfa, 0xce, 0xdd, 0xb5, 0xc4, 0xca, 0xe9, 0xa1, 0xa3, 0x0a,
]);

describe('decodeText', () => {
  it.each([
    ['UTF-8', new TextEncoder().encode(TEXT), 'utf-8'],
    ['UTF-8 with BOM', cat(new Uint8Array([0xef, 0xbb, 0xbf]), new TextEncoder().encode(TEXT)), 'utf-8'],
    ['UTF-16LE with BOM', cat(new Uint8Array([0xff, 0xfe]), utf16(TEXT, true)), 'utf-16le'],
    ['UTF-16BE with BOM', cat(new Uint8Array([0xfe, 0xff]), utf16(TEXT, false)), 'utf-16be'],
    ['UTF-16LE without BOM', utf16(TEXT, true), 'utf-16le'],
    ['UTF-16BE without BOM', utf16(TEXT, false), 'utf-16be'],
    ['GB18030', GB, 'gb18030'],
  ])('%s', (_label, bytes, encoding) => {
    const r = decodeTextDetailed(bytes);
    expect(r).toEqual({ text: TEXT, encoding });
  });

  it('recognises Latin UTF-16 without a mark by its zero bytes', () => {
    expect(decodeTextDetailed(utf16('Chapter 1\nIt was a dark night.', true))).toEqual({ text: 'Chapter 1\nIt was a dark night.', encoding: 'utf-16le' });
  });

  it('keeps the bytes after a BOM exactly and tolerates an empty file', () => {
    expect(decodeTextDetailed(new Uint8Array([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41])).text).toBe('\ufeffA');
    expect(decodeTextDetailed(new Uint8Array(0))).toEqual({ text: '', encoding: 'utf-8' });
  });
});
