// @vitest-environment node
// Book export: what goes into the book (volumes chosen, empty chapters left out, paragraphs, the
// cover), and the four files of a real novel (三国演义, 120 chapters in two volumes) checked by
// independent programs: epubcheck, python-docx and pandoc, pdffonts and pdftotext.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createProject, type Project } from '../../../../../src/core/model';
import { writeBook } from '../../../../../src/features/tools/book-export/formats';
import { ExportCancelled, coverOf, paragraphsOf, planBook, xmlText } from '../../../../../src/features/tools/book-export/plan';
import { splitIntoChapters } from '../../../../../src/features/tools/import/chapters';
import { decodeText } from '../../../../../src/features/tools/import/decode';
import { setPdfFontSource } from '../../../../../src/features/tools/mirror/pdf';
import { CORPUS_DIR } from '../import/corpus';
import { nodeTools, type NodeTools } from '../mirror/node-tools';

const FONT = new URL('../../../../../static/assets/fonts/NotoSansSC-Regular.ttf', import.meta.url);
// the independent checkers are separate programs (epubcheck is Java); a busy machine makes them slow
vi.setConfig({ testTimeout: 240_000 });
let node: NodeTools;

/** What a program wrote into a file named last on its command line (a book is too long for a pipe's buffer). */
const outputOf = (cmd: string, args: string[], name: string) => {
  node.run(cmd, [...args, node.temp(name)]);
  return readFileSync(node.temp(name), 'utf8');
};

beforeAll(async () => {
  node = await nodeTools();
  setPdfFontSource(async () => node.readBytes(FONT));
});

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

function book(chapters: { title: string; content: string; volumeId?: string }[]): Project {
  const p = createProject('测试之书');
  p.volumes = [
    { id: 'vol_body', title: '第一卷 起', order: 1, collapsed: false },
    { id: 'vol_two', title: '第二卷 承', order: 2, collapsed: false },
  ];
  p.outlines = chapters.map((c, i) => ({ id: `ch${i}`, order: i + 1, volumeId: 'vol_body', ...c }));
  return p;
}

describe('what goes into the book', () => {
  it('keeps volumes and chapters in order, leaves out empty chapters and unchosen volumes', () => {
    const p = book([
      { title: '第1章 开端', content: '　　第一段。\n\n  第二段。  \n' },
      { title: '第2章 空', content: '   \n' },
      { title: '第3章 转折', content: '内容', volumeId: 'vol_two' },
      { title: '  ', content: '无题的内容' },
    ]);
    const plan = planBook(p);
    expect(plan.volumes.map((v) => [v.title, v.chapters.map((c) => c.title)])).toEqual([
      ['第一卷 起', ['第1章 开端', '无题']],
      ['第二卷 承', ['第3章 转折']],
    ]);
    expect(plan.volumes[0].chapters[0].paragraphs).toEqual(['第一段。', '第二段。']);
    expect(plan.chapterCount).toBe(3);
    expect(planBook(p, ['vol_two']).volumes.map((v) => v.id)).toEqual(['vol_two']);
    expect(planBook(p, []).chapterCount).toBe(0);
  });

  it.each([
    ['a PNG data address', `data:image/png;base64,${PNG}`, 'image/png'],
    ['bytes that are not what the address says', `data:image/jpeg;base64,${PNG}`, null],
    ['an outside address', 'https://example.com/cover.jpg', null],
    ['a GIF', 'data:image/gif;base64,R0lGODlhAQABAAAAACw=', null],
    ['no cover', '', null],
  ])('takes the cover from %s', (_name, address, mime) => {
    expect(coverOf(address)?.mime ?? null).toBe(mime);
  });

  it('splits paragraphs on any line ending and drops characters XML cannot hold', () => {
    expect(paragraphsOf('甲\r\n乙\r丙\n\n\u3000\u3000丁')).toEqual(['甲', '乙', '丙', '丁']);
    expect(xmlText('a\u0001b<c>&"\ud800d\ud83d\ude00')).toBe('ab&lt;c&gt;&amp;&quot;d\ud83d\ude00');
  });

  it('stops when the writer cancels', async () => {
    const plan = planBook(book([{ title: '第1章', content: '一' }, { title: '第2章', content: '二' }]));
    let calls = 0;
    await expect(writeBook('txt', plan, { step: () => { calls += 1; }, cancelled: () => calls > 0 })).rejects.toBeInstanceOf(ExportCancelled);
    expect(calls).toBe(1);
  });
});

