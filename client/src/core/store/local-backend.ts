// localStorage as a store backend, for hosts where IndexedDB cannot be opened.
// Values are strings there: anything else is kept as its JSON text.

import type { KvBackend, KvWrite } from './backend';

export class LocalStorageBackend implements KvBackend {
  readonly kind = 'localstorage' as const;

  constructor(private readonly storage: Storage) {}

  async read(key: string): Promise<unknown> {
    const value = this.storage.getItem(key);
    return value === null ? undefined : value;
  }

  async readMany(keys: readonly string[]): Promise<unknown[]> {
    return keys.map((key) => this.storage.getItem(key) ?? undefined);
  }

  async readPrefix(prefix: string): Promise<Array<[string, unknown]>> {
    return this.keysUnder(prefix).sort().map((key) => [key, this.storage.getItem(key) ?? undefined]);
  }

  async write(change: KvWrite): Promise<void> {
    for (const prefix of change.removePrefix ?? []) for (const key of this.keysUnder(prefix)) this.storage.removeItem(key);
    // Backups come first in a change, so a failure never leaves a list overwritten without its backup.
    for (const [key, value] of change.put) {
      this.storage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
    }
    for (const key of change.remove ?? []) this.storage.removeItem(key);
  }

  close(): void {}

  private keysUnder(prefix: string): string[] {
    const keys: string[] = [];
    for (let i = 0; i < this.storage.length; i += 1) {
      const key = this.storage.key(i);
      if (key !== null && key.startsWith(prefix)) keys.push(key);
    }
    return keys;
  }
}
