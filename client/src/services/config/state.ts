// The configuration this window has adopted (none → cached → fetched). A failed fetch never drops
// an adopted configuration. Only the cache key is shared between windows.

import { readJson, writeKey } from '../../core/storage';
import { isUsable, normalizeConfig, type RemoteConfig } from './model';

export const CONFIG_CACHE_KEY = 'vellam_remote_config_cache';

export type ConfigSource = 'none' | 'cached' | 'fetched';

let adopted: RemoteConfig | null = null;
let source: ConfigSource = 'none';
let present = false;

export function adoptedConfig(): RemoteConfig | null {
  return adopted;
}

export function configSource(): ConfigSource {
  return source;
}

/** True when a usable configuration is adopted. */
export function configPresent(): boolean {
  return present;
}

export function readCachedConfig(signedIn: boolean): RemoteConfig | null {
  return normalizeConfig(readJson(CONFIG_CACHE_KEY), signedIn);
}

export function adoptConfig(c: RemoteConfig, from: Exclude<ConfigSource, 'none'>): void {
  adopted = c;
  source = from;
  present = isUsable(c);
}

/** Adopts the cache when nothing is adopted yet; true when something was adopted. */
export function adoptCacheIfNone(signedIn: boolean): boolean {
  if (adopted) return false;
  const cached = readCachedConfig(signedIn);
  if (!cached) return false;
  adoptConfig(cached, 'cached');
  return true;
}

export function storeConfigCache(c: RemoteConfig): void {
  writeKey(CONFIG_CACHE_KEY, JSON.stringify(c));
}

/** Re-applies the normalisation after the session changed (per-user fields of a signed-out page). */
export function renormalizeAdopted(signedIn: boolean): void {
  if (!adopted || source === 'none') return;
  const c = normalizeConfig(adopted, signedIn);
  if (c) adopted = c;
}

export function resetConfigState(): void {
  adopted = null;
  source = 'none';
  present = false;
}
