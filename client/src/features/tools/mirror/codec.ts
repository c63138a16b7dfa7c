/**
 * A chapter's text as the bytes of its file, and back. The kind of a file read back is told by
 * its first bytes (a Word package, a PDF, an old binary Word file, RTF), then by its name.
 */
import { docxToText, textToDocx } from './docx';
import { extensionOf, type MirrorFormat } from './formats';
import { pdfToText, textToPdf } from './pdf';
import { RTF_HEADER, rtfToText, textToRtf } from './rtf';
import { decodeText } from './text-decode';

export const OLD_DOC_MESSAGE = '旧版二进制 .doc 请先在 Word 中另存为 .docx 后再导入';
export const UNKNOWN_DOC_MESSAGE = '无法识别的 .doc 文件，请使用本应用导出的 RTF 或另存为 .docx';

const utf8 = new TextEncoder();

export async function encodeChapter(format: MirrorFormat, text: string): Promise<Uint8Array> {
  switch (format) {
    case 'docx':
    case 'word':
      return textToDocx(text);
    case 'doc':
      return utf8.encode(textToRtf(text));
    case 'pdf':
      return textToPdf(text);
    default:
      return utf8.encode(text);
  }
}

export type FileKind = 'docx' | 'pdf' | 'rtf' | 'old-doc' | 'text';

const startsWith = (bytes: Uint8Array, magic: number[]) => magic.every((b, i) => bytes[i] === b);

/** The kind of a chapter file from its first bytes, then its name. */
export function detectKind(name: string, bytes: Uint8Array): FileKind {
  if (startsWith(bytes, [0x50, 0x4b, 0x03, 0x04])) return 'docx';
  if (startsWith(bytes, [0x25, 0x50, 0x44, 0x46, 0x2d])) return 'pdf';
  if (startsWith(bytes, [0xd0, 0xcf, 0x11, 0xe0])) return 'old-doc';
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 64)).replace(/^[\s\ufeff\u00ef\u00bb\u00bf]+/, '');
  const ext = extensionOf(name);
  if (head.startsWith(RTF_HEADER.slice(0, 20)) || (head.startsWith('{\\rtf') && (ext === 'doc' || ext === 'rtf'))) return 'rtf';
  if (ext === 'doc') throw new Error(UNKNOWN_DOC_MESSAGE);
  return 'text';
}

/** The text of a chapter file; throws with a Chinese message when it cannot be read. */
export async function decodeChapter(name: string, bytes: Uint8Array): Promise<string> {
  switch (detectKind(name, bytes)) {
    case 'docx':
      return docxToText(bytes);
    case 'pdf':
      return pdfToText(bytes);
    case 'old-doc':
      throw new Error(OLD_DOC_MESSAGE);
    case 'rtf':
      return rtfToText(decodeText(bytes).replace(/^[\s\ufeff]+/, ''));
    default:
      return decodeText(bytes);
  }
}
