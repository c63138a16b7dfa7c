// Choosing what to import: a multi-file picker, and a whole folder (through the desktop host's
// folder command, or the browser's folder input). Each resolves to the chosen files, or null
// when the writer cancels.

import { base64ToBytes } from '../../../core/base64';
import { showToast } from '../../../core/shell';
import { HostBridge } from '../../../platform/bridge';
import { HOST_COMMANDS, type HostFolderFile } from '../../../platform/commands';
import type { PickedFile } from './pipeline';

export const IMPORT_ACCEPT = '.txt,.md,.docx';
export const DOCX_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
export const MSG_FOLDER_PICK_FAILED = '选择文件夹失败';

export function mimeForName(name: string): string {
  if (/\.docx$/i.test(name)) return DOCX_MIME;
  if (/\.md$/i.test(name)) return 'text/markdown';
  return 'text/plain';
}

function browserPick(opts: { folder: boolean }): Promise<File[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    if (opts.folder) input.webkitdirectory = true;
    else input.accept = IMPORT_ACCEPT;
    input.hidden = true;
    const finish = (files: File[] | null) => {
      input.remove();
      resolve(files && files.length ? files : null);
    };
    input.addEventListener('change', () => finish(input.files ? [...input.files] : null), { once: true });
    input.addEventListener('cancel', () => finish(null), { once: true });
    document.body.append(input);
    input.click();
  });
}

/** The multi-file picker for .txt, .md and .docx files. */
export function pickImportFiles(): Promise<File[] | null> {
  return browserPick({ folder: false });
}

/** A file the host named but did not read (over its size limits): the import lists it as skipped. */
function skippedFile(f: HostFolderFile): PickedFile {
  return { name: f.name, size: typeof f.size === 'number' ? f.size : Number.MAX_SAFE_INTEGER, arrayBuffer: async () => new ArrayBuffer(0) };
}

/** The host's folder files as browser files (the skipped ones only named, with their size). */
export function folderFilesAsFiles(picked: readonly HostFolderFile[]): PickedFile[] {
  return picked.map((f) => (f.skipped
    ? skippedFile(f)
    : new File([base64ToBytes(f.data_base64) ?? new Uint8Array(0)], f.name, { type: mimeForName(f.name) })));
}

/** Every file of a folder the writer picks (sub-folders included). */
export async function pickImportFolderFiles(): Promise<PickedFile[] | null> {
  if (!HostBridge.isDesktop) return browserPick({ folder: true });
  const r = await HostBridge.call(HOST_COMMANDS.importPickFolderFiles);
  if (!r.ok) {
    showToast(r.error || MSG_FOLDER_PICK_FAILED, 'error');
    return null;
  }
  if (!Array.isArray(r.value) || r.value.length === 0) return null;
  return folderFilesAsFiles(r.value);
}
