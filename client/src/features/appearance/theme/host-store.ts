// The host's theme image store, reached through its six `theme_bg_*` commands. The command caller
// is injected (HostBridge.call in the page); every result is a value, never an exception.

import { HOST_COMMANDS, type HostCaller, type HostCommand } from '../../../platform/commands';
import type { HostResult } from '../../../platform/host-api';

/** A file of the host store, as the host reports it. */
export interface ThemeImageInfo { absolute_path: string; file_name: string; mime: string }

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

export function themeHostStore(call: HostCaller): ThemeHostStore {
  const info = async (cmd: HostCommand<Record<string, never>, unknown>): Promise<HostResult<ThemeImageInfo | null>> => {
    const r = await call(cmd, {});
    return r.ok ? { ok: true, value: asInfo(r.value) } : r;
  };
  const none = async (cmd: HostCommand<Record<string, never>, unknown>): Promise<HostResult<null>> => {
    const r = await call(cmd, {});
    return r.ok ? { ok: true, value: null } : r;
  };
  return {
    pickStaging: () => info(HOST_COMMANDS.themeBgPickStaging),
    getStaging: () => info(HOST_COMMANDS.themeBgGetStaging),
    getActive: () => info(HOST_COMMANDS.themeBgGetActive),
    commitStaging: () => info(HOST_COMMANDS.themeBgCommitStaging),
    discardStaging: () => none(HOST_COMMANDS.themeBgDiscardStaging),
    clearAll: () => none(HOST_COMMANDS.themeBgClearAll),
  };
}
