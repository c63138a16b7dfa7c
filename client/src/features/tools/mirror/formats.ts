/**
 * The chapter file formats and the names of the mirror's folders and files:
 * {chosen folder} / {project folder} / {volume folder} / {chapter file}.
 */

export type MirrorFormat = 'txt' | 'md' | 'docx' | 'doc' | 'word' | 'pdf';

export interface FormatSpec { id: MirrorFormat; label: string; extension: string; mime: string }

export const FORMATS: readonly FormatSpec[] = [
  { id: 'txt', label: '纯文本', extension: 'txt', mime: 'text/plain;charset=utf-8' },
  { id: 'md', label: 'Markdown', extension: 'md', mime: 'text/markdown;charset=utf-8' },
  { id: 'docx', label: 'Word 文档', extension: 'docx', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  { id: 'doc', label: 'Word 97-2003', extension: 'doc', mime: 'application/msword' },
  { id: 'word', label: 'Word', extension: 'word', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  { id: 'pdf', label: 'PDF', extension: 'pdf', mime: 'application/pdf' },
];

/** A stored format id as the mirror reads it: the legacy "ptf" is "pdf", anything unknown "txt". */
export function normaliseFormat(value: unknown): MirrorFormat {
  const v = String(value ?? '').trim().toLowerCase();
  if (v === 'ptf') return 'pdf';
  return FORMATS.find((f) => f.id === v)?.id ?? 'txt';
}

export function formatSpec(id: MirrorFormat): FormatSpec {
  return FORMATS.find((f) => f.id === id)!;
}

const MAX_CHARS = 120;
/** Room left in a 255-byte file name for a collision suffix and the longest extension. */
const MAX_SEGMENT_BYTES = 200;
const utf8 = new TextEncoder();

/**
 * A title made safe as one file or folder name: reserved characters and control characters
 * become "_", white space runs one space, trimmed, at most 120 characters (and 200 UTF-8 bytes,
 * so that any file system takes it); "未命名" when nothing usable remains.
 */
export function safeName(raw: unknown): string {
  const replaced = String(raw ?? '').replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').replace(/\s+/g, ' ').trim();
  let chars = Array.from(replaced).slice(0, MAX_CHARS);
  while (chars.length && utf8.encode(chars.join('')).length > MAX_SEGMENT_BYTES) chars = chars.slice(0, -1);
  const name = chars.join('').trim();
  return name === '' || name === '.' || name === '..' ? '未命名' : name;
}

/** The project's folder name before any suffix for a name taken by another project. */
export function projectFolderBase(name: unknown): string {
  return String(name ?? '').trim() ? safeName(name) : '未命名项目';
}

/** The chapter file's base name (without extension or suffix). */
export function chapterFileBase(title: unknown): string {
  const t = String(title ?? '').trim();
  return t ? safeName(t) : '未命名章节';
}

/** `base` with the n-th collision suffix: "名", "名 (2)", "名 (3)"… */
export function withSuffix(base: string, n: number): string {
  return n <= 1 ? base : `${base} (${n})`;
}

/** The extension of a file name, lower case, without its dot ("" when none). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function stripExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
