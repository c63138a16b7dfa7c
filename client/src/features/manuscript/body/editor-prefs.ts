/**
 * Body editor preferences, local-storage key `vellam_novel_editor_prefs`. Reading merges the
 * defaults over the stored JSON (unreadable text reads as empty) and sanitises each field;
 * writing merges the given fields into the stored object and writes it back whole.
 */

export const EDITOR_PREFS_KEY = 'vellam_novel_editor_prefs';
export const EDITOR_PREFS_EVENT = 'vellam:novel-editor-prefs';

export type FontKey = 'serif' | 'song' | 'sans' | 'mono';

export interface EditorPrefs {
  fontSize: number;
  fontKey: FontKey;
  lineHeight: number;
  readingLineHighlight: boolean;
}

// Chinese faces come before any Western one, so Latin letters and curly quotes inside Chinese
// text take the Chinese face's glyphs. "Noto … CJK SC" and "Source Han … SC" are the names the
// same faces carry when installed locally (Linux font packages, the vendor's own builds).
export const EDITOR_FONTS: Record<FontKey, { family: string; label: string }> = {
  serif: {
    family: "'Noto Serif SC', 'Noto Serif CJK SC', 'Source Han Serif SC', 'Songti SC', 'SimSun', Georgia, serif",
    label: '思源宋体 / 衬线',
  },
  song: {
    family: "'SimSun', 'Songti SC', 'Noto Serif SC', 'Noto Serif CJK SC', 'Source Han Serif SC', Georgia, serif",
    label: '宋体优先',
  },
  sans: {
    family: "'Microsoft YaHei', 'PingFang SC', 'Noto Sans SC', 'Noto Sans CJK SC', 'Source Han Sans SC', 'Inter', sans-serif",
    label: '黑体 / 无衬线',
  },
  mono: { family: "'JetBrains Mono', 'Consolas', 'Noto Sans Mono CJK SC', monospace", label: '等宽' },
};

export const DEFAULT_EDITOR_PREFS: Readonly<EditorPrefs> = {
  fontSize: 100,
  fontKey: 'serif',
  lineHeight: 2.9,
  readingLineHighlight: true,
};

type KeyValueStore = Pick<Storage, 'getItem' | 'setItem'>;

function readStoredObject(storage: KeyValueStore): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(storage.getItem(EDITOR_PREFS_KEY) ?? '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function sanitiseEditorPrefs(raw: Record<string, unknown>): EditorPrefs {
  const size = raw.fontSize;
  const fontSize = typeof size === 'number' && size >= 80 && size <= 160 ? size : DEFAULT_EDITOR_PREFS.fontSize;
  const fontKey = typeof raw.fontKey === 'string' && Object.hasOwn(EDITOR_FONTS, raw.fontKey) ? (raw.fontKey as FontKey) : 'serif';
  const lh = raw.lineHeight;
  const lineHeight =
    typeof lh === 'number' && Number.isFinite(lh)
      ? Math.round(Math.min(3.6, Math.max(1.7, lh)) * 100) / 100
      : DEFAULT_EDITOR_PREFS.lineHeight;
  return { fontSize, fontKey, lineHeight, readingLineHighlight: raw.readingLineHighlight !== false };
}

export function readEditorPrefs(storage: KeyValueStore = localStorage): EditorPrefs {
  return sanitiseEditorPrefs(readStoredObject(storage));
}

/** Merges `patch` into the stored record; returns the resulting prefs, or null when storage refused. */
export function writeEditorPrefs(patch: Partial<EditorPrefs>, storage: KeyValueStore = localStorage): EditorPrefs | null {
  const merged = { ...readStoredObject(storage), ...patch };
  try {
    storage.setItem(EDITOR_PREFS_KEY, JSON.stringify(merged));
  } catch {
    return null;
  }
  return sanitiseEditorPrefs(merged);
}

/** CSS values the text area and its layers take. */
export function editorStyle(prefs: EditorPrefs): { fontSize: string; fontFamily: string; lineHeight: string } {
  return {
    fontSize: `${(1.05 * prefs.fontSize) / 100}rem`,
    fontFamily: EDITOR_FONTS[prefs.fontKey].family,
    lineHeight: String(prefs.lineHeight),
  };
}

/** Start of the font dialog's size slider (88–132, step 2): rounded down to even, clamped. */
export function fontSizeSliderValue(fontSize: number): number {
  return Math.min(132, Math.max(88, Math.floor(fontSize / 2) * 2));
}

/** Start of the line-height slider (170–360, step 5): value × 100 snapped to the step. */
export function lineHeightSliderValue(lineHeight: number): number {
  return Math.min(360, Math.max(170, Math.round((lineHeight * 100) / 5) * 5));
}

export function lineHeightSliderLabel(sliderValue: number): string {
  return (sliderValue / 100).toFixed(2);
}
