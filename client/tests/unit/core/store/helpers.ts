// Shared set-up for store tests: each store gets its own database and channel.
import { IndexedDbBackend, LIBRARY_KEY, PROJECTS_KEY, ProjectStore, type KvBackend, type ProjectStoreOptions } from '../../../../src/core/store';
import { RecordLibrary } from '../../../../src/core/store/record-library';

let serial = 0;

export interface TestStore {
  store: ProjectStore;
  dbName: string;
  channelName: string;
  logs: string[];
}

export function uniqueNames(): { dbName: string; channelName: string } {
  serial += 1;
  return { dbName: `test_db_${serial}_${Date.now()}`, channelName: `test-channel-${serial}-${Date.now()}` };
}

const opened: ProjectStore[] = [];

export function makeStore(options: ProjectStoreOptions = {}, names = uniqueNames()): TestStore {
  const logs: string[] = [];
  const store = new ProjectStore({
    ...names,
    windowEvents: null,
    log: (message) => logs.push(message),
    ...options,
  });
  opened.push(store);
  return { store, ...names, logs };
}

export function disposeStores(): void {
  for (const store of opened.splice(0)) store.dispose();
}

export async function openDb(dbName: string): Promise<IndexedDbBackend> {
  return IndexedDbBackend.open(indexedDB, dbName);
}

/** The project list as the database holds it, in either layout (records, or the single JSON record). */
export async function storedList(dbName: string): Promise<unknown> {
  const db = await openDb(dbName);
  try {
    return await assembledList(db);
  } finally {
    db.close();
  }
}

export async function assembledList(db: KvBackend): Promise<unknown> {
  const index = await db.read(LIBRARY_KEY) as { projects: Array<{ id: string }> } | undefined;
  if (index === undefined) {
    const text = await db.read(PROJECTS_KEY);
    return typeof text === 'string' ? JSON.parse(text) : text;
  }
  const read = await new RecordLibrary(db, 'reader').read(new Set(index.projects.map((p) => p.id)));
  return JSON.parse(JSON.stringify(read.projects));
}

export async function allKeys(dbName: string): Promise<string[]> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const r = indexedDB.open(dbName, 1);
    r.onupgradeneeded = () => r.result.createObjectStore('kv');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  try {
    return await new Promise((resolve, reject) => {
      const r = db.transaction('kv', 'readonly').objectStore('kv').getAllKeys();
      r.onsuccess = () => resolve(r.result.map(String));
      r.onerror = () => reject(r.error);
    });
  } finally {
    db.close();
  }
}

/** Wraps a backend so a test can hold writes back, make them fail, and see what was committed (the list's JSON after each write of it). */
export class ObservedBackend implements KvBackend {
  readonly kind: KvBackend['kind'];
  readonly committed: string[] = [];
  failNext: unknown[] = [];
  private gate: Promise<void> | null = null;
  private openGate: (() => void) | null = null;

  constructor(private readonly inner: KvBackend) {
    this.kind = inner.kind;
  }

  hold(): void {
    this.gate = new Promise((resolve) => { this.openGate = resolve; });
  }

  release(): void {
    this.openGate?.();
    this.gate = null;
  }

  read(key: string): Promise<unknown> {
    return this.inner.read(key);
  }

  readMany(keys: readonly string[]): Promise<unknown[]> {
    return this.inner.readMany(keys);
  }

  readPrefix(prefix: string): Promise<Array<[string, unknown]>> {
    return this.inner.readPrefix(prefix);
  }

  async write(change: Parameters<KvBackend['write']>[0]): Promise<void> {
    if (this.gate) await this.gate;
    const failure = this.failNext.shift();
    if (failure) throw failure;
    await this.inner.write(change);
    if (change.put.some(([key]) => key === PROJECTS_KEY || key === LIBRARY_KEY)) this.committed.push(JSON.stringify(await assembledList(this.inner)));
  }

  close(): void {
    this.inner.close();
  }
}

export function nextExternalChange(store: ProjectStore): Promise<{ ids: string[]; change: Parameters<Parameters<ProjectStore['onExternalChange']>[0]>[1] }> {
  return new Promise((resolve) => {
    const off = store.onExternalChange((ids, change) => {
      off();
      resolve({ ids, change });
    });
  });
}
