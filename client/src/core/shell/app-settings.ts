// Application preferences (local storage) owned by the shell. Reads merge the stored JSON over
// the defaults; writes merge the changed fields over the current record and store it whole.

export interface AppSettings {
  launchOnStartup: boolean;
  openLastProjectOnLaunch: boolean;
  novelBodyStorageEnabled: boolean;
  novelBodyStoragePathLabel: string;
  novelBodyFileFormat: string;
}

export const APP_SETTINGS_KEY = 'vellam_app_settings';
export const SETTINGS_PANE_KEY = 'vellam_settings_pane';
export const SIDEBAR_COLLAPSED_KEY = 'vellam_sidebar_collapsed';

export const DEFAULT_APP_SETTINGS: AppSettings = {
  launchOnStartup: false,
  openLastProjectOnLaunch: false,
  novelBodyStorageEnabled: false,
  novelBodyStoragePathLabel: '',
  novelBodyFileFormat: 'txt',
};

/** A pane of the settings screen: the shell's three, or one a feature added. */
export type SettingsPane = string;
export const SETTINGS_PANES: readonly SettingsPane[] = ['general', 'storage', 'about'];

function readJsonObject(key: string): Record<string, unknown> {
  try {
    const raw = localStorage.getItem(key);
    if (!raw) return {};
    const v: unknown = JSON.parse(raw);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function writeJson(key: string, value: unknown): boolean {
  try {
    localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch (e) {
    console.warn(`[settings] 写入 ${key} 失败`, e);
    return false;
  }
}

export function readAppSettings(): AppSettings {
  return { ...DEFAULT_APP_SETTINGS, ...readJsonObject(APP_SETTINGS_KEY) } as AppSettings;
}

export function writeAppSettings(patch: Partial<AppSettings>): AppSettings {
  const next: AppSettings = { ...readAppSettings(), ...patch };
  writeJson(APP_SETTINGS_KEY, next);
  return next;
}

/** The stored pane when it is one of `known`, else the first ("general"). */
export function readSettingsPane(known: readonly SettingsPane[] = SETTINGS_PANES): SettingsPane {
  try {
    const v = localStorage.getItem(SETTINGS_PANE_KEY);
    return v && known.includes(v) ? v : 'general';
  } catch {
    return 'general';
  }
}

export function writeSettingsPane(pane: SettingsPane): void {
  try { localStorage.setItem(SETTINGS_PANE_KEY, pane); } catch { /* not remembered */ }
}

export function readSidebarCollapsed(): boolean {
  try { return localStorage.getItem(SIDEBAR_COLLAPSED_KEY) === '1'; } catch { return false; }
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  try { localStorage.setItem(SIDEBAR_COLLAPSED_KEY, collapsed ? '1' : '0'); } catch { /* not remembered */ }
}

