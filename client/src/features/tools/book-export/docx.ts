/**
 * The book as a Word package: a title page, each volume title as a level-1 heading and each
 * chapter title as a level-2 heading (both starting a new page and shown in a document map),
 * body paragraphs with a first-line indent of two characters, East Asian text set in a Song face
 * with the Chinese language mark.
 */
import { strToU8, zipSync } from 'fflate';
import { advance, xmlText, type BookPlan, type Progress } from './plan';

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';

const CONTENT_TYPES = HEAD
  + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  + '<Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
  + '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
  + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
  + '</Types>';

const RELS = HEAD
  + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
  + '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
  + '</Relationships>';

const DOCUMENT_RELS = HEAD
  + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
  + '</Relationships>';

const FONTS = '<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体" w:cs="Times New Roman"/>';

const heading = (id: string, name: string, level: number, size: number) => `<w:style w:type="paragraph" w:styleId="${id}">`
  + `<w:name w:val="${name}"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>`
  + `<w:pPr><w:keepNext/><w:pageBreakBefore/><w:spacing w:before="480" w:after="360"/><w:ind w:firstLine="0" w:firstLineChars="0"/>`
  + `<w:jc w:val="center"/><w:outlineLvl w:val="${level}"/></w:pPr>`
  + `<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="${size}"/><w:szCs w:val="${size}"/></w:rPr></w:style>`;

const STYLES = HEAD + `<w:styles ${W}>`
  + `<w:docDefaults><w:rPrDefault><w:rPr>${FONTS}<w:sz w:val="24"/><w:szCs w:val="24"/>`
  + '<w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault>'
  + '<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="400" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>'
  + '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>'
  + '<w:pPr><w:ind w:firstLineChars="200" w:firstLine="480"/><w:jc w:val="both"/></w:pPr></w:style>'
  + '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:qFormat/>'
  + '<w:pPr><w:spacing w:before="4000" w:after="600"/><w:ind w:firstLine="0" w:firstLineChars="0"/><w:jc w:val="center"/></w:pPr>'
  + '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="56"/><w:szCs w:val="56"/></w:rPr></w:style>'
  + '<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/><w:qFormat/>'
  + '<w:pPr><w:ind w:firstLine="0" w:firstLineChars="0"/><w:jc w:val="center"/></w:pPr>'
  + '<w:rPr><w:color w:val="595959"/><w:sz w:val="24"/></w:rPr></w:style>'
  + heading('Heading1', 'heading 1', 0, 36)
  + heading('Heading2', 'heading 2', 1, 30)
  + '</w:styles>';

const para = (text: string, style?: string) => `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ''}`
  + `<w:r><w:t xml:space="preserve">${xmlText(text)}</w:t></w:r></w:p>`;

function coreXml(plan: BookPlan, now: Date): string {
  const stamp = now.toISOString().replace(/\.\d+Z$/, 'Z');
  return HEAD + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    + 'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
    + 'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    + `<dc:title>${xmlText(plan.title)}</dc:title><dc:creator>栖文</dc:creator><dc:language>zh-CN</dc:language>`
    + `<dcterms:created xsi:type="dcterms:W3CDTF">${stamp}</dcterms:created></cp:coreProperties>`;
}

export async function bookToDocx(plan: BookPlan, progress?: Progress, now = new Date()): Promise<Uint8Array> {
  const parts: string[] = [HEAD, `<w:document ${W}><w:body>`,
    para(plan.title, 'Title'),
    para(`共 ${plan.chapterCount} 章 · ${plan.chars.toLocaleString('zh-CN')} 字`, 'Subtitle')];
  let done = 0;
  for (const v of plan.volumes) {
    parts.push(para(v.title, 'Heading1'));
    for (const c of v.chapters) {
      parts.push(para(c.title, 'Heading2'));
      for (const p of c.paragraphs) parts.push(para(p));
      done += 1;
      await advance(progress, done, plan.chapterCount);
    }
  }
  parts.push('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
    + '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>'
    + '</w:body></w:document>');
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    'word/document.xml': strToU8(parts.join('')),
    'word/_rels/document.xml.rels': strToU8(DOCUMENT_RELS),
    'word/styles.xml': strToU8(STYLES),
    'docProps/core.xml': strToU8(coreXml(plan, now)),
  }, { level: 6 });
}
