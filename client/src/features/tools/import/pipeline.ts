// The import run: sort the picked files, read and decode them, detect chapters, lay them out and
// write them into a new or an existing project, reporting progress on the way. Any failure is an
// `ImportError` carrying the message for the writer; chapters already written stay written.

import type { Project } from '../../../core/model';
import { splitIntoChapters, fileStem, type ImportChapter, type ImportFile } from './chapters';
import { decodeText } from './decode';
import { DocxError, readDocxText } from './docx';
import { placeIntoProject, placementNote, projectFromChapters } from './placement';

export type ImportMode = 'new' | 'existing';

export interface ImportRequest {
  mode: ImportMode;
  /** Target of mode existing. */
  projectId?: string;
  /** Name of the new project (else the first file's name, else the first chapter's title). */
  projectName?: string;
  /** Hand the new chapters to the assistant's induction afterwards (the dialog's switch when absent). */
  inductionEnabled?: boolean;
}

/** A picked file: a browser File or anything shaped like one. */
export interface PickedFile {
  name: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** What the run needs from the page: the project list and the progress display. */
export interface ImportHost {
  projects(): Project[];
  /** Makes sure a stored project's chapters are in memory; null when it is gone. */
  loadProject(id: string): Promise<Project | null>;
  addProject(project: Project): void;
  saveProjects(): void;
  progress(percent: number, status: string): void;
  tip(text: string): void;
  alert(message: string): Promise<void>;
  wait(ms: number): Promise<void>;
}

export interface ImportOutcome {
  projectId: string;
  chapterIds: string[];
  count: number;
  /** The placement note in mode existing, "" in mode new. */
  note: string;
}

/** Largest single file taken (a 20 MB novel fits). */
export const MAX_FILE_BYTES = 32 * 1024 * 1024;
/** Largest selection read in one import: keeps memory bounded however many files are picked. */
export const MAX_TOTAL_BYTES = 64 * 1024 * 1024;
const MB = 1024 * 1024;

export const MSG_NO_TARGET = '请先选择要导入的目标项目';
export const MSG_UNKNOWN_TARGET = '目标项目不存在，请重新选择';
export const MSG_TARGET_GONE = '目标项目不存在';
export const MSG_NO_USABLE = '未找到可用的 .txt、.md 或 .docx 文件';
export const MSG_NO_FILES = '未选择文件';
export const MSG_EMPTY_TEXT = '未能读取到有效文本内容';
export const MSG_NO_CHAPTERS = '未能识别章节结构，请检查文本是否包含「第X章」等标记，或使用「第1章…」命名文件';
export const MSG_NOTHING_WRITTEN = '未能写入任何章节，请检查文件内容';
export const MSG_READ_FAILED = '文件读取失败';
export const DEFAULT_IMPORT_NAME = '导入项目';

export class ImportError extends Error {}

const isLegacyDoc = (name: string): boolean => /\.doc$/i.test(name);
const isUsable = (name: string): boolean => /\.(txt|md|docx)$/i.test(name);
const nameList = (files: readonly PickedFile[]): string => files.map((f) => f.name).join('、');

export interface SortedFiles {
  usable: PickedFile[];
  legacyDocs: number;
  tooLarge: PickedFile[];
  overTotal: PickedFile[];
}

/** Splits a selection into the files to read and those skipped (legacy .doc, too large, past the total cap). */
export function sortPickedFiles(files: readonly PickedFile[]): SortedFiles {
  const out: SortedFiles = { usable: [], legacyDocs: 0, tooLarge: [], overTotal: [] };
  let total = 0;
  for (const f of files) {
    if (isLegacyDoc(f.name)) out.legacyDocs++;
    else if (!isUsable(f.name)) continue;
    else if (f.size > MAX_FILE_BYTES) out.tooLarge.push(f);
    else if (total + f.size > MAX_TOTAL_BYTES) out.overTotal.push(f);
    else {
      total += f.size;
      out.usable.push(f);
    }
  }
  return out;
}

/** The alerts that list what a selection skipped. */
export function skippedMessages(sorted: SortedFiles): string[] {
  const messages: string[] = [];
  if (sorted.legacyDocs) messages.push(`已跳过 ${sorted.legacyDocs} 个旧版 .doc 文件（请另存为 .docx 后再导入）`);
  if (sorted.tooLarge.length) {
    messages.push(`已跳过 ${sorted.tooLarge.length} 个超过 ${MAX_FILE_BYTES / MB}MB 限制的文件：${nameList(sorted.tooLarge)}`);
  }
  if (sorted.overTotal.length) {
    messages.push(`所选文件合计超过 ${MAX_TOTAL_BYTES / MB}MB，已跳过 ${sorted.overTotal.length} 个文件：${nameList(sorted.overTotal)}`);
  }
  return messages;
}

/** The text of one picked file (.docx through the Word reader, everything else decoded as text). */
export async function readImportFile(file: PickedFile): Promise<string> {
  if (isLegacyDoc(file.name)) throw new ImportError(`「${file.name}」为旧版 .doc 格式，请先在 Word 中另存为 .docx 后再导入`);
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new ImportError(MSG_READ_FAILED);
  }
  if (/\.docx$/i.test(file.name)) {
    try {
      return readDocxText(bytes);
    } catch (e) {
      if (e instanceof DocxError) throw new ImportError(`「${file.name}」：${e.message}`);
      throw e;
    }
  }
  return decodeText(bytes);
}

