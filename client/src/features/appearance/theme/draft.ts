// The theme settings view edits a draft: every edit gives a new draft marked dirty; nothing is
// stored until the draft is applied. `applyDraft` writes the records and the image.

import { hexOf, isHexColor } from './color';
import { PARCHMENT, presetByKey, type CanvasPair, type PresetKey } from './palette';
import type { HandleDb } from './handle-db';
import { THEME_BLOB_KEY, THEME_HANDLE_KEY } from './handle-db';
import type { ThemeHostStore } from './host-store';
import type { ChosenImage, LoadedImage } from './image-source';
import { opacityFromSlider, type ImageView } from './bg-layer';
import { THEME_KEYS, clampZoom, imageRecordJson, writeThemeValue, type KeyValueStorage, type ThemeImageRecord, type ThemeKey, type ThemeSettings } from './settings';

/** The draft's image: `fresh` is set for an image chosen (or staged) and not yet applied. */
export interface DraftImage { src: string; name: string; fresh: ChosenImage | null }

export interface ThemeDraft extends ImageView {
  key: ThemeKey;
  pair: CanvasPair;
  cardOverride: string | null;
  cardPicker: string;
  chrome: string | null;
  chromePicker: string;
  image: DraftImage | null;
  opacity: number;
  dirty: boolean;
}

export const CHROME_PICKER_SEED = '#16120e';
export const MSG_SAVE_IMAGE_FAILED = '保存背景图失败，请重试';

/** A clean draft of the stored settings and the image now shown. */
export function draftFromSettings(s: ThemeSettings, shown: LoadedImage | null): ThemeDraft {
  const preset = presetByKey(s.key) ?? PARCHMENT;
  const pair = s.key === 'custom' && s.custom ? { ...s.custom } : { canvasFrom: preset.canvasFrom, canvasTo: preset.canvasTo };
  const image: DraftImage | null = shown
    ? { src: shown.src, name: shown.name, fresh: shown.pending && shown.host ? { kind: 'host', info: shown.host, src: shown.src, name: shown.name } : null }
    : null;
  return {
    key: s.key === 'custom' && !s.custom ? 'parchment' : s.key,
    pair,
    cardOverride: s.cardOverride,
    cardPicker: s.cardOverride ?? '#ffffff',
    chrome: s.chrome,
    chromePicker: s.chrome ?? CHROME_PICKER_SEED,
    image,
    opacity: s.opacity,
    zoom: s.zoom,
    panX: s.panX,
    panY: s.panY,
    // a staged host image left from an earlier visit is an unapplied change
    dirty: Boolean(image?.fresh),
  };
}

const edit = (d: ThemeDraft, patch: Partial<ThemeDraft>): ThemeDraft => ({ ...d, ...patch, dirty: true });

export const draftOps = {
  choosePreset(d: ThemeDraft, key: PresetKey): ThemeDraft {
    const p = presetByKey(key) ?? PARCHMENT;
    return edit(d, { key: p.key, pair: { canvasFrom: p.canvasFrom, canvasTo: p.canvasTo } });
  },
  setCanvasColor(d: ThemeDraft, end: 'from' | 'to', color: string): ThemeDraft {
    if (!isHexColor(color)) return d;
    const pair = end === 'from' ? { ...d.pair, canvasFrom: color } : { ...d.pair, canvasTo: color };
    return edit(d, { key: 'custom', pair });
  },
  restorePreset(d: ThemeDraft): ThemeDraft {
    return draftOps.choosePreset(d, 'parchment');
  },
  /** `currentCard` is the card colour shown now (a gradient is reduced to its first colour). */
  setCardFollow(d: ThemeDraft, follow: boolean, currentCard: string): ThemeDraft {
    if (follow) return edit(d, { cardOverride: null });
    const seed = hexOf(currentCard, '#ffffff');
    return edit(d, { cardOverride: seed, cardPicker: seed });
  },
  setCardColor(d: ThemeDraft, color: string): ThemeDraft {
    return isHexColor(color) ? edit(d, { cardOverride: color, cardPicker: color }) : d;
  },
  setChromeDefault(d: ThemeDraft, useDefault: boolean): ThemeDraft {
    return edit(d, { chrome: useDefault ? null : d.chromePicker });
  },
  setChromeColor(d: ThemeDraft, color: string): ThemeDraft {
    return isHexColor(color) ? edit(d, { chrome: color, chromePicker: color }) : d;
  },
  setImage(d: ThemeDraft, img: ChosenImage): ThemeDraft {
    return edit(d, { image: { src: img.src, name: img.name, fresh: img }, zoom: 1, panX: 0, panY: 0 });
  },
  clearImage(d: ThemeDraft): ThemeDraft {
    return edit(d, { image: null, opacity: 1, zoom: 1, panX: 0, panY: 0 });
  },
  setOpacitySlider(d: ThemeDraft, value: number): ThemeDraft {
    return edit(d, { opacity: opacityFromSlider(value) });
  },
  setView(d: ThemeDraft, v: ImageView): ThemeDraft {
    return edit(d, { zoom: clampZoom(v.zoom), panX: v.panX, panY: v.panY });
  },
};

