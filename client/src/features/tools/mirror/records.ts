/**
 * What the mirror remembers about the files it wrote, per chosen folder (`vellam_body_mirror_v1`
 * in local storage): each project's folder name and, per chapter, its file, the hash, size and
 * time of the bytes last written or adopted, and the hash of the text they hold. A file is only
 * adopted when it no longer matches what was last written, so an old or lossy file never
 * replaces newer text; a text is only written when it changed.
 */

export const MIRROR_RECORDS_KEY = 'vellam_body_mirror_v1';

export interface ChapterFileRecord {
  /** Path relative to the chosen folder. */
  file: string;
  /** Hash of the file's bytes as last written or adopted. */
  bytesHash: string;
  size: number;
  mtimeMs: number;
  /** Hash of the text and format those bytes hold. */
  textHash: string;
  writtenAt: string;
}

export interface ProjectFolderRecord {
  folder: string;
  chapters: Record<string, ChapterFileRecord>;
}

export interface MirrorRecords {
  /** Which chosen folder these records describe. */
  root: string;
  projects: Record<string, ProjectFolderRecord>;
}

export interface RecordStore {
  load(): MirrorRecords | null;
  save(records: MirrorRecords): void;
}

export function localRecordStore(storage: Storage | null = globalThis.localStorage ?? null): RecordStore {
  return {
    load() {
      try {
        const raw = storage?.getItem(MIRROR_RECORDS_KEY);
        const v = raw ? (JSON.parse(raw) as MirrorRecords) : null;
        return v && typeof v.root === 'string' && v.projects && typeof v.projects === 'object' ? v : null;
      } catch {
        return null;
      }
    },
    save(records) {
      try {
        storage?.setItem(MIRROR_RECORDS_KEY, JSON.stringify(records));
      } catch (e) {
        console.warn('[mirror] 保存镜像记录失败', e);
      }
    },
  };
}

/** A fast 53-bit hash (two 32-bit lanes) of `n` code units, as 14 hexadecimal digits. */
function digest(n: number, at: (i: number) => number, seed: number): string {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < n; i += 1) {
    const c = at(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16).padStart(14, '0');
}

export const hashText = (text: string): string => digest(text.length, (i) => text.charCodeAt(i), 1);
export const hashBytes = (bytes: Uint8Array): string => digest(bytes.length, (i) => bytes[i], 2);
