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
export const EDITOR_PREFS_KEY = 'vellam_novel_editor_prefs';

export const DEFAULT_APP_SETTINGS: AppSettings = {
  launchOnStartup: false,
  openLastProjectOnLaunch: false,
  novelBodyStorageEnabled: false,
  novelBodyStoragePathLabel: '',
  novelBodyFileFormat: 'txt',
};

export type SettingsPane = 'general' | 'storage' | 'about';
export const SETTINGS_PANES: SettingsPane[] = ['general', 'storage', 'about'];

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

export function readSettingsPane(): SettingsPane {
  try {
    const v = localStorage.getItem(SETTINGS_PANE_KEY);
    return (SETTINGS_PANES as string[]).includes(v ?? '') ? (v as SettingsPane) : 'general';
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

/** The reading-line switch lives in the editor's preference record (default on). */
export function readReadingLineHighlight(): boolean {
  return readJsonObject(EDITOR_PREFS_KEY).readingLineHighlight !== false;
}

export function writeReadingLineHighlight(on: boolean): void {
  const prefs = { ...readJsonObject(EDITOR_PREFS_KEY), readingLineHighlight: on };
  if (writeJson(EDITOR_PREFS_KEY, prefs)) {
    window.dispatchEvent(new CustomEvent('vellam:novel-editor-prefs', { detail: prefs }));
  }
}
