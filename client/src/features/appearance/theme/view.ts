// The theme settings view ("主题背景") as a lit-html template over a draft. It holds no state:
// the module passes the draft, the footer line and the callbacks, and binds pan and zoom on the
// elements marked `data-vl-bg-viewport` after each render.

import { html, nothing, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { styleMap } from 'lit-html/directives/style-map.js';
import { computeThemeStyle } from './apply';
import { PRESETS, derivePalette, type PresetKey } from './palette';
import type { ThemeDraft } from './draft';
import { ZOOM_MAX, ZOOM_MIN } from './settings';

export const USAGE_LINE = '拖拽平移 · 滚轮缩放 · 右侧缩略窗与上方效果预览均可操作；自定义背景功能为离线功能，图片不会上传云端审核。';
export const FOOTER_DIRTY = '有未应用的更改';
export const FOOTER_CLEAN = '已应用当前设置';
export const FOOTER_APPLIED = '已应用 · 主题已全局生效';

export interface ThemeViewCallbacks {
  preset(key: PresetKey): void;
  canvasColor(end: 'from' | 'to', color: string): void;
  restorePreset(): void;
  cardFollow(follow: boolean): void;
  cardColor(color: string): void;
  chromeDefault(useDefault: boolean): void;
  chromeColor(color: string): void;
  pickImage(): void;
  clearImage(): void;
  opacity(value: number): void;
  zoom(value: number): void;
  apply(): void;
}

export interface ThemeViewState {
  draft: ThemeDraft;
  /** Footer override: the "applied" flash or an error. */
  notice: { text: string; error: boolean } | null;
  busy: boolean;
}

const MINI_MODULES = ['小说正文', '大纲与细纲', '世界观设定', '疆域地图', '角色卡', '技能树'];

/** The draft's style properties, for the preview (the same computation as the page's theme). */
export function draftStyle(d: ThemeDraft): Record<string, string> {
  const style = computeThemeStyle(
    { key: d.key, custom: d.pair, cardOverride: d.cardOverride, chrome: d.chrome, image: null, opacity: d.opacity, zoom: d.zoom, panX: d.panX, panY: d.panY, transparency: null },
    d.image !== null,
  );
  return style.props;
}

function bgLayer(d: ThemeDraft): TemplateResult | typeof nothing {
  if (!d.image) return nothing;
  return html`<div class="vl-theme-view__bg" style=${styleMap({ opacity: String(d.opacity) })}>
    <img src=${d.image.src} alt="" draggable="false" />
  </div>`;
}

function miniature(d: ThemeDraft): TemplateResult {
  return html`<div class="vl-theme-mini ${d.image ? 'vl-theme-mini--glass' : ''}" data-vl-bg-viewport
      style=${styleMap({ ...draftStyle(d), background: 'var(--vl-canvas-bg)' })}>
    ${bgLayer(d)}
    <aside class="vl-theme-mini__side">
      <div class="vl-theme-mini__brand">栖·文</div>
      ${MINI_MODULES.map((m, i) => html`<div class="vl-theme-mini__nav ${i === 0 ? 'is-active' : ''}">${m}</div>`)}
    </aside>
    <div class="vl-theme-mini__work">
      <div class="vl-theme-mini__toolbar"><span>字体</span><span>全屏</span><span>闭关</span><span>查找与替换</span></div>
      <div class="vl-theme-mini__split">
        <div class="vl-theme-mini__chapters">
          <div class="vl-theme-mini__chapter is-active">第一章 初雪</div>
          <div class="vl-theme-mini__chapter">第二章 归途</div>
          <div class="vl-theme-mini__chapter">第三章 灯下</div>
        </div>
        <div class="vl-theme-mini__paper">
          <div class="vl-theme-mini__title">第一章 初雪</div>
          <p>　　雪落无声，城南的灯一盏盏亮起来。</p>
          <p class="vl-theme-mini__line">　　她推开窗，风里有梅花的味道。</p>
          <p class="vl-theme-mini__muted">✍️ 空闲后写入本地项目</p>
        </div>
      </div>
    </div>
  </div>`;
}

function colorInput(label: string, value: string, onInput: (v: string) => void, disabled = false): TemplateResult {
  return html`<label class="vl-theme-view__color">
    <span>${label}</span>
    <input type="color" .value=${live(value)} ?disabled=${disabled}
      @input=${(e: Event) => onInput((e.target as HTMLInputElement).value)} />
    <code>${disabled ? '自动' : value}</code>
  </label>`;
}

export function themeView(s: ThemeViewState, cb: ThemeViewCallbacks, header?: TemplateResult): TemplateResult {
  const d = s.draft;
  const zoomPercent = Math.round(d.zoom * 100);
  const opacityPercent = Math.round(d.opacity * 100);
  const footer = s.notice ?? { text: d.dirty ? FOOTER_DIRTY : FOOTER_CLEAN, error: false };
  return html`<div class="vl-theme-view">
    ${header ?? html`<h1 class="vl-theme-view__heading">主题背景</h1>`}
    <div class="vl-theme-view__body">
      <section class="vl-theme-view__section">
        <h2>预设</h2>
        <div class="vl-theme-view__presets">
          ${PRESETS.map((p) => {
            const pal = derivePalette(p.key, p);
            const current = d.key === p.key;
            return html`<button type="button" class="vl-theme-swatch ${current ? 'is-current' : ''}" data-preset=${p.key}
                style=${styleMap({ background: pal.canvas, color: pal.textOnCanvas })} @click=${() => cb.preset(p.key)}>
              <span class="vl-theme-swatch__label">${p.label}</span>
              ${current ? html`<span class="vl-theme-swatch__badge">预览</span>` : nothing}
            </button>`;
          })}
        </div>
      </section>

      <section class="vl-theme-view__section">
        <h2>自定义画布颜色</h2>
        <div class="vl-theme-view__row">
          ${colorInput('起始色', d.pair.canvasFrom, (v) => cb.canvasColor('from', v))}
          ${colorInput('终止色', d.pair.canvasTo, (v) => cb.canvasColor('to', v))}
          <button type="button" class="vl-btn" @click=${cb.restorePreset}>恢复预设</button>
        </div>
      </section>

      <section class="vl-theme-view__section">
        <h2>编辑区配色</h2>
        <div class="vl-theme-view__row">
          ${colorInput('卡片背景', d.cardPicker, cb.cardColor, d.cardOverride === null)}
          <label class="vl-theme-view__check"><input type="checkbox" .checked=${live(d.cardOverride === null)}
            @change=${(e: Event) => cb.cardFollow((e.target as HTMLInputElement).checked)} /> 跟随主题</label>
        </div>
      </section>

      <section class="vl-theme-view__section">
        <h2>功能区颜色</h2>
        <div class="vl-theme-view__row">
          ${colorInput('侧边栏底色', d.chromePicker, cb.chromeColor, d.chrome === null)}
          <label class="vl-theme-view__check"><input type="checkbox" .checked=${live(d.chrome === null)}
            @change=${(e: Event) => cb.chromeDefault((e.target as HTMLInputElement).checked)} /> 使用默认深色</label>
        </div>
      </section>

      <section class="vl-theme-view__section">
        <h2>效果预览</h2>
        ${miniature(d)}
      </section>

      <section class="vl-theme-view__section">
        <h2>自定义背景图</h2>
        <div class="vl-theme-view__image">
          <div class="vl-theme-view__image-controls">
            <div class="vl-theme-view__row">
              <button type="button" class="vl-btn" ?disabled=${s.busy} @click=${cb.pickImage}>选择图片</button>
              <button type="button" class="vl-btn" ?disabled=${s.busy || !d.image} @click=${cb.clearImage}>清除</button>
              <span class="vl-theme-view__name">${d.image ? d.image.name : '未设置背景图'}</span>
            </div>
            <label class="vl-theme-view__slider"><span>透明度</span>
              <input type="range" min="0" max="100" step="1" .value=${live(String(opacityPercent))} ?disabled=${!d.image}
                @input=${(e: Event) => cb.opacity(Number((e.target as HTMLInputElement).value))} />
              <output>${opacityPercent}%</output></label>
            <label class="vl-theme-view__slider"><span>缩放</span>
              <input type="range" min=${ZOOM_MIN} max=${ZOOM_MAX} step="0.01" .value=${live(String(d.zoom))} ?disabled=${!d.image}
                @input=${(e: Event) => cb.zoom(Number((e.target as HTMLInputElement).value))} />
              <output>${zoomPercent}%</output></label>
            <p class="vl-theme-view__hint">${USAGE_LINE}</p>
          </div>
          <div class="vl-theme-thumb" data-vl-bg-viewport style=${styleMap({ background: derivePalette(d.key, d.pair).canvas })}>
            ${bgLayer(d)}
            ${d.image ? nothing : html`<span class="vl-theme-thumb__empty">无背景图</span>`}
          </div>
        </div>
      </section>
    </div>
    <footer class="vl-theme-view__footer">
      <span class="vl-theme-view__status ${footer.error ? 'is-error' : ''}" role="status">${footer.text}</span>
      <button type="button" class="vl-btn vl-btn--primary" ?disabled=${!d.dirty || s.busy} @click=${cb.apply}>应用背景</button>
    </footer>
  </div>`;
}
