// The remembered export folder of project files: a folder handle kept in the page's handle
// database `vellam_fs_handles` (store `handles`, key `projectExportRoot`), where browsers offer
// persistent folder handles. Storage failures read as "nothing remembered".

export const HANDLE_DB = 'vellam_fs_handles';
export const HANDLE_STORE = 'handles';
export const EXPORT_FOLDER_KEY = 'projectExportRoot';

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

async function withStore<T>(mode: IDBTransactionMode, run: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  if (typeof indexedDB === 'undefined') throw new Error('indexedDB 不可用');
  const opening = indexedDB.open(HANDLE_DB, 1);
  opening.onupgradeneeded = () => {
    if (!opening.result.objectStoreNames.contains(HANDLE_STORE)) opening.result.createObjectStore(HANDLE_STORE);
  };
  const db = await request(opening);
  try {
    const tx = db.transaction(HANDLE_STORE, mode);
    const done = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    const result = await request(run(tx.objectStore(HANDLE_STORE)));
    await done;
    return result;
  } finally {
    db.close();
  }
}

export async function readExportFolder(): Promise<unknown> {
  try {
    return (await withStore('readonly', (s) => s.get(EXPORT_FOLDER_KEY))) ?? null;
  } catch (e) {
    console.warn('[export] 读取导出文件夹失败', e);
    return null;
  }
}

export async function rememberExportFolder(handle: unknown): Promise<void> {
  try {
    await withStore('readwrite', (s) => s.put(handle, EXPORT_FOLDER_KEY));
  } catch (e) {
    console.warn('[export] 记住导出文件夹失败', e);
  }
}
