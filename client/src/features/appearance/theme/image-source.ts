// Where the background image comes from: the host store inside the desktop host, the handle
// database in a plain browser (file handle or stored bytes), or an older inline data URL that is
// converted to stored bytes on load. Also choosing a new image in either environment.

import type { HandleDb } from './handle-db';
import { THEME_BLOB_KEY, THEME_HANDLE_KEY } from './handle-db';
import type { ThemeHostStore, ThemeImageInfo } from './host-store';
import { THEME_KEYS, imageRecordJson, writeThemeValue, type KeyValueStorage, type ThemeImageRecord } from './settings';

export const MSG_PICK_TYPE = '请选择 JPG / PNG / WebP 图片';
export const MSG_NO_READ_PERMISSION = '未获得文件读取权限';
export const INLINE_FALLBACK_NAME = '已导入图片';
export const IMAGE_ACCEPT = 'image/jpeg,image/png,image/webp';

/** An image ready to show; `pending` marks a file staged on the host but not yet committed. */
export interface LoadedImage { src: string; name: string; pending: boolean; host?: ThemeImageInfo }

/** What the loaders need from the page; tests pass their own. */
export interface ImageEnv {
  host: ThemeHostStore | null;
  assetUrl(path: string): string | undefined;
  db: HandleDb;
  storage: KeyValueStorage | null;
  objectUrl(blob: Blob): string;
  fetchBlob(url: string): Promise<Blob>;
}

interface PermissionHandle {
  queryPermission?(o: { mode: 'read' }): Promise<PermissionState>;
  requestPermission?(o: { mode: 'read' }): Promise<PermissionState>;
  getFile(): Promise<File>;
}

export async function ensureReadPermission(handle: PermissionHandle): Promise<boolean> {
  try {
    if (!handle.queryPermission) return true;
    if ((await handle.queryPermission({ mode: 'read' })) === 'granted') return true;
    return (await handle.requestPermission?.({ mode: 'read' })) === 'granted';
  } catch {
    return false;
  }
}

function hostImage(info: ThemeImageInfo, pending: boolean, env: ImageEnv): LoadedImage | null {
  const src = env.assetUrl(info.absolute_path);
  return src ? { src, name: info.file_name, pending, host: info } : null;
}

/** Converts an inline data URL to stored bytes; shows the data URL itself when that fails. */
export async function convertInline(dataUrl: string, env: ImageEnv): Promise<LoadedImage> {
  try {
    const blob = await env.fetchBlob(dataUrl);
    await env.db.put(THEME_BLOB_KEY, blob);
    await env.db.delete(THEME_HANDLE_KEY);
    const record: ThemeImageRecord = { v: 2, kind: 'idb-blob', name: 'background', mime: blob.type || 'image/jpeg' };
    writeThemeValue(THEME_KEYS.image, imageRecordJson(record), env.storage);
    return { src: env.objectUrl(blob), name: 'background', pending: false };
  } catch (e) {
    console.warn('[theme] 转存内嵌背景图失败', e);
    return { src: dataUrl, name: INLINE_FALLBACK_NAME, pending: false };
  }
}

async function browserImage(record: ThemeImageRecord, env: ImageEnv): Promise<LoadedImage | null> {
  if (record.kind === 'inline') return convertInline(record.dataUrl, env);
  try {
    if (record.kind === 'file-handle') {
      const handle = (await env.db.get(THEME_HANDLE_KEY)) as PermissionHandle | undefined;
      if (!handle || typeof handle.getFile !== 'function') return null;
      if (!(await ensureReadPermission(handle))) return null;
      return { src: env.objectUrl(await handle.getFile()), name: record.name, pending: false };
    }
    if (record.kind === 'idb-blob') {
      const blob = await env.db.get(THEME_BLOB_KEY);
      return blob instanceof Blob ? { src: env.objectUrl(blob), name: record.name, pending: false } : null;
    }
  } catch (e) {
    console.warn('[theme] 读取背景图失败', e);
  }
  return null;
}

