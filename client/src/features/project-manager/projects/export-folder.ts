// The remembered export folder of project files: a folder handle kept in the page's handle
// database `vellam_fs_handles` (store `handles`, key `projectExportRoot`), where browsers offer
// persistent folder handles. Storage failures read as "nothing remembered".

import { handleDb } from '../../../core/handle-db';

export const EXPORT_FOLDER_KEY = 'projectExportRoot';

export async function readExportFolder(): Promise<unknown> {
  try {
    return (await handleDb.get(EXPORT_FOLDER_KEY)) ?? null;
  } catch (e) {
    console.warn('[export] 读取导出文件夹失败', e);
    return null;
  }
}

export async function rememberExportFolder(handle: unknown): Promise<void> {
  try {
    await handleDb.put(EXPORT_FOLDER_KEY, handle);
  } catch (e) {
    console.warn('[export] 记住导出文件夹失败', e);
  }
}
