// Tells other windows of this origin that the stored project list changed, and hears
// them: after each committed write a small revision ("<window id>.<counter>") goes into
// localStorage (other windows get a storage event) and onto a broadcast channel.
// Each revision is handled once, whichever way it arrives first; a window ignores its own.

import { REVISION_KEY } from './keys';

export interface ChangeFeedOptions {
  windowId: string;
  channelName: string;
  storage: Storage | null;
  /** Where `storage` events arrive (the window), or null. */
  events: EventTarget | null;
  onForeignRevision: (revision: string) => void;
}

export class ChangeFeed {
  private counter = 0;
  private lastHandled: string | null = null;
  private readonly channel: BroadcastChannel | null;
  private readonly onStorage = (event: Event): void => {
    const { key, newValue } = event as StorageEvent;
    if (key === REVISION_KEY && newValue) this.hear(newValue);
  };

  constructor(private readonly options: ChangeFeedOptions) {
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(options.channelName) : null;
    if (this.channel) {
      this.channel.onmessage = (event: MessageEvent) => {
        const revision = (event.data as { revision?: unknown } | null)?.revision;
        if (typeof revision === 'string') this.hear(revision);
      };
    }
    options.events?.addEventListener('storage', this.onStorage);
  }

  announce(): void {
    this.counter += 1;
    const revision = `${this.options.windowId}.${this.counter}`;
    try {
      this.options.storage?.setItem(REVISION_KEY, revision);
    } catch {
      // A full localStorage only costs the storage event; the channel still carries the news.
    }
    this.channel?.postMessage({ revision });
  }

  close(): void {
    this.options.events?.removeEventListener('storage', this.onStorage);
    this.channel?.close();
  }

  private hear(revision: string): void {
    if (revision.startsWith(`${this.options.windowId}.`) || revision === this.lastHandled) return;
    this.lastHandled = revision;
    this.options.onForeignRevision(revision);
  }
}
