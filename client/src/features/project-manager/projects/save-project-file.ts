// The saving chain of project files; the first step that succeeds wins:
//   1. inside the desktop host, the host command writes into a folder the writer picks there;
//   2. where the browser has persistent folder handles, the remembered export folder (or one
//      picked now and remembered) receives the file;
//   3. otherwise a download. On the desktop steps 1–2 always fall through to the download; in a
//      plain browser with a folder picker, a cancelled pick or a failed write saves nothing.
// Returns the location to report ("{folder}/{file}" or the host's path), or null. Never throws.

import { HostBridge, type HostResult } from '../../../platform/bridge';
import { HOST_COMMANDS } from '../../../platform/commands';
import { bytesToBase64 } from '../../../core/base64';
import { PROJECT_FILE_MEDIA_TYPE } from '../../../core/model/project-file';
import { showConfirm } from '../../../core/shell/dialogs';
import { showToast, type ToastKind } from '../../../core/shell/toast';
import { readExportFolder, rememberExportFolder } from './export-folder';

export const MSG_HOST_NOT_READY = '导出接口未就绪，将改用浏览器方式保存';
export const MSG_HOST_FAILED = '导出失败';
export const MSG_ASK_FOLDER = '请选择项目文件的导出文件夹。选定后，后续导出将默认保存到该文件夹。';
export const MSG_NO_PERMISSION = '未获得文件夹写入权限';
export const MSG_PICK_FAILED = '选择文件夹失败';
export const MSG_WRITE_FAILED = '写入导出文件夹失败';
export const MSG_DESKTOP_DOWNLOAD = '已保存到默认下载位置';
export const MSG_BROWSER_DOWNLOAD = '当前环境无法选择文件夹，已保存到默认下载位置';
export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

/** The parts of a writable folder handle the chain uses. */
export interface FolderHandle {
  name: string;
  queryPermission?(d: { mode: 'readwrite' }): Promise<PermissionState>;
  requestPermission?(d: { mode: 'readwrite' }): Promise<PermissionState>;
  getFileHandle(name: string, o: { create: boolean }): Promise<{
    createWritable(): Promise<{ write(data: BufferSource): Promise<void>; close(): Promise<void>; abort(): Promise<void> }>;
  }>;
}

/** What the chain needs from its surroundings (the page's by default). */
export interface SaveEnv {
  isDesktop: boolean;
  hostSave(fileName: string, dataBase64: string): Promise<HostResult<unknown>>;
  /** The folder picker, when the browser has one; it rejects with an AbortError on cancel. */
  pickFolder?: () => Promise<FolderHandle>;
  rememberedFolder(): Promise<unknown>;
  rememberFolder(handle: FolderHandle): Promise<void>;
  confirmPick(): Promise<boolean>;
  download(bytes: Uint8Array, fileName: string): void;
  toast(text: string, kind: ToastKind): void;
}

const errorMessage = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

function isFolderHandle(value: unknown): value is FolderHandle {
  return typeof value === 'object' && value !== null && typeof (value as FolderHandle).getFileHandle === 'function';
}

async function writeGranted(handle: FolderHandle): Promise<boolean> {
  try {
    if ((await handle.queryPermission?.({ mode: 'readwrite' })) === 'granted') return true;
    if (!handle.requestPermission) return handle.queryPermission === undefined;
    return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
  } catch {
    return false;
  }
}

/** A writable folder: the remembered one, or one picked now (then remembered); null when none. */
async function exportFolder(env: SaveEnv, pickFolder: () => Promise<FolderHandle>): Promise<FolderHandle | null> {
  const remembered = await env.rememberedFolder();
  if (isFolderHandle(remembered) && (await writeGranted(remembered))) return remembered;
  if (!(await env.confirmPick())) return null;
  let picked: FolderHandle;
  try {
    picked = await pickFolder();
  } catch (e) {
    if ((e as { name?: unknown } | null)?.name !== 'AbortError') env.toast(errorMessage(e) || MSG_PICK_FAILED, 'error');
    return null;
  }
  if (!(await writeGranted(picked))) {
    env.toast(MSG_NO_PERMISSION, 'error');
    return null;
  }
  await env.rememberFolder(picked);
  return picked;
}

/** Writes through a swap file that replaces the target only when complete, so a failed write keeps an older file. */
async function writeInto(folder: FolderHandle, fileName: string, bytes: Uint8Array, env: SaveEnv): Promise<string | null> {
  try {
    const file = await folder.getFileHandle(fileName, { create: true });
    const out = await file.createWritable();
    try {
      await out.write(bytes as Uint8Array<ArrayBuffer>);
      await out.close();
    } catch (e) {
      await out.abort().catch(() => undefined);
      throw e;
    }
    return `${folder.name}/${fileName}`;
  } catch (e) {
    env.toast(errorMessage(e) || MSG_WRITE_FAILED, 'error');
    return null;
  }
}

export async function saveProjectFile(bytes: Uint8Array, fileName: string, env: SaveEnv = pageSaveEnv()): Promise<string | null> {
  if (env.isDesktop) {
    const r = await env.hostSave(fileName, bytesToBase64(bytes));
    if (r.ok) {
      if (typeof r.value === 'string' && r.value) return r.value;
    } else if (/not allowed|not found/i.test(r.error)) {
      env.toast(MSG_HOST_NOT_READY, 'info');
    } else {
      env.toast(r.error || MSG_HOST_FAILED, 'error');
    }
  }
  if (env.pickFolder) {
    const folder = await exportFolder(env, env.pickFolder);
    const location = folder ? await writeInto(folder, fileName, bytes, env) : null;
    if (location || !env.isDesktop) return location;
  } else if (!env.isDesktop) {
    env.download(bytes, fileName);
    env.toast(MSG_BROWSER_DOWNLOAD, 'info');
    return null;
  }
  env.download(bytes, fileName);
  env.toast(MSG_DESKTOP_DOWNLOAD, 'info');
  return null;
}

/** Offers bytes as a download through a temporary object address. */
export function downloadBytes(bytes: Uint8Array, fileName: string, type = PROJECT_FILE_MEDIA_TYPE): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.rel = 'noopener';
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

type DirectoryPicker = (o: { mode: 'readwrite'; id?: string }) => Promise<FolderHandle>;

export function pageSaveEnv(): SaveEnv {
  const picker = (window as unknown as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker;
  return {
    isDesktop: HostBridge.isDesktop,
    hostSave: (fileName, dataBase64) => HostBridge.call(HOST_COMMANDS.exportSaveVellamToFolder, { fileName, dataBase64 }),
    pickFolder: typeof picker === 'function' ? () => picker.call(window, { mode: 'readwrite', id: 'vellam-project-export' }) : undefined,
    rememberedFolder: readExportFolder,
    rememberFolder: rememberExportFolder,
    confirmPick: () => showConfirm(MSG_ASK_FOLDER, { title: '导出位置', confirmText: '选择文件夹' }).catch(() => false),
    download: (bytes, fileName) => downloadBytes(bytes, fileName),
    toast: (text, kind) => showToast(text, kind),
  };
}