/** The image to show for the stored record, or null. */
export async function loadStoredImage(record: ThemeImageRecord | null, env: ImageEnv): Promise<LoadedImage | null> {
  if (env.host) {
    const staged = await env.host.getStaging();
    if (staged.ok && staged.value) return hostImage(staged.value, true, env);
    if (!staged.ok) console.warn('[theme] 读取暂存背景图失败', staged.error);
    if (record?.kind === 'host-file') {
      const active = await env.host.getActive();
      if (!active.ok) console.warn('[theme] 读取背景图失败', active.error);
      return active.ok && active.value ? hostImage(active.value, false, env) : null;
    }
  }
  return record ? browserImage(record, env) : null;
}

// ---- choosing ----

/** A newly chosen image of the draft. */
export type ChosenImage =
  | { kind: 'host'; info: ThemeImageInfo; src: string; name: string }
  | { kind: 'browser'; file: Blob; handle: unknown | null; src: string; name: string; mime: string };

export type PickResult = { ok: true; image: ChosenImage | null } | { ok: false; error: string };

interface OpenPickerWindow {
  showOpenFilePicker?(o: unknown): Promise<(PermissionHandle & { name?: string })[]>;
}

/** Opens the host's picker; null when cancelled. */
export async function pickHostImage(env: ImageEnv): Promise<PickResult> {
  const r = await env.host!.pickStaging();
  if (!r.ok) return { ok: false, error: r.error };
  if (!r.value) return { ok: true, image: null };
  const src = env.assetUrl(r.value.absolute_path);
  if (!src) return { ok: false, error: '无法显示所选图片' };
  return { ok: true, image: { kind: 'host', info: r.value, src, name: r.value.file_name } };
}

function browserChosen(file: File, handle: unknown | null, env: ImageEnv): ChosenImage {
  return { kind: 'browser', file, handle, src: env.objectUrl(file), name: file.name || 'background', mime: file.type || 'image/jpeg' };
}

/** The browser's file-open picker (where it exists): one JPEG, PNG or WebP image. */
export async function pickWithOpenPicker(w: OpenPickerWindow, env: ImageEnv): Promise<PickResult> {
  let handles: (PermissionHandle & { name?: string })[];
  try {
    handles = await w.showOpenFilePicker!({
      multiple: false,
      excludeAcceptAllOption: true,
      types: [{ description: '图片', accept: { 'image/jpeg': ['.jpg', '.jpeg'], 'image/png': ['.png'], 'image/webp': ['.webp'] } }],
    });
  } catch (e) {
    if (e instanceof DOMException && e.name === 'AbortError') return { ok: true, image: null };
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
  const handle = handles[0];
  if (!handle) return { ok: true, image: null };
  if (!(await ensureReadPermission(handle))) return { ok: false, error: MSG_NO_READ_PERMISSION };
  let file: File;
  try { file = await handle.getFile(); } catch { return { ok: false, error: MSG_NO_READ_PERMISSION }; }
  if (!file.type.startsWith('image/')) return { ok: false, error: MSG_PICK_TYPE };
  return { ok: true, image: browserChosen(file, handle, env) };
}

/** The hidden file input; other types are ignored, a dismissed dialog never resolves a file. */
export function pickWithFileInput(env: ImageEnv): Promise<PickResult> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = IMAGE_ACCEPT;
    input.hidden = true;
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      if (!file || !IMAGE_ACCEPT.split(',').includes(file.type)) resolve({ ok: true, image: null });
      else resolve({ ok: true, image: browserChosen(file, null, env) });
    });
    input.addEventListener('cancel', () => { input.remove(); resolve({ ok: true, image: null }); });
    document.body.append(input);
    input.click();
  });
}

export function pickImage(env: ImageEnv): Promise<PickResult> {
  if (env.host) return pickHostImage(env);
  const w = window as unknown as OpenPickerWindow;
  if (typeof w.showOpenFilePicker === 'function') return pickWithOpenPicker(w, env);
  return pickWithFileInput(env);
}
