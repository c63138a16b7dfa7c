// Where the store keeps its records: a small asynchronous key-value interface with
// an IndexedDB implementation and a localStorage fallback for hosts without IndexedDB.

/** One atomic change: `put` entries written, `remove` keys deleted, all or nothing where the backend allows. */
export interface KvWrite {
  put: ReadonlyArray<readonly [key: string, value: unknown]>;
  remove?: readonly string[];
}

export interface KvBackend {
  readonly kind: 'indexeddb' | 'localstorage';
  /** The stored value, or undefined when the key is absent. */
  read(key: string): Promise<unknown>;
  /** Resolves once the change is durable; rejects with the platform's error (QuotaExceededError and the like). */
  write(change: KvWrite): Promise<void>;
  close(): void;
}
