/**
 * The chapter export (导出正文): the dialog's selection model, the two files it produces (a ZIP
 * with one UTF-8 text file per chapter, UTF-8 entry names, and one merged text file) and where
 * they go: inside the desktop host into a folder the writer picks, in a browser a download.
 */
import { zipSync } from 'fflate';
import { bytesToBase64 } from '../../../core/base64';
import { safeFileName } from '../../../core/file-names';
import type { HostResult } from '../../../platform/bridge';
import type { OutlineEntry } from './types';

export const MSG_SELECT_ONE = '请至少选择一章';
export const MSG_ALL_EMPTY = '所选章节均无正文';
export const NO_CHAPTERS_TEXT = '暂无正文章节';
export const EMPTY_ROW_NOTE = '（无正文）';
export const MSG_HOST_NOT_READY = '导出接口未就绪，将改用浏览器方式保存';
export const MSG_HOST_FAILED = '导出失败';
export const MSG_DESKTOP_DOWNLOAD = '已保存到默认下载位置';
export const savedMessage = (location: string): string => `正文已导出：${location}`;

export interface ExportRow {
  id: string;
  /** The chapter's title, or "第{n}章" with its 1-based position when it has none. */
  title: string;
  enabled: boolean;
  checked: boolean;
}

/** The 导出正文 dialog's rows and checks; chapters in book order. */
export class ExportSelection {
  readonly rows: ExportRow[];

  constructor(chapters: readonly OutlineEntry[]) {
    this.rows = chapters.map((c, i) => {
      const title = typeof c.title === 'string' && c.title.trim() ? c.title : `第${i + 1}章`;
      const enabled = typeof c.content === 'string' && c.content.length > 0;
      return { id: c.id, title, enabled, checked: enabled };
    });
  }

  set(id: string, checked: boolean): void {
    const row = this.rows.find((r) => r.id === id);
    if (row?.enabled) row.checked = checked;
  }

  /** 全选 box: every enabled row takes its state. */
  setAll(checked: boolean): void {
    for (const row of this.rows) if (row.enabled) row.checked = checked;
  }

  /** 反选. */
  invert(): void {
    for (const row of this.rows) if (row.enabled) row.checked = !row.checked;
  }

  /** The title a row shows, for the chapter `id`. */
  titleOf(id: string): string {
    return this.rows.find((r) => r.id === id)?.title ?? '';
  }

  get checkedIds(): string[] {
    return this.rows.filter((r) => r.checked).map((r) => r.id);
  }

  /** 全选 is checked when every enabled row is, mixed when only some are. */
  get selectAllState(): 'checked' | 'mixed' | 'unchecked' {
    const enabled = this.rows.filter((r) => r.enabled);
    const checked = enabled.filter((r) => r.checked).length;
    if (enabled.length > 0 && checked === enabled.length) return 'checked';
    return checked > 0 ? 'mixed' : 'unchecked';
  }

  get buttonsDisabled(): boolean {
    return this.checkedIds.length === 0;
  }

  get errorText(): string {
    return this.buttonsDisabled ? MSG_SELECT_ONE : '';
  }
}

export type ExportFile = { ok: true; fileName: string; bytes: Uint8Array; mimeType: string } | { ok: false; message: string };

function projectPart(projectName: unknown): string {
  return safeFileName(typeof projectName === 'string' ? projectName : '', 'project');
}

/** ZIP entry names "01.{title}.txt", numbered over the exported (non-empty) chapters only. */
export function zipEntryNames(chapters: readonly OutlineEntry[]): { name: string; content: string }[] {
  const out: { name: string; content: string }[] = [];
  for (const chapter of chapters) {
    const content = typeof chapter.content === 'string' ? chapter.content : '';
    if (!content) continue;
    const index = out.length + 1;
    const raw = typeof chapter.title === 'string' ? chapter.title.trim() : '';
    const title = raw ? safeFileName(raw, '章节') : `第${index}章`;
    out.push({ name: `${String(index).padStart(2, '0')}.${title}.txt`, content });
  }
  return out;
}

/** One text file per chosen chapter (book order), stored uncompressed with UTF-8 names. */
export function buildChapterZip(projectName: unknown, chapters: readonly OutlineEntry[], now: Date = new Date()): ExportFile {
  const entries = zipEntryNames(chapters);
  if (!entries.length) return { ok: false, message: MSG_ALL_EMPTY };
  const encoder = new TextEncoder();
  const files: Record<string, [Uint8Array, { level: 0; mtime: Date }]> = {};
  for (const e of entries) files[e.name] = [encoder.encode(e.content), { level: 0, mtime: now }];
  return { ok: true, fileName: `${projectPart(projectName)}_正文.zip`, bytes: zipSync(files), mimeType: 'application/zip' };
}

/**
 * The chosen chapters' texts concatenated with nothing between them. With `titleOf`, each text
 * is preceded by its title and a blank line, and each title starts after a blank line.
 */
export function buildMergedText(
  projectName: unknown,
  chapters: readonly OutlineEntry[],
  titleOf?: (chapter: OutlineEntry) => string,
): ExportFile {
  const texts = chapters.filter((c) => typeof c.content === 'string' && c.content.length > 0);
  let text = '';
  for (const c of texts) {
    const content = c.content as string;
    if (!titleOf) {
      text += content;
      continue;
    }
    if (text) text += text.endsWith('\n') ? '\n' : '\n\n';
    text += `${titleOf(c)}\n\n${content}`;
  }
  if (!text) return { ok: false, message: MSG_ALL_EMPTY };
  return {
    ok: true,
    fileName: `${projectPart(projectName)}_正文.txt`,
    bytes: new TextEncoder().encode(text),
    mimeType: 'text/plain;charset=utf-8',
  };
}

/** Dialog header lines. */
export function exportHeader(projectName: string, chapterCount: number): { project: string; count: string } {
  return { project: `项目：${projectName}`, count: `共 ${chapterCount} 章` };
}

/** What saving an export needs from its surroundings (the page's by default, see the dialog). */
export interface ExportSaveEnv {
  isDesktop: boolean;
  hostSave(fileName: string, dataBase64: string): Promise<HostResult<unknown>>;
  download(file: Extract<ExportFile, { ok: true }>): void;
  toast(text: string, kind: 'info' | 'error'): void;
  /** What the toast says after a save in the host (default: 正文已导出：{path}). */
  savedMessage?(location: string): string;
}

/**
 * Saves an export and reports where. Inside the host the writer picks a folder and the saved
 * path is shown; cancelling the picker saves nothing. A host that cannot save falls back to a
 * download, as in a plain browser (where the download is all there is). Returns the saved path.
 */
export async function saveExportFile(file: Extract<ExportFile, { ok: true }>, env: ExportSaveEnv): Promise<string | null> {
  if (!env.isDesktop) {
    env.download(file);
    return null;
  }
  const r = await env.hostSave(file.fileName, bytesToBase64(file.bytes));
  if (r.ok) {
    if (typeof r.value !== 'string' || !r.value) return null;
    env.toast((env.savedMessage ?? savedMessage)(r.value), 'info');
    return r.value;
  }
  if (/not allowed|not found/i.test(r.error)) env.toast(MSG_HOST_NOT_READY, 'info');
  else env.toast(r.error || MSG_HOST_FAILED, 'error');
  env.download(file);
  env.toast(MSG_DESKTOP_DOWNLOAD, 'info');
  return null;
}
