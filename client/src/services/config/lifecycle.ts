// The configuration's life cycle in a window: adopt the cache at once, fetch at start, then on
// focus, on session events and every 60 s; connectivity changes re-apply the switches. Each fetch
// that succeeds is normalised, adopted, cached and applied; a failure keeps what is adopted.

import { apiRequest, sessionToken } from '../api/client';
import { deviceId } from '../api/device';
import { MSG_MALFORMED } from '../api/errors';
import { applyActionSwitches, applyBanner, applyGuestLock, fireRemoteConfig } from './apply';
import { isUsable, normalizeConfig } from './model';
import { adoptCacheIfNone, adoptConfig, adoptedConfig, readCachedConfig, renormalizeAdopted, storeConfigCache } from './state';

export const CONFIG_PATH = '/api/v1/client/config';
export const CONFIG_INTERVAL_MS = 60_000;

export type FetchOutcome = 'fetched' | 'failed' | 'skipped';

let lastVersion: number | undefined;

export function configVersion(): number | undefined {
  return lastVersion;
}

function signedIn(): boolean {
  return Boolean(sessionToken());
}

export function applyConfig(): void {
  applyBanner();
  applyActionSwitches();
  applyGuestLock(signedIn());
  fireRemoteConfig();
}

function fromLocalFile(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'file:';
}

/** One fetch of the configuration. Background fetches are silent (failures not logged). */
export async function fetchRemoteConfig(opts: { silent?: boolean } = {}): Promise<FetchOutcome> {
  if (fromLocalFile()) {
    if (adoptCacheIfNone(signedIn())) applyConfig();
    return 'skipped';
  }
  const token = sessionToken();
  const headers: Record<string, string> = { 'X-Client-Id': deviceId() };
  if (token) headers.Authorization = `Bearer ${token}`;
  const r = await apiRequest(CONFIG_PATH, { headerMode: 'none', headers, noStore: true });
  const config = r.ok ? normalizeConfig(r.data, signedIn()) : null;
  if (config && isUsable(config)) {
    adoptConfig(config, 'fetched');
    if (typeof config.version === 'number') lastVersion = config.version;
    storeConfigCache(config);
    applyConfig();
    return 'fetched';
  }
  const reason = r.ok ? MSG_MALFORMED : r.status ? `HTTP ${r.status}` : r.error;
  if (adoptCacheIfNone(signedIn())) applyConfig();
  if (!opts.silent) console.warn('[config] 远程配置获取失败', reason);
  return 'failed';
}

export interface ConfigLifecycleOptions {
  /** After a session event's fetch: refresh the signed-in user, then the assistant buttons. */
  afterSessionFetch?: () => void | Promise<void>;
}

let started = false;

/** Starts the life cycle once per window. */
export function startRemoteConfig(opts: ConfigLifecycleOptions = {}): void {
  if (started) return;
  started = true;
  const cached = readCachedConfig(signedIn());
  if (cached && isUsable(cached)) {
    adoptConfig(cached, 'cached');
    applyConfig();
  }
  const reapply = () => {
    applyActionSwitches();
    fireRemoteConfig();
  };
  window.addEventListener('online', () => {
    reapply();
    void fetchRemoteConfig({ silent: true });
  });
  window.addEventListener('offline', reapply);
  const onSessionEvent = () => {
    renormalizeAdopted(signedIn());
    void fetchRemoteConfig({ silent: true }).then(() => opts.afterSessionFetch?.());
  };
  window.addEventListener('vellam:auth-changed', onSessionEvent);
  window.addEventListener('vellam:usage-changed', onSessionEvent);

  void fetchRemoteConfig().finally(() => {
    window.addEventListener('focus', () => void fetchRemoteConfig({ silent: true }));
    window.addEventListener('vellam:user-session', () => void fetchRemoteConfig({ silent: true }));
    setInterval(() => void fetchRemoteConfig({ silent: true }), CONFIG_INTERVAL_MS);
  });
  // Buttons drawn later by their modules get the current switches and guest lock.
  let queued = false;
  new MutationObserver(() => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      applyActionSwitches();
      applyGuestLock(signedIn());
    });
  }).observe(document.body, { childList: true, subtree: true });
  if (!adoptedConfig()) applyBanner();
}
