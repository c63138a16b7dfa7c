// The device id (`vellam_client_id`, made once and never changed) and the app channel.

import { HostBridge } from '../../platform/bridge';
import { readKey, writeKey } from '../../core/storage';

export const CLIENT_ID_KEY = 'vellam_client_id';

export function newDeviceId(now: number = Date.now()): string {
  const c = typeof crypto !== 'undefined' ? crypto : undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  let tail = '';
  while (tail.length < 9) tail += Math.random().toString(36).slice(2);
  return `c-${now}-${tail.slice(0, 9)}`;
}

/** The stored device id; with storage unavailable, one made for this call and not kept. */
export function deviceId(): string {
  const stored = readKey(CLIENT_ID_KEY)?.trim();
  if (stored) return stored;
  const id = newDeviceId();
  writeKey(CLIENT_ID_KEY, id);
  return id;
}

export type AppChannel = 'desktop' | 'web';

export function appChannel(): AppChannel {
  return HostBridge.isDesktop ? 'desktop' : 'web';
}
