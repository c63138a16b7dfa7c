/**
 * The book as an EPUB 3 publication: a title page (and the cover first when the project has a
 * JPEG or PNG cover), one page per volume title and one XHTML file per chapter, navigation by
 * volume and chapter (with an EPUB 2 table of contents beside it for older readers), the text
 * marked as Simplified Chinese.
 */
import { strToU8, zipSync, type Zippable } from 'fflate';
import { advance, xmlText, type BookPlan, type Progress } from './plan';

const LANG = 'zh-CN';

const CONTAINER = '<?xml version="1.0" encoding="UTF-8"?>'
  + '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
  + '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>';

const CSS = `body { margin: 0 5%; line-height: 1.8; font-family: serif; }
h1, h2 { text-align: center; font-family: sans-serif; line-height: 1.4; }
h1 { margin: 30% 0 1em; font-size: 1.6em; }
h2 { margin: 2em 0 1.2em; font-size: 1.3em; }
p { margin: 0; text-indent: 2em; text-align: justify; }
.title { margin-top: 35%; font-size: 2em; text-indent: 0; }
.meta { text-align: center; text-indent: 0; color: #666; }
.cover { margin: 0; padding: 0; text-align: center; }
.cover img { max-width: 100%; max-height: 100%; }
`;

function xhtml(title: string, body: string, extra = ''): string {
  return '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html>\n'
    + `<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="${LANG}" lang="${LANG}">`
    + `<head><meta charset="utf-8"/><title>${xmlText(title)}</title><link rel="stylesheet" type="text/css" href="../styles/book.css"/>${extra}</head>`
    + `<body>${body}</body></html>`;
}

const pad = (n: number) => String(n).padStart(4, '0');

interface Item { id: string; href: string; type: string; properties?: string; spine?: boolean }

export async function bookToEpub(plan: BookPlan, progress?: Progress, now = new Date(), bookId = crypto.randomUUID()): Promise<Uint8Array> {
  const files: Zippable = {};
  const items: Item[] = [];
  const add = (item: Item, text: string | Uint8Array) => {
    items.push(item);
    files[`OEBPS/${item.href}`] = typeof text === 'string' ? strToU8(text) : text;
  };

  add({ id: 'css', href: 'styles/book.css', type: 'text/css' }, CSS);
  if (plan.cover) {
    const ext = plan.cover.mime === 'image/png' ? 'png' : 'jpg';
    add({ id: 'cover-image', href: `images/cover.${ext}`, type: plan.cover.mime, properties: 'cover-image' }, plan.cover.bytes);
    add({ id: 'cover', href: 'text/cover.xhtml', type: 'application/xhtml+xml', spine: true },
      xhtml('封面', `<div class="cover"><img src="../images/cover.${ext}" alt="${xmlText(plan.title)}"/></div>`));
  }
  add({ id: 'title', href: 'text/title.xhtml', type: 'application/xhtml+xml', spine: true },
    xhtml(plan.title, `<h1 class="title">${xmlText(plan.title)}</h1>`
      + `<p class="meta">共 ${plan.chapterCount} 章 · ${plan.chars.toLocaleString('zh-CN')} 字</p>`));

  const nav: string[] = [];
  const ncx: string[] = [];
  let playOrder = 0;
  let done = 0;
  for (const [vi, v] of plan.volumes.entries()) {
    const vHref = `text/v${pad(vi + 1)}.xhtml`;
    add({ id: `v${pad(vi + 1)}`, href: vHref, type: 'application/xhtml+xml', spine: true },
      xhtml(v.title, `<section epub:type="part"><h1>${xmlText(v.title)}</h1></section>`));
    const chapterNav: string[] = [];
    const chapterNcx: string[] = [];
    const vOrder = (playOrder += 1);
    for (const c of v.chapters) {
      done += 1;
      const href = `text/c${pad(done)}.xhtml`;
      const body = `<section epub:type="chapter"><h2>${xmlText(c.title)}</h2>${c.paragraphs.map((p) => `<p>${xmlText(p)}</p>`).join('')}</section>`;
      add({ id: `c${pad(done)}`, href, type: 'application/xhtml+xml', spine: true }, xhtml(c.title, body));
      chapterNav.push(`<li><a href="${href}">${xmlText(c.title)}</a></li>`);
      playOrder += 1;
      chapterNcx.push(`<navPoint id="np${playOrder}" playOrder="${playOrder}"><navLabel><text>${xmlText(c.title)}</text></navLabel>`
        + `<content src="${href}"/></navPoint>`);
      await advance(progress, done, plan.chapterCount);
    }
    nav.push(`<li><a href="${vHref}">${xmlText(v.title)}</a><ol>${chapterNav.join('')}</ol></li>`);
    ncx.push(`<navPoint id="np${vOrder}" playOrder="${vOrder}"><navLabel><text>${xmlText(v.title)}</text></navLabel>`
      + `<content src="${vHref}"/>${chapterNcx.join('')}</navPoint>`);
  }

  add({ id: 'nav', href: 'nav.xhtml', type: 'application/xhtml+xml', properties: 'nav' },
    xhtml('目录', `<nav epub:type="toc" id="toc"><h1>目录</h1><ol>${nav.join('')}</ol></nav>`).replace(/\.\.\/styles\//, 'styles/'));
  add({ id: 'ncx', href: 'toc.ncx', type: 'application/x-dtbncx+xml' }, '<?xml version="1.0" encoding="UTF-8"?>'
    + `<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1" xml:lang="${LANG}">`
    + `<head><meta name="dtb:uid" content="urn:uuid:${bookId}"/></head>`
    + `<docTitle><text>${xmlText(plan.title)}</text></docTitle><navMap>${ncx.join('')}</navMap></ncx>`);

  const modified = now.toISOString().replace(/\.\d+Z$/, 'Z');
  const opf = '<?xml version="1.0" encoding="UTF-8"?>'
    + `<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="bookid" xml:lang="${LANG}">`
    + '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
    + `<dc:identifier id="bookid">urn:uuid:${bookId}</dc:identifier><dc:title>${xmlText(plan.title)}</dc:title>`
    + `<dc:language>${LANG}</dc:language><dc:creator>栖文</dc:creator><meta property="dcterms:modified">${modified}</meta>`
    + (plan.cover ? '<meta name="cover" content="cover-image"/>' : '')
    + '</metadata><manifest>'
    + items.map((i) => `<item id="${i.id}" href="${i.href}" media-type="${i.type}"${i.properties ? ` properties="${i.properties}"` : ''}/>`).join('')
    + '</manifest><spine toc="ncx">'
    + items.filter((i) => i.spine).map((i) => `<itemref idref="${i.id}"${i.id === 'cover' ? ' linear="yes"' : ''}/>`).join('')
    + '</spine></package>';

  // the "mimetype" entry comes first and is stored, as readers require
  return zipSync({
    mimetype: [strToU8('application/epub+zip'), { level: 0 }],
    'META-INF/container.xml': strToU8(CONTAINER),
    'OEBPS/content.opf': strToU8(opf),
    ...files,
  }, { level: 6 });
}
