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

  async write(change: KvWrite): Promise<void> {
    // Backups come first in a change, so a failure never leaves a list overwritten without its backup.
    for (const [key, value] of change.put) {
      this.storage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
    }
    for (const key of change.remove ?? []) this.storage.removeItem(key);
  }

  close(): void {}
}
