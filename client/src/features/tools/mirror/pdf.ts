/**
 * PDF chapter files. Written with pdf-lib: A4, margins of 56 pt, 12 pt text, 18.6 pt line
 * advance, lines wrapped character by character to the text width, in Noto Sans SC (the
 * glyphs the text uses, cut out by our own subsetter and embedded as they are). The exact text
 * also travels inside the file as an attachment, so our own PDF reads back unchanged while its
 * pages show the text; any other PDF (or one whose pages no longer match the attachment) is
 * read page by page with pdf.js.
 */
import type { PDFDocument, PDFFont, PDFHexString } from 'pdf-lib';
import { TrueTypeFont } from './ttf-subset';

export const PAGE_WIDTH = 595.28;
export const PAGE_HEIGHT = 841.89;
export const MARGIN = 56;
export const FONT_SIZE = 12;
export const LINE_ADVANCE = FONT_SIZE * 1.55;
export const TEXT_WIDTH = PAGE_WIDTH - 2 * MARGIN;
export const TEXT_ATTACHMENT = 'vellam-chapter.txt';
export const PDF_FONT_FILE = 'assets/fonts/NotoSansSC-Regular.ttf';
export const FONT_LOAD_FAILED = `无法加载 PDF 中文字体，请联网后重试（或将字体文件放到应用目录的 ${PDF_FONT_FILE}）`;
export const PDF_EMPTY = 'PDF 正文为空或无法提取文字';

/** Where the font is looked for: beside the page, at the site root, beside this code. */
function fontAddresses(): string[] {
  const out: string[] = [];
  try { out.push(new URL(PDF_FONT_FILE, document.baseURI).href); } catch { /* no document */ }
  try { out.push(new URL(`/${PDF_FONT_FILE}`, location.href).href); } catch { /* no location */ }
  // a variable, not a literal: the bundler would otherwise take the address for files to copy
  const besideCode = `../../../../${PDF_FONT_FILE}`;
  try { out.push(new URL(besideCode, import.meta.url).href); } catch { /* no module address */ }
  return [...new Set(out)];
}

type FontSource = () => Promise<Uint8Array>;

async function fetchFont(): Promise<Uint8Array> {
  for (const address of fontAddresses()) {
    try {
      const res = await fetch(address);
      if (res.ok) return new Uint8Array(await res.arrayBuffer());
    } catch { /* next address */ }
  }
  throw new Error(FONT_LOAD_FAILED);
}

let fontSource: FontSource = fetchFont;
let fontBytes: Promise<TrueTypeFont> | null = null;

/** Replaces where the font comes from (tests read it from disk). */
export function setPdfFontSource(source: FontSource): void {
  fontSource = source;
  fontBytes = null;
}

/** Forgets the loaded font (清理缓存). */
export function clearPdfFontCache(): void {
  fontBytes = null;
}

function loadFont(): Promise<TrueTypeFont> {
  fontBytes ??= fontSource().then((bytes) => new TrueTypeFont(bytes)).catch((e: unknown) => {
    fontBytes = null;
    throw e instanceof Error && e.message === FONT_LOAD_FAILED ? e : new Error(FONT_LOAD_FAILED);
  });
  return fontBytes;
}

/** `line` broken where the next character would pass `width`. */
export function wrapLine(line: string, width: number, measure: (ch: string) => number): string[] {
  if (!line) return [''];
  const out: string[] = [];
  let current = '';
  let used = 0;
  for (const ch of line) {
    const w = measure(ch);
    if (current && used + w > width) {
      out.push(current);
      current = '';
      used = 0;
    }
    current += ch;
    used += w;
  }
  out.push(current);
  return out;
}

function widthMeasure(font: PDFFont, size: number): (ch: string) => number {
  const cache = new Map<string, number>();
  return (ch) => {
    let w = cache.get(ch);
    if (w === undefined) {
      try { w = font.widthOfTextAtSize(ch, size); } catch { w = size; }
      cache.set(ch, w);
    }
    return w;
  };
}

/** A new PDF document with a subset of the CJK font holding every character of `text` embedded,
 * and a measure of one character's width at `size`. */
