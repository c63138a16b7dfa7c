/**
 * What a book export holds: the project's volumes in order (all, or the chosen ones), each with
 * its chapters in book order, and each chapter's text as paragraphs. The writers of every format
 * read this plan, never the project itself.
 */
import type { OutlineItem, Project } from '../../../core/model';
import { sortedChapters, sortedVolumes } from '../../manuscript/body';

export interface BookChapter {
  id: string;
  title: string;
  /** The chapter's paragraphs: lines with their indentation and trailing blanks removed, blank lines left out. */
  paragraphs: string[];
  chars: number;
}

export interface BookVolume {
  id: string;
  title: string;
  chapters: BookChapter[];
}

export interface BookPlan {
  title: string;
  volumes: BookVolume[];
  chapterCount: number;
  chars: number;
  /** The cover as a data address of a JPEG or PNG image, when the project has one. */
  cover: { mime: 'image/jpeg' | 'image/png'; bytes: Uint8Array } | null;
}

export const UNTITLED_BOOK = '未命名作品';
export const UNTITLED_CHAPTER = '无题';
export const MSG_NOTHING_TO_EXPORT = '所选分卷没有可导出的章节正文';

const LEADING = /^[\s\u3000\u00a0\ufeff]+/;
const TRAILING = /[\s\u3000\u00a0]+$/;

/** The paragraphs of a chapter text. */
export function paragraphsOf(text: unknown): string[] {
  if (typeof text !== 'string' || !text) return [];
  const out: string[] = [];
  for (const line of text.split(/\r\n?|\n/)) {
    const p = line.replace(LEADING, '').replace(TRAILING, '');
    if (p) out.push(p);
  }
  return out;
}

function chapterTitle(c: OutlineItem): string {
  const t = typeof c.title === 'string' ? c.title.replace(/\s+/g, ' ').trim() : '';
  return t || UNTITLED_CHAPTER;
}

/** The cover image bytes of a `data:image/jpeg|png;base64,` address; anything else is no cover. */
export function coverOf(address: unknown): BookPlan['cover'] {
  if (typeof address !== 'string') return null;
  const m = /^data:(image\/(?:jpeg|png));base64,([A-Za-z0-9+/=\s]+)$/.exec(address);
  if (!m) return null;
  try {
    const bin = atob(m[2].replace(/\s+/g, ''));
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i += 1) bytes[i] = bin.charCodeAt(i);
    const jpeg = bytes[0] === 0xff && bytes[1] === 0xd8;
    const png = bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
    if (m[1] === 'image/jpeg' ? !jpeg : !png) return null;
    return { mime: m[1] as 'image/jpeg' | 'image/png', bytes };
  } catch {
    return null;
  }
}

/** The plan of `project`, limited to `volumeIds` when given. Chapters without text are left out. */
export function planBook(project: Project, volumeIds: readonly string[] | null = null): BookPlan {
  const chosen = volumeIds ? new Set(volumeIds) : null;
  const volumes = sortedVolumes(project).filter((v) => !chosen || chosen.has(v.id));
  const byVolume = new Map<string, OutlineItem[]>(volumes.map((v) => [v.id, []]));
  for (const c of sortedChapters(project)) byVolume.get(String(c.volumeId))?.push(c);
  let chapterCount = 0;
  let chars = 0;
  const out: BookVolume[] = [];
  for (const v of volumes) {
    const chapters: BookChapter[] = [];
    for (const c of byVolume.get(v.id) ?? []) {
      const paragraphs = paragraphsOf(c.content);
      if (paragraphs.length === 0) continue;
      const n = paragraphs.reduce((sum, p) => sum + p.length, 0);
      chapters.push({ id: c.id, title: chapterTitle(c), paragraphs, chars: n });
      chars += n;
    }
    if (chapters.length === 0) continue;
    chapterCount += chapters.length;
    out.push({ id: v.id, title: (v.title || '').trim() || '未命名分卷', chapters });
  }
  const name = typeof project.name === 'string' ? project.name.trim() : '';
  return { title: name || UNTITLED_BOOK, volumes: out, chapterCount, chars, cover: coverOf(project.coverImage) };
}

/** Called after each chapter is written; a true `cancelled()` stops the writer. */
export interface Progress {
  step(done: number, total: number): void | Promise<void>;
  cancelled?(): boolean;
}

export class ExportCancelled extends Error {
  constructor() {
    super('已取消导出');
  }
}

/** Reports a finished chapter and gives the page a moment to draw (every few chapters). */
export async function advance(progress: Progress | undefined, done: number, total: number): Promise<void> {
  if (!progress) return;
  if (progress.cancelled?.()) throw new ExportCancelled();
  await progress.step(done, total);
}

/** Text that XML may hold: characters XML forbids (most control characters, lone surrogates,
 * U+FFFE/U+FFFF) are dropped, and markup characters escaped. */
export function xmlText(s: string): string {
  return s
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** A file name part from the book title. */
export function fileBase(title: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = title.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_').replace(/\s+/g, ' ').trim().slice(0, 80);
  return cleaned || UNTITLED_BOOK;
}
