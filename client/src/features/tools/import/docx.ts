// The Word (.docx) reader: the package's central directory locates `word/document.xml`, which is
// inflated under a size cap (a crafted archive cannot exhaust memory) and parsed as XML. Each
// paragraph of the main namespace, tables and text boxes included, becomes one paragraph of
// text; `w:br`/`w:cr` become line breaks and `w:tab` a tab; paragraphs are separated by a blank
// line.

import { Inflate } from 'fflate';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const DOCUMENT_ENTRY = 'word/document.xml';

/** Largest unpacked `word/document.xml` accepted (a 20 MB novel stays far below it). */
export const DOCX_MAX_UNPACKED_BYTES = 96 * 1024 * 1024;
/** Compressed input handed to the inflater at a time: bounds the overshoot past the cap. */
const INFLATE_STEP = 16 * 1024;

export const MSG_NOT_DOCX = '不是有效的 .docx 文件';
export const MSG_NO_BODY = 'Word 文档中未找到正文 (word/document.xml)';
export const MSG_EMPTY_BODY = 'Word 文档正文为空';
export const MSG_TOO_LARGE = `Word 文档解压后超过 ${DOCX_MAX_UNPACKED_BYTES / 1024 / 1024} MB，可能已损坏或是恶意构造的压缩包，已拒绝读取`;
export const MSG_ENCRYPTED = 'Word 文档已加密，请先在 Word 中取消密码后再导入';
export const msgUnsupportedMethod = (method: number): string => `不支持的 Word 压缩方式 (${method})`;

export class DocxError extends Error {}

interface ZipEntry {
  name: string;
  method: number;
  flags: number;
  compressedSize: number;
  localOffset: number;
}

const u16 = (b: Uint8Array, o: number): number => b[o] | (b[o + 1] << 8);
const u32 = (b: Uint8Array, o: number): number => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;
const entryName = (b: Uint8Array, start: number, length: number): string =>
  new TextDecoder().decode(b.subarray(start, start + length)).replace(/\\/g, '/');

/** Entries listed by the central directory; null when the archive has no readable directory. */
function centralDirectory(b: Uint8Array): ZipEntry[] | null {
  const lowest = Math.max(0, b.length - 22 - 0xffff);
  for (let eocd = b.length - 22; eocd >= lowest; eocd--) {
    if (u32(b, eocd) !== 0x06054b50) continue;
    const count = u16(b, eocd + 10);
    let p = u32(b, eocd + 16);
    const entries: ZipEntry[] = [];
    for (let i = 0; i < count; i++) {
      if (p + 46 > b.length || u32(b, p) !== 0x02014b50) return null;
      const nameLength = u16(b, p + 28);
      entries.push({
        flags: u16(b, p + 8),
        method: u16(b, p + 10),
        compressedSize: u32(b, p + 20),
        localOffset: u32(b, p + 42),
        name: entryName(b, p + 46, nameLength),
      });
      p += 46 + nameLength + u16(b, p + 30) + u16(b, p + 32);
    }
    return entries;
  }
  return null;
}

/** Fallback for an archive without a directory: walk the local headers that carry sizes. */
function localHeaders(b: Uint8Array): ZipEntry[] {
  const entries: ZipEntry[] = [];
  let p = 0;
  while (p + 30 <= b.length && u32(b, p) === 0x04034b50) {
    const nameLength = u16(b, p + 26);
    const dataStart = p + 30 + nameLength + u16(b, p + 28);
    const compressedSize = u32(b, p + 18);
    if (dataStart > b.length || dataStart + compressedSize > b.length) break;
    entries.push({
      flags: u16(b, p + 6), method: u16(b, p + 8), compressedSize, localOffset: p, name: entryName(b, p + 30, nameLength),
    });
    p = dataStart + compressedSize;
  }
  return entries;
}

