// The page's handle database `vellam_fs_handles` (version 1, store `handles`): file and folder
// handles and small blobs that features keep across sessions (the project export folder, the
// theme image, the chapter-file mirror folder). Each call opens, uses and closes the database;
// the promises reject on storage failures.

export const HANDLE_DB = 'vellam_fs_handles';
export const HANDLE_STORE = 'handles';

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

export const handleDb: HandleDb = {
  get: (key) => withStore('readonly', (s) => s.get(key)),
  put: async (key, value) => { await withStore('readwrite', (s) => s.put(value, key)); },
  delete: async (key) => { await withStore('readwrite', (s) => s.delete(key)); },
};
