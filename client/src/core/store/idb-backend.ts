// IndexedDB as a store backend: one object store of plain key → value records.
// Each write is one readwrite transaction; it resolves on `complete`, rejects on abort or error.

import { prefixBounds, type KvBackend, type KvWrite } from './backend';
import { DB_OBJECT_STORE } from './keys';

export class IndexedDbBackend implements KvBackend {
  readonly kind = 'indexeddb' as const;
  private db: IDBDatabase | null = null;

  private constructor(private readonly factory: IDBFactory, private readonly name: string) {}

  /** Opens (and on first use creates) the database; rejects when IndexedDB cannot be used at all. */
  static async open(factory: IDBFactory, name: string): Promise<IndexedDbBackend> {
    const backend = new IndexedDbBackend(factory, name);
    await backend.connection();
    return backend;
  }

  async read(key: string): Promise<unknown> {
    const db = await this.connection();
    return new Promise((resolve, reject) => {
      const request = db.transaction(DB_OBJECT_STORE, 'readonly').objectStore(DB_OBJECT_STORE).get(key);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  async readMany(keys: readonly string[]): Promise<unknown[]> {
    const db = await this.connection();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(DB_OBJECT_STORE, 'readonly');
      const kv = tx.objectStore(DB_OBJECT_STORE);
      const requests = keys.map((key) => kv.get(key));
      tx.oncomplete = () => resolve(requests.map((r) => r.result as unknown));
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new DOMException('读取被中止', 'AbortError'));
    });
  }

  async readPrefix(prefix: string): Promise<Array<[string, unknown]>> {
    const db = await this.connection();
    return new Promise((resolve, reject) => {
      const kv = db.transaction(DB_OBJECT_STORE, 'readonly').objectStore(DB_OBJECT_STORE);
      const range = IDBKeyRange.bound(...prefixBounds(prefix));
      const keys = kv.getAllKeys(range);
      const values = kv.getAll(range);
      values.onsuccess = () => resolve(keys.result.map((key, i) => [String(key), values.result[i]]));
      keys.onerror = () => reject(keys.error);
      values.onerror = () => reject(values.error);
    });
  }

  async write(change: KvWrite): Promise<void> {
    const db = await this.connection();
    try {
      await runWrite(db, change);
    } catch (error) {
      // A connection closed under us (browser shutting storage down, version change) is reopened next time.
      if (error instanceof DOMException && error.name === 'InvalidStateError') this.dropConnection();
      throw error;
    }
  }

  close(): void {
    this.dropConnection();
  }

  private dropConnection(): void {
    this.db?.close();
    this.db = null;
  }

  private connection(): Promise<IDBDatabase> {
    if (this.db) return Promise.resolve(this.db);
    return new Promise((resolve, reject) => {
      const request = this.factory.open(this.name, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(DB_OBJECT_STORE)) request.result.createObjectStore(DB_OBJECT_STORE);
      };
      request.onsuccess = () => {
        const db = request.result;
        db.onversionchange = () => this.dropConnection();
        db.onclose = () => { if (this.db === db) this.db = null; };
        this.db = db;
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
  }
}

function runWrite(db: IDBDatabase, change: KvWrite): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(DB_OBJECT_STORE, 'readwrite', { durability: 'strict' });
    const kv = tx.objectStore(DB_OBJECT_STORE);
    // Deletions first: a change may clear a project's records and write them anew.
    for (const key of change.remove ?? []) kv.delete(key);
    for (const prefix of change.removePrefix ?? []) kv.delete(IDBKeyRange.bound(...prefixBounds(prefix)));
    for (const [key, value] of change.put) kv.put(value, key);
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new DOMException('写入被中止', 'AbortError'));
    if (typeof tx.commit === 'function') tx.commit();
  });
}
