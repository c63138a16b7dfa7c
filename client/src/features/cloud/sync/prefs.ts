// Preferences pulled from the cloud. Only known preference keys are written, each only when its
// value has the expected shape: the project list, the service address, the session and anything
// else that arrives under another key is ignored.

import { isRecord, writeKey } from '../../../core/storage';

type Check = (text: string) => boolean;

const jsonObject: Check = (text) => {
  try {
    return isRecord(JSON.parse(text));
  } catch {
    return false;
  }
};
const oneOf = (...values: string[]): Check => (text) => values.includes(text);
const shortWord: Check = (text) => /^[a-zA-Z][\w-]{0,39}$/.test(text);

export const PREF_ALLOW_LIST: Readonly<Record<string, Check>> = {
  vellam_app_settings: jsonObject,
  vellam_novel_editor_prefs: jsonObject,
  vellam_offline_ui_prefs: jsonObject,
  vellam_retreat_prefs: jsonObject,
  vellam_settings_pane: shortWord,
  vellam_sidebar_collapsed: oneOf('0', '1'),
  vellam_task_writing_plan_v1: jsonObject,
  vellam_task_write_chart_range_v1: oneOf('7', '15', '30'),
  vellam_user_center_pane_v1: oneOf('account', 'cloud', 'security', 'system'),
};

export interface AppliedPrefs {
  written: string[];
  navCollapsed: boolean | null;
}

/** Writes the allowed pairs of a pulled `prefs` record; returns what it wrote. */
export function applyPulledPrefs(prefs: unknown, setNavCollapsed: (collapsed: boolean) => void): AppliedPrefs {
  const written: string[] = [];
  if (!isRecord(prefs)) return { written, navCollapsed: null };
  const pairs = isRecord(prefs.localStorage) ? prefs.localStorage : {};
  for (const [key, value] of Object.entries(pairs)) {
    const check = Object.prototype.hasOwnProperty.call(PREF_ALLOW_LIST, key) ? PREF_ALLOW_LIST[key] : undefined;
    if (!check || typeof value !== 'string' || value.length > 65536 || !check(value)) continue;
    if (writeKey(key, value)) written.push(key);
  }
  const nav = typeof prefs.navCollapsed === 'boolean' ? prefs.navCollapsed : null;
  if (nav !== null) setNavCollapsed(nav);
  return { written, navCollapsed: nav };
}
