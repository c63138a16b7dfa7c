/**
 * 正文字体: size, line height and font of the body text. Moving a control previews; 确定 stores
 * the three fields; 取消 (or closing the popover another way) re-applies the stored record.
 */
import { html } from 'lit-html';
import {
  EDITOR_FONTS, lineHeightSliderLabel, lineHeightSliderValue, fontSizeSliderValue, readEditorPrefs, writeEditorPrefs,
  type EditorPrefs, type FontKey,
} from '../editor-prefs';
import { showToast } from '../../../../core/shell';
import { closePopover, showPopover, updatePopover } from './popover';

export function openFontDialog(button: HTMLElement, apply: (prefs: EditorPrefs) => void): void {
  const stored = readEditorPrefs();
  const draft = {
    size: fontSizeSliderValue(stored.fontSize),
    lineHeight: lineHeightSliderValue(stored.lineHeight),
    fontKey: stored.fontKey as FontKey,
  };
  let confirmed = false;
  const preview = () => apply({ ...stored, fontSize: draft.size, lineHeight: draft.lineHeight / 100, fontKey: draft.fontKey });
  const view = () => html`<div class="novel-popover-panel novel-font-dialog">
    <h3 class="novel-popover-title">正文字体</h3>
    <label class="novel-font-row"><span>字号</span>
      <input type="range" id="novelFontSize" min="88" max="132" step="2" .value=${String(draft.size)}
        @input=${(e: Event) => { draft.size = Number((e.target as HTMLInputElement).value); preview(); updatePopover(view()); }} />
      <output>${draft.size}%</output></label>
    <label class="novel-font-row"><span>行距</span>
      <input type="range" id="novelLineHeight" min="170" max="360" step="5" .value=${String(draft.lineHeight)}
        @input=${(e: Event) => { draft.lineHeight = Number((e.target as HTMLInputElement).value); preview(); updatePopover(view()); }} />
      <output>${lineHeightSliderLabel(draft.lineHeight)}</output></label>
    <label class="novel-font-row"><span>字体</span>
      <select id="novelFontKey" @change=${(e: Event) => { draft.fontKey = (e.target as HTMLSelectElement).value as FontKey; preview(); }}>
        ${(Object.keys(EDITOR_FONTS) as FontKey[]).map((k) =>
          html`<option value=${k} ?selected=${k === draft.fontKey}>${EDITOR_FONTS[k].label}</option>`)}
      </select></label>
    <div class="novel-popover-actions">
      <button type="button" class="vl-btn" @click=${() => closePopover()}>取消</button>
      <button type="button" class="vl-btn vl-btn--primary" @click=${() => {
        const saved = writeEditorPrefs({ fontSize: draft.size, fontKey: draft.fontKey, lineHeight: draft.lineHeight / 100 });
        if (!saved) showToast('字体设置保存失败', 'error');
        confirmed = true;
        closePopover();
      }}>确定</button>
    </div>
  </div>`;
  showPopover('font', button, view(), () => apply(confirmed ? readEditorPrefs() : stored));
}
