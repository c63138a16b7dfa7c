/**
 * The book as a PDF: A4 pages in the embedded CJK font (a subset holding the book's characters),
 * a title page, a table of contents with the page of every volume and chapter, each chapter on a
 * new page under its title (a volume's title above its first chapter), paragraphs indented by two
 * characters, and the page number at the foot of every page after the title page. The document
 * outline (bookmarks) mirrors the table of contents.
 */
import type { PDFDocument, PDFFont, PDFPage, PDFRef } from 'pdf-lib';
import { cjkPdf, wrapLine } from '../../tools/mirror';
import { advance, type BookPlan, type Progress } from './plan';

const PAGE: [number, number] = [595.28, 841.89];
const MARGIN = 64;
const TEXT_WIDTH = PAGE[0] - 2 * MARGIN;
const BODY = 12;
const BODY_ADVANCE = BODY * 1.75;
const TOC_SIZE = 12;
const TOC_ADVANCE = TOC_SIZE * 2;
const INDENT = '\u3000\u3000';

interface TocEntry { title: string; level: 0 | 1; page: number }

function allText(plan: BookPlan): string {
  const parts = [plan.title, '目录共章字·0123456789,— ', INDENT];
  for (const v of plan.volumes) {
    parts.push(v.title);
    for (const c of v.chapters) parts.push(c.title, ...c.paragraphs);
  }
  return parts.join('');
}

const centreX = (font: PDFFont, text: string, size: number) => (PAGE[0] - font.widthOfTextAtSize(text, size)) / 2;

/** Lines of `text` (measured by `measure`) that fit the text width, at most `max` of them (the last cut with "…"). */
function fitLines(text: string, measure: (ch: string) => number, width = TEXT_WIDTH, max = 3): string[] {
  const lines = wrapLine(text, width, measure);
  if (lines.length <= max) return lines;
  const kept = lines.slice(0, max);
  kept[max - 1] = `${Array.from(kept[max - 1]).slice(0, -1).join('')}…`;
  return kept;
}

/** Compresses a page's content for a FlateDecode stream: the browser's own zlib where it has one,
 * else the PDF library's deflate. */
async function contentStream(doc: PDFDocument, text: string): Promise<PDFRef> {
  const bytes = new TextEncoder().encode(text);
  if (typeof CompressionStream !== 'function') return doc.context.register(doc.context.flateStream(bytes));
  const zlib = new CompressionStream('deflate');
  const writer = zlib.writable.getWriter();
  void writer.write(bytes);
  void writer.close();
  const packed = new Uint8Array(await new Response(zlib.readable).arrayBuffer());
  return doc.context.register(doc.context.stream(packed, { Filter: 'FlateDecode' }));
}

const num = (n: number) => String(Math.round(n * 100) / 100);

export async function bookToPdf(plan: BookPlan, progress?: Progress): Promise<Uint8Array> {
  const { lib, doc, font, measureAt, glyphHex } = await cjkPdf(allText(plan), plan.title);
  doc.setLanguage('zh-CN');
  const ink = lib.rgb(0.1, 0.1, 0.1);
  const grey = lib.rgb(0.4, 0.4, 0.4);
  const body = measureAt(BODY);

  // title page
  const cover = doc.addPage(PAGE);
  let y = PAGE[1] * 0.62;
  for (const line of fitLines(plan.title, measureAt(30))) {
    cover.drawText(line, { x: centreX(font, line, 30), y, size: 30, font, color: ink });
    y -= 44;
  }
  const meta = `共 ${plan.chapterCount} 章 · ${plan.chars.toLocaleString('zh-CN')} 字`;
  cover.drawText(meta, { x: centreX(font, meta, 12), y: y - 16, size: 12, font, color: grey });

  // the contents pages come next; their number is known before any chapter is laid out
  const tocLines = plan.volumes.length + plan.chapterCount;
  const perTocPage = Math.floor((PAGE[1] - 2 * MARGIN - 60) / TOC_ADVANCE);
  const tocPages: PDFPage[] = [];
  for (let i = 0; i < Math.max(1, Math.ceil(tocLines / perTocPage)); i += 1) tocPages.push(doc.addPage(PAGE));

  // Chapter pages are written as content text of their own (a book has tens of thousands of
  // lines: operator objects per line cost more than the layout) and compressed while the next
  // chapters are laid out.
  const toc: TocEntry[] = [];
  let page: PDFPage | null = null;
  let fontKey = '';
  let ops: string[] = [];
  const packing: Promise<void>[] = [];
  const finishPage = () => {
    if (!page || ops.length === 0) return;
    const leaf = page.node;
    const text = ops.join('\n');
    ops = [];
    packing.push(contentStream(doc, text).then((ref) => leaf.addContentStream(ref)));
  };
  const newPage = () => {
    finishPage();
    page = doc.addPage(PAGE);
    fontKey = page.node.newFontDictionary(font.name, font.ref).toString();
    y = PAGE[1] - MARGIN;
    const label = `— ${doc.getPageCount()} —`;
    ops.push('0.4 0.4 0.4 rg', `BT ${fontKey} 9 Tf ${num(centreX(font, label, 9))} ${num(MARGIN / 2)} Td <${glyphHex(label)}> Tj ET`, '0.1 0.1 0.1 rg');
  };
  const line = (text: string, size: number, advanceBy: number, x = MARGIN) => {
    if (y - advanceBy < MARGIN) newPage();
    if (text) ops.push(`BT ${fontKey} ${size} Tf ${num(x)} ${num(y - size)} Td <${glyphHex(text)}> Tj ET`);
    y -= advanceBy;
  };

  let done = 0;
  for (const v of plan.volumes) {
    for (const [i, c] of v.chapters.entries()) {
      newPage();
      if (i === 0) {
        toc.push({ title: v.title, level: 0, page: doc.getPageCount() });
        y -= 40;
        for (const t of fitLines(v.title, measureAt(20))) line(t, 20, 30, centreX(font, t, 20));
        y -= 24;
      }
      toc.push({ title: c.title, level: 1, page: doc.getPageCount() });
      y -= 12;
      for (const t of fitLines(c.title, measureAt(16))) line(t, 16, 26, centreX(font, t, 16));
      y -= 18;
      for (const p of c.paragraphs) {
        for (const l of wrapLine(INDENT + p, TEXT_WIDTH, body)) line(l, BODY, BODY_ADVANCE);
      }
      done += 1;
      await advance(progress, done, plan.chapterCount);
    }
  }
  finishPage();
  await Promise.all(packing);

  drawContents(tocPages, toc, font, measureAt(TOC_SIZE), ink);
  addOutline(doc, lib, toc);
  tocPages.forEach((p, i) => {
    const label = `— ${i + 2} —`;
    p.drawText(label, { x: centreX(font, label, 9), y: MARGIN / 2, size: 9, font, color: grey });
  });
  return doc.save();
}

