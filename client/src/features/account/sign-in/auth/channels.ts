// Which code channels are on: from the remote configuration's `auth`, else from the channels
// request (8 s limit, failures ignored). E-mail is on unless switched off; phone only when on.

import { apiRequest } from '../../../../services/api/client';
import { isRecord } from '../../../../core/storage';

export interface CodeChannels { email: boolean; phone: boolean }

export const CHANNELS_PATH = '/api/v1/user/auth/channels';

let channels: CodeChannels = { email: true, phone: false };
let fromConfig = false;
const listeners = new Set<() => void>();

export function channelsFrom(raw: unknown): CodeChannels {
  const r = isRecord(raw) ? raw : {};
  const email = isRecord(r.email) ? r.email.enabled !== false : true;
  const phone = isRecord(r.phone) ? r.phone.enabled === true : false;
  return { email, phone };
}

export function codeChannels(): CodeChannels {
  return channels;
}

export function onChannelsChange(fn: () => void): void {
  listeners.add(fn);
}

function set(next: CodeChannels): void {
  channels = next;
  for (const fn of listeners) fn();
}

export function startChannels(): void {
  window.addEventListener('vellam:remote-config', (e) => {
    const auth = ((e as CustomEvent).detail as { auth?: unknown } | null)?.auth;
    if (auth === undefined) return;
    fromConfig = true;
    set(channelsFrom(auth));
  });
  void apiRequest(CHANNELS_PATH, { headerMode: 'none', timeoutMs: 8000 }).then((r) => {
    if (r.ok && !fromConfig) set(channelsFrom(r.data));
  });
}