/** Whether the draft's image is staged on the host (clearing it discards the staged file). */
export function draftImageStaged(d: ThemeDraft): boolean {
  return d.image?.fresh?.kind === 'host';
}

export interface ApplyEnv { storage: KeyValueStorage | null; host: ThemeHostStore | null; db: HandleDb }
export type ApplyResult = { ok: true } | { ok: false; error: string };

async function storeFreshImage(img: ChosenImage, env: ApplyEnv): Promise<ThemeImageRecord> {
  if (img.kind === 'host') {
    if (!env.host) throw new Error('宿主命令不可用');
    const r = await env.host.commitStaging();
    if (!r.ok) throw new Error(r.error);
    if (!r.value?.absolute_path) throw new Error('没有可用的背景图文件');
    return { v: 2, kind: 'host-file', name: r.value.file_name || 'background', mime: r.value.mime || 'image/jpeg' };
  }
  const name = img.name || 'background';
  const mime = img.mime || 'image/jpeg';
  if (img.handle) {
    await env.db.put(THEME_HANDLE_KEY, img.handle);
    await env.db.delete(THEME_BLOB_KEY);
    return { v: 2, kind: 'file-handle', name, mime };
  }
  await env.db.put(THEME_BLOB_KEY, img.file);
  await env.db.delete(THEME_HANDLE_KEY);
  return { v: 2, kind: 'idb-blob', name, mime };
}

/** Writes a dirty draft to storage (and the image to its store). A clean draft does nothing. */
export async function applyDraft(d: ThemeDraft, env: ApplyEnv): Promise<ApplyResult> {
  if (!d.dirty) return { ok: true };
  const put = (key: string, value: string | null) => writeThemeValue(key, value, env.storage);
  put(THEME_KEYS.bg, d.key);
  put(THEME_KEYS.custom, d.key === 'custom' ? JSON.stringify(d.pair) : null);
  put(THEME_KEYS.cardOverride, d.cardOverride);

  if (d.image) {
    if (d.image.fresh) {
      try {
        put(THEME_KEYS.image, imageRecordJson(await storeFreshImage(d.image.fresh, env)));
      } catch (e) {
        console.warn('[theme] 保存背景图失败', e);
        return { ok: false, error: MSG_SAVE_IMAGE_FAILED };
      }
    }
    put(THEME_KEYS.opacity, String(d.opacity));
    put(THEME_KEYS.zoom, String(clampZoom(d.zoom)));
    put(THEME_KEYS.panX, String(d.panX));
    put(THEME_KEYS.panY, String(d.panY));
    put(THEME_KEYS.transparency, 'true');
  } else {
    put(THEME_KEYS.image, null);
    if (env.host) {
      const r = await env.host.clearAll();
      if (!r.ok) console.warn('[theme] 清除背景图失败', r.error);
    } else {
      await env.db.delete(THEME_HANDLE_KEY).catch((e) => console.warn('[theme] 清除背景图失败', e));
      await env.db.delete(THEME_BLOB_KEY).catch((e) => console.warn('[theme] 清除背景图失败', e));
    }
    for (const k of [THEME_KEYS.opacity, THEME_KEYS.zoom, THEME_KEYS.panX, THEME_KEYS.panY]) put(k, null);
    put(THEME_KEYS.transparency, 'false');
  }
  put(THEME_KEYS.chrome, d.chrome);
  return { ok: true };
}