function drawContents(pages: PDFPage[], toc: TocEntry[], font: PDFFont, measure: (ch: string) => number, ink: ReturnType<typeof import('pdf-lib').rgb>): void {
  let index = 0;
  let y = PAGE[1] - MARGIN;
  pages[0].drawText('目录', { x: centreX(font, '目录', 20), y: y - 20, size: 20, font, color: ink });
  y -= 60;
  for (const entry of toc) {
    if (y - TOC_ADVANCE < MARGIN) {
      index += 1;
      y = PAGE[1] - MARGIN;
    }
    const page = pages[Math.min(index, pages.length - 1)];
    const number = String(entry.page);
    const numberWidth = font.widthOfTextAtSize(number, TOC_SIZE);
    const indent = entry.level === 0 ? 0 : TOC_SIZE * 2;
    const [title] = fitLines(entry.title, measure, TEXT_WIDTH - indent - numberWidth - TOC_SIZE * 2, 1);
    page.drawText(title, { x: MARGIN + indent, y: y - TOC_SIZE, size: TOC_SIZE, font, color: ink });
    page.drawText(number, { x: PAGE[0] - MARGIN - numberWidth, y: y - TOC_SIZE, size: TOC_SIZE, font, color: ink });
    y -= TOC_ADVANCE;
  }
}

/** Bookmarks: one per volume with its chapters below it. */
function addOutline(doc: PDFDocument, lib: typeof import('pdf-lib'), toc: TocEntry[]): void {
  const { PDFName, PDFHexString, PDFNumber } = lib;
  const context = doc.context;
  const pageRefs = doc.getPages().map((p) => p.ref);
  const root = context.nextRef();
  type Node = { ref: ReturnType<typeof context.nextRef>; entry: TocEntry; children: Node[] };
  const top: Node[] = [];
  for (const entry of toc) {
    const node: Node = { ref: context.nextRef(), entry, children: [] };
    if (entry.level === 0 || top.length === 0) top.push(node);
    else top[top.length - 1].children.push(node);
  }
  const write = (nodes: Node[], parent: typeof root) => {
    nodes.forEach((n, i) => {
      const dict = context.obj({});
      dict.set(PDFName.of('Title'), PDFHexString.fromText(n.entry.title));
      dict.set(PDFName.of('Parent'), parent);
      dict.set(PDFName.of('Dest'), context.obj([pageRefs[n.entry.page - 1], PDFName.of('Fit')]));
      if (i > 0) dict.set(PDFName.of('Prev'), nodes[i - 1].ref);
      if (i < nodes.length - 1) dict.set(PDFName.of('Next'), nodes[i + 1].ref);
      if (n.children.length) {
        dict.set(PDFName.of('First'), n.children[0].ref);
        dict.set(PDFName.of('Last'), n.children[n.children.length - 1].ref);
        dict.set(PDFName.of('Count'), PDFNumber.of(-n.children.length));
        write(n.children, n.ref);
      }
      context.assign(n.ref, dict);
    });
  };
  if (top.length === 0) return;
  write(top, root);
  const outlines = context.obj({});
  outlines.set(PDFName.of('Type'), PDFName.of('Outlines'));
  outlines.set(PDFName.of('First'), top[0].ref);
  outlines.set(PDFName.of('Last'), top[top.length - 1].ref);
  outlines.set(PDFName.of('Count'), PDFNumber.of(top.length));
  context.assign(root, outlines);
  doc.catalog.set(PDFName.of('Outlines'), root);
}