describe.skipIf(!CORPUS_DIR)('a real novel in every format', () => {
  let plan: ReturnType<typeof planBook>;
  const firstParagraph = () => plan.volumes[0].chapters[1].paragraphs[0];

  beforeAll(() => {
    const text = decodeText(new Uint8Array(readFileSync(path.join(CORPUS_DIR!, '三国演义.txt'))));
    const chapters = splitIntoChapters([{ name: '三国演义.txt', content: text }]);
    // the front matter, then 120 chapters split into two volumes, with noise a real file has
    const p = book(chapters.map((c, i) => ({ title: c.title, content: i === 5 ? `${c.content}\u0007\ud800` : c.content, volumeId: i <= 60 ? 'vol_body' : 'vol_two' })));
    p.coverImage = `data:image/png;base64,${PNG}`;
    plan = planBook(p);
    expect(plan.chapterCount).toBe(121);
  });

  it('EPUB: epubcheck finds no error; the navigation lists both volumes and every chapter', async () => {
    const file = await writeBook('epub', plan);
    expect(file.fileName).toBe('测试之书.epub');
    const where = node.writeTemp(file.fileName, file.bytes);
    const out = node.run('sh', ['-c', 'java -jar /usr/share/java/epubcheck.jar "$0" 2>&1; echo "exit=$?"', where]);
    expect(out).toMatch(/exit=0/);
    expect(out).not.toMatch(/ERROR|FATAL/);
    const nav = node.run('unzip', ['-p', where, 'OEBPS/nav.xhtml']);
    expect(nav.match(/<li>/g)?.length).toBe(2 + 121);
    expect(nav).toContain('第一百二十回');
    expect(node.run('unzip', ['-p', where, 'OEBPS/content.opf'])).toMatch(/<dc:language>zh-CN<\/dc:language>.*properties="cover-image"/s);
  });

  it('DOCX: python-docx and pandoc see the volume and chapter headings and the indented paragraphs', async () => {
    const file = await writeBook('docx', plan);
    const where = node.writeTemp(file.fileName, file.bytes);
    const script = 'import docx,sys,json\nd=docx.Document(sys.argv[1])\n'
      + 'ps=[(p.style.name,p.text) for p in d.paragraphs]\n'
      + 'print(json.dumps({"h1":[t for s,t in ps if s=="Heading 1"],"h2":len([1 for s,t in ps if s=="Heading 2"]),'
      + '"title":[t for s,t in ps if s=="Title"],"body":[t for s,t in ps if s=="Normal"][:1],'
      + '"indent":d.styles["Normal"].paragraph_format.first_line_indent}, ensure_ascii=False))';
    const seen = JSON.parse(node.run('/usr/bin/python3', ['-c', script, where]));
    expect(seen.title).toEqual(['测试之书']);
    expect(seen.h1).toEqual(['第一卷 起', '第二卷 承']);
    expect(seen.h2).toBe(121);
    expect(seen.body).toEqual([plan.volumes[0].chapters[0].paragraphs[0]]);
    expect(seen.indent).toBeGreaterThan(0);
    const md = outputOf('pandoc', ['-f', 'docx', '-t', 'markdown', where, '-o'], 'book.md');
    expect(md.match(/^# /gm)?.length).toBe(2);
    expect(md.match(/^## /gm)?.length).toBe(121);
    expect(md).toContain(firstParagraph().slice(0, 20));
  });

  it('PDF: the CJK font is embedded, the contents list pages, the text reads back', async () => {
    const file = await writeBook('pdf', plan);
    const where = node.writeTemp(file.fileName, file.bytes);
    // the first pages only: pdffonts reads the font program again for every page it scans
    expect(node.run('pdffonts', ['-l', '3', where])).toMatch(/Noto.*CID TrueType\s+Identity-H\s+yes/);
    const contents = node.run('pdftotext', ['-f', '2', '-l', '2', '-layout', where, '-']);
    expect(contents).toContain('目录');
    expect(contents).toMatch(/第一卷 起\s+\d+/);
    const pages = Number(/Pages:\s+(\d+)/.exec(node.run('pdfinfo', [where]))![1]);
    expect(pages).toBeGreaterThan(300);
    const last = node.run('pdftotext', ['-f', String(pages), '-l', String(pages), where, '-']);
    expect(last).toContain(`— ${pages} —`);
    // the text of the first chapters and of the last ones (the whole book takes a minute to read back)
    const pagesText = (from: number, to: number) => outputOf('pdftotext', ['-f', String(from), '-l', String(to), where], 'pages.txt').replace(/\s+/g, '');
    expect(pagesText(3, 12)).toContain(firstParagraph().replace(/\s+/g, '').slice(0, 30));
    expect(pagesText(pages - 15, pages)).toContain('第一百二十回');
  });

  it('TXT: the titles stand on their own lines before the paragraphs', async () => {
    const file = await writeBook('txt', plan);
    const text = new TextDecoder().decode(file.bytes);
    expect(text.startsWith('测试之书\n')).toBe(true);
    expect(text).toContain(`\n第二卷 承\n`);
    expect(text).toContain(`\n${plan.volumes[0].chapters[1].title}\n\n\u3000\u3000${firstParagraph()}\n`);
  });
});