export async function cjkPdf(text: string, title: string): Promise<{
  lib: typeof import('pdf-lib'); doc: PDFDocument; font: PDFFont; measureAt(size: number): (ch: string) => number;
  /** The glyphs of `text` as the font's show-text operand: a shortcut past the font's own text
   * layout (the subset keeps the full font's glyph numbers, and no shaping is needed for CJK text). */
  glyphs(text: string): PDFHexString;
  /** The same glyphs as the bare hexadecimal digits (for content written straight into a stream). */
  glyphHex(text: string): string;
}> {
  const [lib, fontkit, fullFont] = await Promise.all([
    import('pdf-lib'), import('@pdf-lib/fontkit').then((m) => m.default), loadFont(),
  ]);
  const doc = await lib.PDFDocument.create();
  doc.registerFontkit(fontkit);
  doc.setTitle(title);
  doc.setCreator('栖文');
  doc.setProducer('栖文');
  const font = await doc.embedFont(fullFont.subset(text), { subset: false });
  // four hexadecimal digits per character, looked up by code point (most text is in the BMP)
  const bmp: (string | undefined)[] = new Array(0x10000);
  const astral = new Map<number, string>();
  const hexOf = (cp: number): string => fullFont.glyphOf(cp).toString(16).padStart(4, '0');
  const glyphHex = (line: string) => {
    const parts: string[] = [];
    for (let i = 0; i < line.length; i += 1) {
      const cp = line.codePointAt(i)!;
      if (cp > 0xffff) {
        i += 1;
        let h = astral.get(cp);
        if (h === undefined) astral.set(cp, (h = hexOf(cp)));
        parts.push(h);
      } else {
        parts.push(bmp[cp] ??= hexOf(cp));
      }
    }
    return parts.join('');
  };
  const glyphs = (line: string) => lib.PDFHexString.of(glyphHex(line));
  return { lib, doc, font, measureAt: (size) => widthMeasure(font, size), glyphs, glyphHex };
}

export async function textToPdf(text: string): Promise<Uint8Array> {
  const normal = text.replace(/\r\n?/g, '\n');
  const { lib: { rgb }, doc, font } = await cjkPdf(normal, '栖文正文');
  const measure = widthMeasure(font, FONT_SIZE);
  let page = doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
  let y = PAGE_HEIGHT - MARGIN;
  for (const source of normal.split('\n')) {
    for (const line of wrapLine(source, TEXT_WIDTH, measure)) {
      if (y - LINE_ADVANCE < MARGIN) {
        page = doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
        y = PAGE_HEIGHT - MARGIN;
      }
      if (line) page.drawText(line, { x: MARGIN, y: y - FONT_SIZE, size: FONT_SIZE, font, color: rgb(0, 0, 0) });
      y -= LINE_ADVANCE;
    }
  }
  await doc.attach(new TextEncoder().encode(normal), TEXT_ATTACHMENT, {
    mimeType: 'text/plain', description: '栖文正文（原文）',
  });
  return doc.save();
}

// ---- reading ----

interface PdfTextItem { str?: string }
interface PdfJs {
  getDocument(src: { data: Uint8Array; isEvalSupported?: boolean }): { promise: Promise<PdfDoc> };
  GlobalWorkerOptions: { workerSrc: string };
}
interface PdfDoc {
  numPages: number;
  getPage(n: number): Promise<{ getTextContent(): Promise<{ items: PdfTextItem[] }> }>;
  getAttachments(): Promise<Record<string, { filename: string; content: Uint8Array }> | null>;
  destroy(): Promise<void>;
}

type PdfJsLoader = () => Promise<PdfJs>;

const browserPdfJs: PdfJsLoader = async () => {
  const [lib, worker] = await Promise.all([
    import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
  ]);
  const pdfjs = lib as unknown as PdfJs;
  pdfjs.GlobalWorkerOptions.workerSrc = (worker as { default: string }).default;
  return pdfjs;
};

let pdfJsLoader: PdfJsLoader = browserPdfJs;

/** Replaces how pdf.js is loaded (tests use its Node build). */
export function setPdfJsLoader(loader: PdfJsLoader): void {
  pdfJsLoader = loader;
}

/** The letters and digits of a text: what any text extraction keeps of it. */
const squeeze = (s: string) => s.replace(/[^\p{L}\p{N}]+/gu, '');

/** The text of a PDF: our own attachment when the pages still show it, else the pages' text. */
export async function pdfToText(bytes: Uint8Array): Promise<string> {
  const pdfjs = await pdfJsLoader();
  const doc = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false }).promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n += 1) {
      const content = await (await doc.getPage(n)).getTextContent();
      const text = content.items.map((item) => item.str ?? '').join('');
      if (text.trim()) pages.push(text);
    }
    const extracted = pages.join('\n\n').trim();
    const attachments = await doc.getAttachments().catch(() => null);
    const own = attachments && Object.values(attachments).find((a) => a.filename === TEXT_ATTACHMENT);
    if (own) {
      const original = new TextDecoder().decode(own.content);
      if (squeeze(original) === squeeze(extracted)) return original;
    }
    if (!extracted) throw new Error(PDF_EMPTY);
    return extracted;
  } finally {
    await doc.destroy().catch(() => undefined);
  }
}
