// The ten `vellam_theme_*` local-storage records: reading with defaults (unreadable values read as
// their defaults) and writing. Storage is passed in, so nothing touches the page at import time.

import { isHexColor } from './color';
import { presetByKey, type CanvasPair, type PresetKey } from './palette';

export type ThemeKey = PresetKey | 'custom';

/** Image record, version 2; "inline" is the older data-URL form, converted on load. */
export type ThemeImageRecord =
  | { v: 2; kind: 'host-file' | 'file-handle' | 'idb-blob'; name: string; mime: string }
  | { v: 1; kind: 'inline'; dataUrl: string };

export interface ThemeSettings {
  key: ThemeKey;
  custom: CanvasPair | null;
  cardOverride: string | null;
  chrome: string | null;
  image: ThemeImageRecord | null;
  opacity: number;
  zoom: number;
  panX: number;
  panY: number;
  transparency: boolean | null;
}

export const THEME_KEYS = {
  bg: 'vellam_theme_bg',
  custom: 'vellam_theme_custom',
  cardOverride: 'vellam_theme_card_override',
  chrome: 'vellam_theme_chrome',
  image: 'vellam_theme_bg_image',
  opacity: 'vellam_theme_bg_image_opacity',
  zoom: 'vellam_theme_bg_image_scale',
  panX: 'vellam_theme_bg_image_pan_x',
  panY: 'vellam_theme_bg_image_pan_y',
  transparency: 'vellam_theme_transparency',
} as const;

export const ZOOM_MIN = 0.05;
export const ZOOM_MAX = 5;

export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export function pageStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function read(s: KeyValueStorage | null, key: string): string | null {
  try { return s?.getItem(key) ?? null; } catch { return null; }
}

function finite(raw: string | null): number | null {
  if (raw === null || raw.trim() === '') return null;
  const n = Number(raw);
  return Number.isFinite(n) ? n : null;
}

export const clampOpacity = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 1);
export const clampZoom = (v: number) => (Number.isFinite(v) ? Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, v)) : 1);
export const finitePan = (v: number) => (Number.isFinite(v) ? v : 0);

export function parseCanvasPair(raw: unknown): CanvasPair | null {
  let v: unknown = raw;
  if (typeof raw === 'string') {
    try { v = JSON.parse(raw); } catch { return null; }
  }
  if (!v || typeof v !== 'object') return null;
  const { canvasFrom, canvasTo } = v as Record<string, unknown>;
  return isHexColor(canvasFrom) && isHexColor(canvasTo) ? { canvasFrom, canvasTo } : null;
}

export function parseImageRecord(raw: string | null): ThemeImageRecord | null {
  if (raw === null || raw === '') return null;
  if (raw.startsWith('data:')) return { v: 1, kind: 'inline', dataUrl: raw };
  let v: unknown;
  try { v = JSON.parse(raw); } catch { return null; }
  if (typeof v === 'string' && v.startsWith('data:')) return { v: 1, kind: 'inline', dataUrl: v };
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (typeof o.image === 'string' && o.image.startsWith('data:')) return { v: 1, kind: 'inline', dataUrl: o.image };
  if (o.v === 2 && (o.kind === 'host-file' || o.kind === 'file-handle' || o.kind === 'idb-blob')) {
    return {
      v: 2,
      kind: o.kind,
      name: typeof o.name === 'string' && o.name ? o.name : 'background',
      mime: typeof o.mime === 'string' && o.mime ? o.mime : 'image/jpeg',
    };
  }
  return null;
}

export function readThemeSettings(s: KeyValueStorage | null = pageStorage()): ThemeSettings {
  const bg = read(s, THEME_KEYS.bg);
  const key: ThemeKey = bg === 'custom' ? 'custom' : (presetByKey(bg)?.key ?? 'parchment');
  const card = read(s, THEME_KEYS.cardOverride);
  const chrome = read(s, THEME_KEYS.chrome);
  const transparency = read(s, THEME_KEYS.transparency);
  return {
    key,
    custom: parseCanvasPair(read(s, THEME_KEYS.custom)),
    cardOverride: isHexColor(card) ? card : null,
    chrome: isHexColor(chrome) ? chrome : null,
    image: parseImageRecord(read(s, THEME_KEYS.image)),
    opacity: clampOpacity(finite(read(s, THEME_KEYS.opacity)) ?? 1),
    zoom: clampZoom(finite(read(s, THEME_KEYS.zoom)) ?? 1),
    panX: finitePan(finite(read(s, THEME_KEYS.panX)) ?? 0),
    panY: finitePan(finite(read(s, THEME_KEYS.panY)) ?? 0),
    transparency: transparency === 'true' ? true : transparency === 'false' ? false : null,
  };
}

/** Writes one record; null removes it. Storage failures (quota, privacy mode) are logged. */
export function writeThemeValue(key: string, value: string | null, s: KeyValueStorage | null = pageStorage()): boolean {
  if (!s) return false;
  try {
    if (value === null) s.removeItem(key);
    else s.setItem(key, value);
    return true;
  } catch (e) {
    console.warn('[theme] 写入设置失败', key, e);
    return false;
  }
}

export function imageRecordJson(r: ThemeImageRecord): string {
  return r.kind === 'inline' ? JSON.stringify({ image: r.dataUrl }) : JSON.stringify({ v: 2, kind: r.kind, name: r.name, mime: r.mime });
}

/** Before the first application: an absent theme key takes the editor's older `paperKey`. */
export function migrateThemeKeyFromEditorPrefs(s: KeyValueStorage | null = pageStorage()): void {
  if (read(s, THEME_KEYS.bg) !== null) return;
  let prefs: unknown;
  try { prefs = JSON.parse(read(s, 'vellam_novel_editor_prefs') ?? 'null'); } catch { return; }
  const paperKey = prefs && typeof prefs === 'object' ? (prefs as Record<string, unknown>).paperKey : undefined;
  const preset = presetByKey(paperKey);
  if (preset) writeThemeValue(THEME_KEYS.bg, preset.key, s);
}
