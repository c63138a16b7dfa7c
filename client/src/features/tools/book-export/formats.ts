/** The formats a book is exported as, and the one call that writes any of them. The writers are
 * loaded when first used. */
import { fileBase, type BookPlan, type Progress } from './plan';

export type BookFormat = 'docx' | 'epub' | 'pdf' | 'txt';

export interface BookFormatSpec { id: BookFormat; label: string; note: string; extension: string; mime: string }

export const BOOK_FORMATS: readonly BookFormatSpec[] = [
  { id: 'docx', label: 'Word 文档（DOCX）', note: '卷名与章名为标题样式，正文首行缩进，含扉页', extension: 'docx',
    mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  { id: 'epub', label: '电子书（EPUB）', note: '按卷、章导航，带封面（如有）', extension: 'epub', mime: 'application/epub+zip' },
  { id: 'pdf', label: 'PDF', note: '内嵌中文字体，含目录与页码', extension: 'pdf', mime: 'application/pdf' },
  { id: 'txt', label: '纯文本（TXT）', note: '带卷名与章名', extension: 'txt', mime: 'text/plain;charset=utf-8' },
];

export interface BookFile { fileName: string; bytes: Uint8Array; mimeType: string }

export async function writeBook(format: BookFormat, plan: BookPlan, progress?: Progress): Promise<BookFile> {
  const spec = BOOK_FORMATS.find((f) => f.id === format) ?? BOOK_FORMATS[0];
  let bytes: Uint8Array;
  if (spec.id === 'docx') bytes = await (await import('./docx')).bookToDocx(plan, progress);
  else if (spec.id === 'epub') bytes = await (await import('./epub')).bookToEpub(plan, progress);
  else if (spec.id === 'pdf') bytes = await (await import('./pdf')).bookToPdf(plan, progress);
  else bytes = await (await import('./txt')).bookToText(plan, progress);
  return { fileName: `${fileBase(plan.title)}.${spec.extension}`, bytes, mimeType: spec.mime };
}
