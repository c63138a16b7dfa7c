// The host's theme image store, reached through its six `theme_bg_*` commands. The command caller
// is injected (HostBridge.call in the page); every result is a value, never an exception.

import type { HostResult } from '../types';

/** A file of the host store, as the host reports it. */
export interface ThemeImageInfo { absolute_path: string; file_name: string; mime: string }

export type HostCall = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<HostResult<T>>;

export interface ThemeHostStore {
  pickStaging(): Promise<HostResult<ThemeImageInfo | null>>;
  getStaging(): Promise<HostResult<ThemeImageInfo | null>>;
  getActive(): Promise<HostResult<ThemeImageInfo | null>>;
  commitStaging(): Promise<HostResult<ThemeImageInfo | null>>;
  discardStaging(): Promise<HostResult<null>>;
  clearAll(): Promise<HostResult<null>>;
}

function asInfo(v: unknown): ThemeImageInfo | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (typeof o.absolute_path !== 'string' || !o.absolute_path) return null;
  return {
    absolute_path: o.absolute_path,
    file_name: typeof o.file_name === 'string' && o.file_name ? o.file_name : 'background',
    mime: typeof o.mime === 'string' && o.mime ? o.mime : 'image/jpeg',
  };
}

export function themeHostStore(call: HostCall): ThemeHostStore {
  const info = async (cmd: string): Promise<HostResult<ThemeImageInfo | null>> => {
    const r = await call(cmd, {});
    return r.ok ? { ok: true, value: asInfo(r.value) } : r;
  };
  const none = async (cmd: string): Promise<HostResult<null>> => {
    const r = await call(cmd, {});
    return r.ok ? { ok: true, value: null } : r;
  };
  return {
    pickStaging: () => info('theme_bg_pick_staging'),
    getStaging: () => info('theme_bg_get_staging'),
    getActive: () => info('theme_bg_get_active'),
    commitStaging: () => info('theme_bg_commit_staging'),
    discardStaging: () => none('theme_bg_discard_staging'),
    clearAll: () => none('theme_bg_clear_all'),
  };
}