/** The tip that tells how much text was read. */
export function sizeTip(count: number): string {
  const tenThousands = (count / 10000).toFixed(1);
  return `当前共 ${count.toLocaleString('zh-CN')} 字（约 ${tenThousands} 万字），将先分章导入（可离线）。`;
}

function checkTarget(request: ImportRequest, host: ImportHost): void {
  if (request.mode !== 'existing') return;
  if (!request.projectId) throw new ImportError(MSG_NO_TARGET);
  if (!host.projects().some((p) => p.id === request.projectId)) throw new ImportError(MSG_UNKNOWN_TARGET);
}

function newProjectName(request: ImportRequest, first: PickedFile, chapters: readonly ImportChapter[]): string {
  return request.projectName?.trim() || fileStem(first.name).trim() || chapters[0]?.title.trim() || DEFAULT_IMPORT_NAME;
}

/** Runs one import; throws `ImportError` with the writer's message on failure. */
export async function runSmartImport(picked: readonly PickedFile[], request: ImportRequest, host: ImportHost): Promise<ImportOutcome> {
  checkTarget(request, host);
  const sorted = sortPickedFiles(picked);
  for (const message of skippedMessages(sorted)) await host.alert(message);
  const files = sorted.usable;
  if (files.length === 0) throw new ImportError(picked.length ? MSG_NO_USABLE : MSG_NO_FILES);

  host.progress(4, '正在读取文件…');
  const texts: ImportFile[] = [];
  for (let i = 0; i < files.length; i++) {
    texts.push({ name: files[i].name, content: await readImportFile(files[i]) });
    host.progress(4 + Math.floor(((i + 1) / files.length) * 32), `正在读取第 ${i + 1}/${files.length} 个文件…`);
  }
  const count = texts.reduce((n, f) => n + f.content.length, 0);
  if (!texts.some((f) => f.content.trim())) throw new ImportError(MSG_EMPTY_TEXT);
  host.tip(`${sizeTip(count)}`);
  host.progress(38, `已读取 ${count.toLocaleString('zh-CN')} 字，开始分章导入…`);
  await host.wait(300);

  host.progress(42, '第一步：正在识别并分割章节…');
  const chapters = splitIntoChapters(texts);
  if (chapters.length === 0) throw new ImportError(MSG_NO_CHAPTERS);

  let outcome: ImportOutcome;
  if (request.mode === 'new') {
    host.progress(46, `已识别 ${chapters.length} 个章节，正在导入并排版…`);
    const project = projectFromChapters(newProjectName(request, files[0], chapters), chapters);
    host.addProject(project);
    outcome = { projectId: project.id, chapterIds: project.outlines.map((c) => c.id), count: chapters.length, note: '' };
  } else {
    host.progress(46, `已识别 ${chapters.length} 个章节，正在写入作品…`);
    const project = await host.loadProject(request.projectId!);
    if (!project) throw new ImportError(MSG_TARGET_GONE);
    const placed = placeIntoProject(project, chapters);
    if (placed.written.length === 0) throw new ImportError(MSG_NOTHING_WRITTEN);
    project.modifiedAt = new Date().toISOString();
    host.saveProjects();
    outcome = { projectId: project.id, chapterIds: placed.written.map((c) => c.id), count: placed.written.length, note: placementNote(placed) };
  }
  host.progress(100, `分章导入完成，共 ${outcome.count} 章${outcome.note ? ` ${outcome.note}` : ''}`);
  await host.wait(800);
  return outcome;
}
