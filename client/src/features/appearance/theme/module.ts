// The theme module ("主题背景"): keeps the draft, renders the view, previews every edit and
// applies the draft on request. `render(main)` and `leave()` fit the shell's module renderer.

import { render, type TemplateResult } from 'lit-html';
import { bindPanZoom, placeImgElement, zoomAround, type ImageView } from './bg-layer';
import { applyDraft, draftFromSettings, draftImageStaged, draftOps, type ThemeDraft } from './draft';
import { pickImage } from './image-source';
import { derivePalette } from './palette';
import type { ThemeRuntime } from './runtime';
import { readThemeSettings } from './settings';
import { FOOTER_APPLIED, themeView, type ThemeViewCallbacks, type ThemeViewState } from './view';
import './theme.css';

export const APPLIED_FLASH_MS = 2000;

export interface ThemeModule {
  render(main: HTMLElement): void;
  leave(): void;
  /** The draft being edited (for tests and the shell's redraw on `vellam:theme-bg`). */
  draft(): ThemeDraft | null;
}

export interface ThemeModuleOptions {
  /** The module's header (the shell's); without it the view draws a plain heading. */
  header?: () => TemplateResult;
}

export function createThemeModule(runtime: ThemeRuntime, opts: ThemeModuleOptions = {}): ThemeModule {
  let host: HTMLElement | null = null;
  let state: ThemeViewState | null = null;
  let unbind: (() => void)[] = [];
  let flashTimer: ReturnType<typeof setTimeout> | undefined;

  const freshDraft = () => draftFromSettings(readThemeSettings(runtime.env.storage), runtime.shownImage());

  function update(patch: Partial<ThemeViewState>): void {
    if (!state) return;
    state = { ...state, ...patch };
    draw();
  }
  const edit = (fn: (d: ThemeDraft) => ThemeDraft) => {
    if (state) update({ draft: fn(state.draft), notice: null });
  };

  function placeImages(): void {
    if (!host || !state) return;
    for (const vp of host.querySelectorAll<HTMLElement>('[data-vl-bg-viewport]')) {
      const img = vp.querySelector<HTMLImageElement>('img');
      if (!img) continue;
      const place = () => placeImgElement(img, vp.clientWidth, vp.clientHeight, state!.draft);
      if (img.complete) place();
      else img.addEventListener('load', place, { once: true });
    }
  }

  function bindViewports(): void {
    for (const off of unbind) off();
    unbind = [];
    if (!host) return;
    for (const vp of host.querySelectorAll<HTMLElement>('[data-vl-bg-viewport]')) {
      unbind.push(bindPanZoom(vp, () => state!.draft, (v: ImageView) => {
        if (state?.draft.image) edit((d) => draftOps.setView(d, v));
      }));
    }
  }

  const cb: ThemeViewCallbacks = {
    preset: (key) => edit((d) => draftOps.choosePreset(d, key)),
    canvasColor: (end, color) => edit((d) => draftOps.setCanvasColor(d, end, color)),
    restorePreset: () => edit(draftOps.restorePreset),
    cardFollow: (follow) => edit((d) => draftOps.setCardFollow(d, follow, derivePalette(d.key, d.pair).card)),
    cardColor: (color) => edit((d) => draftOps.setCardColor(d, color)),
    chromeDefault: (useDefault) => edit((d) => draftOps.setChromeDefault(d, useDefault)),
    chromeColor: (color) => edit((d) => draftOps.setChromeColor(d, color)),
    opacity: (value) => edit((d) => draftOps.setOpacitySlider(d, value)),
    zoom: (value) => edit((d) => {
      const vp = host?.querySelector<HTMLElement>('.vl-theme-thumb');
      const W = vp?.clientWidth ?? 0, H = vp?.clientHeight ?? 0;
      return draftOps.setView(d, zoomAround(d, value, W / 2, H / 2, W, H));
    }),
    async pickImage() {
      if (!state) return;
      update({ busy: true });
      const r = await pickImage(runtime.env);
      if (!state) return;
      if (!r.ok) update({ busy: false, notice: { text: r.error, error: true } });
      else if (r.image) update({ busy: false, notice: null, draft: draftOps.setImage(state.draft, r.image) });
      else update({ busy: false });
    },
    async clearImage() {
      if (!state) return;
      if (draftImageStaged(state.draft) && runtime.env.host) {
        const r = await runtime.env.host.discardStaging();
        if (!r.ok) console.warn('[theme] 丢弃暂存背景图失败', r.error);
      }
      edit(draftOps.clearImage);
    },
    async apply() {
      if (!state?.draft.dirty || state.busy) return;
      update({ busy: true });
      const r = await applyDraft(state.draft, { storage: runtime.env.storage, host: runtime.env.host, db: runtime.env.db });
      if (!r.ok) {
        update({ busy: false, notice: { text: r.error, error: true } });
        return;
      }
      await runtime.refresh();
      if (!state) return;
      update({ busy: false, draft: freshDraft(), notice: { text: FOOTER_APPLIED, error: false } });
      clearTimeout(flashTimer);
      flashTimer = setTimeout(() => {
        if (state?.notice?.text === FOOTER_APPLIED) update({ notice: null });
      }, APPLIED_FLASH_MS);
    },
  };

  function draw(): void {
    if (!host || !state) return;
    render(themeView(state, cb, opts.header?.()), host);
    placeImages();
  }

  return {
    render(main) {
      // a redraw (the shell answers every `vellam:theme-bg`) keeps the draft being edited
      host = main;
      state = state ?? { draft: freshDraft(), notice: null, busy: false };
      draw();
      bindViewports();
    },
    leave() {
      for (const off of unbind) off();
      unbind = [];
      clearTimeout(flashTimer);
      host = null;
      state = null;
    },
    draft: () => state?.draft ?? null,
  };
}
