// Where the store keeps its records: a small asynchronous key-value interface with
// an IndexedDB implementation and a localStorage fallback for hosts without IndexedDB.

/** One atomic change: `put` entries written, `remove` keys and every key under `removePrefix` deleted, all or nothing where the backend allows. */
export interface KvWrite {
  put: ReadonlyArray<readonly [key: string, value: unknown]>;
  remove?: readonly string[];
  removePrefix?: readonly string[];
}

export interface KvBackend {
  readonly kind: 'indexeddb' | 'localstorage';
  /** The stored value, or undefined when the key is absent. */
  read(key: string): Promise<unknown>;
  /** The values of `keys` (undefined where absent), read in one snapshot. */
  readMany(keys: readonly string[]): Promise<unknown[]>;
  /** Every entry whose key starts with `prefix`, in key order, read in one snapshot. */
  readPrefix(prefix: string): Promise<Array<[key: string, value: unknown]>>;
  /** Resolves once the change is durable; rejects with the platform's error (QuotaExceededError and the like). */
  write(change: KvWrite): Promise<void>;
  close(): void;
}

/** The keys from `prefix` (inclusive) to the end of everything that starts with it. */
export function prefixBounds(prefix: string): [lower: string, upper: string] {
  return [prefix, `${prefix}\uffff`];
}
