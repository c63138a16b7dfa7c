// The browser's handle database `vellam_fs_handles` (store `handles`), shared with the export and
// file-mirror features. The theme keeps its chosen file handle and image bytes here.

export const HANDLE_DB = 'vellam_fs_handles';
export const HANDLE_STORE = 'handles';
export const THEME_HANDLE_KEY = 'themeBgFileHandle';
export const THEME_BLOB_KEY = 'themeBgBlob';

export interface HandleDb {
  get(key: string): Promise<unknown>;
  put(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
}

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function open(): Promise<IDBDatabase> {
  if (typeof indexedDB === 'undefined') return Promise.reject(new Error('indexedDB 不可用'));
  const r = indexedDB.open(HANDLE_DB, 1);
  r.onupgradeneeded = () => {
    if (!r.result.objectStoreNames.contains(HANDLE_STORE)) r.result.createObjectStore(HANDLE_STORE);
  };
  return request(r);
}

async function withStore<T>(mode: IDBTransactionMode, run: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await open();
  try {
    const tx = db.transaction(HANDLE_STORE, mode);
    const result = await request(run(tx.objectStore(HANDLE_STORE)));
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    return result;
  } finally {
    db.close();
  }
}

/** The page's handle database (the promises reject on storage failures). */
export const handleDb: HandleDb = {
  get: (key) => withStore('readonly', (s) => s.get(key)),
  put: async (key, value) => { await withStore('readwrite', (s) => s.put(value, key)); },
  delete: async (key) => { await withStore('readwrite', (s) => s.delete(key)); },
};
