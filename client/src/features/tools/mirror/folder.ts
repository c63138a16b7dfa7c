/**
 * The mirror's folder, as the rest of the mirror sees it: batches of stats, reads, writes and
 * removals by '/'-separated paths relative to the chosen folder. Inside the desktop host the
 * host does the file work (the folder is named by the id it gave when the writer picked it); in
 * a browser a persistent folder handle does. Each entry of a batch succeeds or fails alone.
 */
import { base64ToBytes, bytesToBase64 } from '../../../core/base64';
import { HOST_COMMANDS, type HostCaller, type ResultOf } from '../../../platform';

export interface FileStat { exists: boolean; size: number; mtimeMs: number }
export interface FileWrite { path: string; bytes: Uint8Array }

export interface MirrorFolder {
  /** Whether the folder may be used now (never asks the writer). */
  usable(): Promise<boolean>;
  /** Asks the writer again for a permission that lapsed (browser only); true when granted. */
  regain?(): Promise<boolean>;
  stat(paths: string[]): Promise<(FileStat | null)[]>;
  read(paths: string[]): Promise<(Uint8Array | null)[]>;
  /** The file's stat after writing, null where the write failed. */
  write(files: FileWrite[]): Promise<(FileStat | null)[]>;
  remove(paths: string[]): Promise<void>;
}

// ---- the desktop host ----

/** Files per host call: a whole book goes in a few calls, each answer stays a sane size. */
const HOST_BATCH = 500;

function inBatches<T>(items: T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

export function hostFolder(call: HostCaller, folderId: string): MirrorFolder {
  const run = async <R>(cmd: Parameters<HostCaller>[0], args: object): Promise<R> => {
    const r = await call(cmd, args as never);
    if (!r.ok) throw new Error(r.error);
    return r.value as R;
  };
  return {
    async usable() {
      const r = await call(HOST_COMMANDS.mirrorFolderStatus, { folderId });
      return r.ok && Boolean((r.value as ResultOf<typeof HOST_COMMANDS.mirrorFolderStatus>)?.usable);
    },
    async stat(paths) {
      const out: (FileStat | null)[] = [];
      for (const batch of inBatches(paths, HOST_BATCH * 4)) {
        const res = await run<ResultOf<typeof HOST_COMMANDS.mirrorStatFiles>>(HOST_COMMANDS.mirrorStatFiles, { folderId, paths: batch });
        for (const s of res) out.push(s.error || !s.exists ? null : { exists: true, size: s.size, mtimeMs: s.mtime_ms });
      }
      return out;
    },
    async read(paths) {
      const out: (Uint8Array | null)[] = [];
      for (const batch of inBatches(paths, HOST_BATCH)) {
        const res = await run<ResultOf<typeof HOST_COMMANDS.mirrorReadFiles>>(HOST_COMMANDS.mirrorReadFiles, { folderId, paths: batch });
        for (const r of res) out.push(r.data_base64 === null ? null : base64ToBytes(r.data_base64));
      }
      return out;
    },
    async write(files) {
      const out: (FileStat | null)[] = [];
      for (const batch of inBatches(files, HOST_BATCH)) {
        const res = await run<ResultOf<typeof HOST_COMMANDS.mirrorWriteFiles>>(HOST_COMMANDS.mirrorWriteFiles, {
          folderId, files: batch.map((f) => ({ path: f.path, dataBase64: bytesToBase64(f.bytes) })),
        });
        for (const w of res) {
          if (!w.ok) console.warn('[mirror] 写入失败', w.path, w.error);
          out.push(w.ok ? { exists: true, size: w.size, mtimeMs: w.mtime_ms } : null);
        }
      }
      return out;
    },
    async remove(paths) {
      for (const batch of inBatches(paths, HOST_BATCH * 4)) {
        await run(HOST_COMMANDS.mirrorRemoveFiles, { folderId, paths: batch });
      }
    },
  };
}

// ---- a browser folder handle ----

type Permission = 'granted' | 'denied' | 'prompt';
export interface DirHandle {
  name: string;
  getDirectoryHandle(name: string, opts?: { create?: boolean }): Promise<DirHandle>;
  getFileHandle(name: string, opts?: { create?: boolean }): Promise<FileHandleLike>;
  removeEntry(name: string): Promise<void>;
  queryPermission?(opts: { mode: 'readwrite' }): Promise<Permission>;
  requestPermission?(opts: { mode: 'readwrite' }): Promise<Permission>;
}
interface FileHandleLike {
  getFile(): Promise<File>;
  createWritable(): Promise<{ write(data: BufferSource | Blob): Promise<void>; close(): Promise<void> }>;
}

const isNotFound = (e: unknown) => e instanceof DOMException && (e.name === 'NotFoundError' || e.name === 'TypeMismatchError');

export function handleFolder(root: DirHandle): MirrorFolder {
  const dirs = new Map<string, Promise<DirHandle>>();
  const dirOf = (segments: string[], create: boolean): Promise<DirHandle> => {
    const key = segments.join('/');
    if (!segments.length) return Promise.resolve(root);
    const known = dirs.get(key);
    if (known) return known;
    const opening = dirOf(segments.slice(0, -1), create).then((parent) => parent.getDirectoryHandle(segments[segments.length - 1], { create }));
    opening.catch(() => dirs.delete(key));
    dirs.set(key, opening);
    return opening;
  };
  const fileOf = async (path: string, create: boolean) => {
    const segments = path.split('/');
    const dir = await dirOf(segments.slice(0, -1), create);
    return { dir, name: segments[segments.length - 1], handle: await dir.getFileHandle(segments[segments.length - 1], { create }) };
  };
  const statOne = async (path: string): Promise<FileStat | null> => {
    try {
      const file = await (await fileOf(path, false)).handle.getFile();
      return { exists: true, size: file.size, mtimeMs: file.lastModified };
    } catch (e) {
      if (!isNotFound(e)) console.warn('[mirror] 读取文件信息失败', path, e);
      return null;
    }
  };
  return {
    async usable() {
      try {
        const permission = await root.queryPermission?.({ mode: 'readwrite' });
        return permission === undefined || permission === 'granted';
      } catch {
        return false;
      }
    },
    async regain() {
      try {
        return (await root.requestPermission?.({ mode: 'readwrite' })) === 'granted';
      } catch {
        return false;
      }
    },
    stat: (paths) => Promise.all(paths.map(statOne)),
    read: (paths) => Promise.all(paths.map(async (path) => {
      try {
        const file = await (await fileOf(path, false)).handle.getFile();
        return new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        if (!isNotFound(e)) console.warn('[mirror] 读取失败', path, e);
        return null;
      }
    })),
    write: (files) => Promise.all(files.map(async ({ path, bytes }) => {
      try {
        // the writable stream writes to a swap file and replaces the file when closed
        const writable = await (await fileOf(path, true)).handle.createWritable();
        await writable.write(bytes as Uint8Array<ArrayBuffer>);
        await writable.close();
        return await statOne(path);
      } catch (e) {
        console.warn('[mirror] 写入失败', path, e);
        return null;
      }
    })),
    async remove(paths) {
      await Promise.all(paths.map(async (path) => {
        try {
          const segments = path.split('/');
          const dir = await dirOf(segments.slice(0, -1), false);
          await dir.removeEntry(segments[segments.length - 1]);
        } catch (e) {
          if (!isNotFound(e)) console.warn('[mirror] 删除失败', path, e);
        }
      }));
    },
  };
}