function inflateCapped(data: Uint8Array, cap: number): Uint8Array {
  const chunks: Uint8Array[] = [];
  let total = 0;
  const inflater = new Inflate((chunk) => {
    total += chunk.length;
    if (total > cap) throw new DocxError(MSG_TOO_LARGE);
    chunks.push(chunk);
  });
  try {
    for (let p = 0; p < data.length; p += INFLATE_STEP) {
      inflater.push(data.subarray(p, Math.min(data.length, p + INFLATE_STEP)), p + INFLATE_STEP >= data.length);
    }
    if (data.length === 0) inflater.push(new Uint8Array(0), true);
  } catch (e) {
    if (e instanceof DocxError) throw e;
    throw new DocxError(MSG_NOT_DOCX);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/** The unpacked bytes of one entry of a zip archive, or null when there is no such entry. */
export function readZipEntry(bytes: Uint8Array, name: string, cap = DOCX_MAX_UNPACKED_BYTES): Uint8Array | null {
  if (bytes.length < 4 || bytes[0] !== 0x50 || bytes[1] !== 0x4b) throw new DocxError(MSG_NOT_DOCX);
  const entries = centralDirectory(bytes) ?? localHeaders(bytes);
  if (entries.length === 0) throw new DocxError(MSG_NOT_DOCX);
  const entry = entries.find((e) => e.name === name);
  if (!entry) return null;
  if (entry.flags & 1) throw new DocxError(MSG_ENCRYPTED);
  if (entry.compressedSize === 0xffffffff || entry.localOffset === 0xffffffff) throw new DocxError(MSG_TOO_LARGE);
  const p = entry.localOffset;
  if (p + 30 > bytes.length || u32(bytes, p) !== 0x04034b50) throw new DocxError(MSG_NOT_DOCX);
  const start = p + 30 + u16(bytes, p + 26) + u16(bytes, p + 28);
  const end = start + entry.compressedSize;
  if (end > bytes.length) throw new DocxError(MSG_NOT_DOCX);
  const data = bytes.subarray(start, end);
  if (entry.method === 0) {
    if (data.length > cap) throw new DocxError(MSG_TOO_LARGE);
    return data;
  }
  if (entry.method === 8) return inflateCapped(data, cap);
  throw new DocxError(msgUnsupportedMethod(entry.method));
}

/** The text of one paragraph: its `t` runs, with breaks and tabs; nested paragraphs are their own. */
function paragraphText(p: Element): string {
  let out = '';
  const walk = (node: Element): void => {
    for (let child = node.firstElementChild; child; child = child.nextElementSibling) {
      if (child.namespaceURI === W_NS) {
        const name = child.localName;
        if (name === 't') {
          out += child.textContent ?? '';
          continue;
        }
        if (name === 'tab') {
          out += '\t';
          continue;
        }
        if (name === 'br' || name === 'cr') {
          out += '\n';
          continue;
        }
        if (name === 'p' || name === 'delText' || name === 'instrText') continue;
      }
      walk(child);
    }
  };
  walk(p);
  return out;
}

/** Text of a WordprocessingML document part. */
export function documentXmlText(xml: string): string {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) {
    return xml.replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
  }
  const paragraphs: string[] = [];
  for (const p of Array.from(doc.getElementsByTagNameNS(W_NS, 'p'))) {
    const text = paragraphText(p);
    if (text.trim()) paragraphs.push(text);
  }
  if (paragraphs.length > 0) return paragraphs.join('\n\n');
  return Array.from(doc.getElementsByTagNameNS(W_NS, 't'), (t) => t.textContent ?? '').join('').trim();
}

/** The body text of a .docx file; throws `DocxError` with a message for the writer. */
export function readDocxText(bytes: Uint8Array): string {
  const entry = readZipEntry(bytes, DOCUMENT_ENTRY);
  if (!entry || entry.length === 0) throw new DocxError(MSG_NO_BODY);
  const text = documentXmlText(new TextDecoder().decode(entry));
  if (!text.trim()) throw new DocxError(MSG_EMPTY_BODY);
  return text;
}
