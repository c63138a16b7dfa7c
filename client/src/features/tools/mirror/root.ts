/**
 * The chosen folder: inside the desktop host an id the host gave (kept with the folder's name),
 * in a browser a persistent folder handle; both kept in the handle database under
 * `novelBodyRoot`. Choosing a folder asks the writer and checks the write permission.
 */
import { handleDb, type HandleDb } from '../../../core/handle-db';
import { HOST_COMMANDS, type HostCaller, type ResultOf } from '../../../platform';
import { handleFolder, hostFolder, type DirHandle, type MirrorFolder } from './folder';

export const ROOT_KEY = 'novelBodyRoot';
export const NO_PICKER_ALERT = '当前浏览器不支持选择本地文件夹，请使用 Chrome / Edge 等桌面浏览器。';
export const NO_PERMISSION = '未获得文件夹写入权限';
export const PICK_FAILED = '选择文件夹失败';

type StoredRoot = { kind: 'host'; folderId: string; name: string } | { kind: 'handle'; id: string; handle: DirHandle };

export interface Root { id: string; name: string; folder: MirrorFolder }

export interface RootEnv {
  db: HandleDb;
  /** The host's command caller, when the page runs inside the host. */
  host: HostCaller | null;
  /** The browser's folder picker, when there is one. */
  pickDirectory: (() => Promise<DirHandle>) | null;
}

function isHandle(v: unknown): v is DirHandle {
  return Boolean(v) && typeof (v as DirHandle).getDirectoryHandle === 'function';
}

export function toRoot(stored: unknown, env: RootEnv): Root | null {
  if (!stored || typeof stored !== 'object') return null;
  const s = stored as Partial<StoredRoot> & { kind?: string };
  if (s.kind === 'host' && typeof s.folderId === 'string' && env.host) {
    return { id: `host:${s.folderId}`, name: String(s.name ?? ''), folder: hostFolder(env.host, s.folderId) };
  }
  if (s.kind === 'handle' && isHandle(s.handle)) {
    return { id: `handle:${String(s.id)}`, name: s.handle.name, folder: handleFolder(s.handle) };
  }
  // an older page kept the handle itself under the key
  if (isHandle(stored)) return { id: `handle:${stored.name}`, name: stored.name, folder: handleFolder(stored) };
  return null;
}

export async function loadRoot(env: RootEnv): Promise<Root | null> {
  try {
    return toRoot(await env.db.get(ROOT_KEY), env);
  } catch (e) {
    console.warn('[mirror] 读取存储文件夹失败', e);
    return null;
  }
}

export function canPickFolder(env: RootEnv): boolean {
  return Boolean(env.host || env.pickDirectory);
}

export type PickOutcome = { kind: 'picked'; root: Root } | { kind: 'cancelled' } | { kind: 'failed'; message: string };

/** Lets the writer choose the folder and stores it; the outcome says what the caller shows. */
export async function pickRoot(env: RootEnv): Promise<PickOutcome> {
  let stored: StoredRoot;
  if (env.host) {
    const r = await env.host(HOST_COMMANDS.mirrorPickFolder, {});
    if (!r.ok) return { kind: 'failed', message: r.error || PICK_FAILED };
    const picked = r.value as ResultOf<typeof HOST_COMMANDS.mirrorPickFolder>;
    if (!picked) return { kind: 'cancelled' };
    stored = { kind: 'host', folderId: picked.folder_id, name: picked.name };
  } else if (env.pickDirectory) {
    let handle: DirHandle;
    try {
      handle = await env.pickDirectory();
    } catch (e) {
      if (e instanceof DOMException && e.name === 'AbortError') return { kind: 'cancelled' };
      return { kind: 'failed', message: (e instanceof Error && e.message) || PICK_FAILED };
    }
    let permission = await handle.queryPermission?.({ mode: 'readwrite' }).catch(() => 'prompt' as const);
    if (permission !== 'granted') permission = await handle.requestPermission?.({ mode: 'readwrite' }).catch(() => 'denied' as const);
    if (permission !== undefined && permission !== 'granted') return { kind: 'failed', message: NO_PERMISSION };
    stored = { kind: 'handle', id: Math.random().toString(36).slice(2, 12), handle };
  } else {
    return { kind: 'failed', message: NO_PICKER_ALERT };
  }
  try {
    await env.db.put(ROOT_KEY, stored);
  } catch (e) {
    return { kind: 'failed', message: (e instanceof Error && e.message) || PICK_FAILED };
  }
  const root = toRoot(stored, env);
  return root ? { kind: 'picked', root } : { kind: 'failed', message: PICK_FAILED };
}

export function pageRootEnv(host: HostCaller | null): RootEnv {
  const picker = (globalThis as { showDirectoryPicker?: (o: { mode: string }) => Promise<DirHandle> }).showDirectoryPicker;
  return {
    db: handleDb,
    host,
    pickDirectory: picker ? () => picker.call(globalThis, { mode: 'readwrite' }) : null,
  };
}
