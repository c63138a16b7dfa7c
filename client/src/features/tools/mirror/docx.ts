/**
 * Word packages (the `docx` and `word` formats): a minimal package written by hand (four parts,
 * deflated with fflate), and a reader of a package's paragraphs. Our own packages (creator
 * "栖文") read back line for line; any other package gives its non-blank paragraphs separated
 * by blank lines. The unpacked size is capped, so a zip bomb is refused before it is inflated.
 */
import { strToU8, unzipSync, zipSync, strFromU8 } from 'fflate';

export const DOCX_CREATOR = '栖文';
/** Largest unpacked part we inflate. */
export const MAX_DOCX_PART_BYTES = 64 * 1024 * 1024;

const escapeXml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const CONTENT_TYPES = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  + '<Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
  + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
  + '</Types>';

const RELS = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
  + '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
  + '</Relationships>';

const CORE = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
  + 'xmlns:dc="http://purl.org/dc/elements/1.1/">'
  + `<dc:title>栖文正文</dc:title><dc:creator>${DOCX_CREATOR}</dc:creator></cp:coreProperties>`;

function documentXml(text: string): string {
  const paragraphs = text.replace(/\r\n?/g, '\n').split('\n').map((line) => (line
    ? `<w:p><w:r><w:t xml:space="preserve">${escapeXml(line)}</w:t></w:r></w:p>`
    : '<w:p/>'));
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
    + paragraphs.join('')
    + '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
    + '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>'
    + '</w:body></w:document>';
}

export function textToDocx(text: string): Uint8Array {
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    'word/document.xml': strToU8(documentXml(text)),
    'docProps/core.xml': strToU8(CORE),
  }, { level: 6 });
}

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function unescapeXml(s: string): string {
  return s.replace(/&(#x[0-9a-fA-F]+|#\d+|amp|lt|gt|quot|apos);/g, (_, e: string) => {
    if (e[0] !== '#') return ENTITIES[e];
    const code = e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
    return Number.isFinite(code) && code <= 0x10ffff ? String.fromCodePoint(code) : '';
  });
}

/** The paragraphs of word/document.xml: text runs, `w:tab` as a tab, `w:br`/`w:cr` as a line break. */
export function documentParagraphs(xml: string): string[] {
  const paragraphs: string[] = [];
  const body = xml.replace(/<w:(?:del|instrText|delText)\b[^>]*\/>/g, '')
    .replace(/<w:(del|instrText|delText)\b[^>]*>[\s\S]*?<\/w:\1>/g, '');
  const paraRe = /<w:p\b[^>]*?(?:\/>|>([\s\S]*?)<\/w:p>)/g;
  let m: RegExpExecArray | null;
  while ((m = paraRe.exec(body))) {
    const inner = m[1] ?? '';
    let text = '';
    const tokenRe = /<w:t\b[^>]*\/>|<w:t\b[^>]*>([\s\S]*?)<\/w:t>|<w:(tab|br|cr)\b[^>]*\/?>/g;
    let t: RegExpExecArray | null;
    while ((t = tokenRe.exec(inner))) {
      if (t[2] === 'tab') text += '\t';
      else if (t[2]) text += '\n';
      else if (t[1] !== undefined) text += unescapeXml(t[1]);
    }
    paragraphs.push(text);
  }
  return paragraphs;
}

export class DocxError extends Error {}

/** The text of a Word package (see the file comment for own and other packages). */
export function docxToText(bytes: Uint8Array, maxPartBytes = MAX_DOCX_PART_BYTES): string {
  let parts: Record<string, Uint8Array>;
  let oversized = false;
  try {
    parts = unzipSync(bytes, {
      filter: (f) => {
        if (f.name !== 'word/document.xml' && f.name !== 'docProps/core.xml') return false;
        if (f.originalSize > maxPartBytes) oversized = true;
        return !oversized;
      },
    });
  } catch {
    parts = {};
    if (!oversized) throw new DocxError('无法读取 Word 文档：文件已损坏或不是 .docx');
  }
  if (oversized) throw new DocxError('Word 文档解压后过大，已拒绝读取');
  const doc = parts['word/document.xml'];
  if (!doc) throw new DocxError('无法读取 Word 文档：缺少正文');
  const paragraphs = documentParagraphs(strFromU8(doc));
  const core = parts['docProps/core.xml'] ? strFromU8(parts['docProps/core.xml']) : '';
  if (core.includes(`<dc:creator>${DOCX_CREATOR}</dc:creator>`)) return paragraphs.join('\n');
  return paragraphs.filter((p) => p.trim() !== '').join('\n\n');
}
