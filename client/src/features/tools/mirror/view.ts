/**
 * What the writer sees of the mirror: its section in the 存储 pane (folder, format, layout) and
 * the banner above the editor when the folder's permission lapsed.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { readAppSettings, showAlert, showToast } from '../../../core/shell';
import { FORMATS, formatSpec, normaliseFormat } from './formats';
import { NO_PICKER_ALERT, PICK_FAILED } from './root';
import type { MirrorService } from './service';

export const NO_PICKER_WARNING = '当前环境无法选择本地文件夹，请使用 Chrome / Edge 等桌面浏览器打开本应用。';
export const PATH_UNSET = '未设置（请点击下方按钮选择文件夹）';
export const PATH_UPDATED = '正文存储路径已更新';
export const LAPSED_TEXT = '正文存储文件夹的访问权限已失效，章节文件暂停同步。';

export async function chooseFolder(service: MirrorService, canPick: boolean, redraw: () => void): Promise<void> {
  if (!canPick) {
    await showAlert(NO_PICKER_ALERT).catch(() => undefined);
    return;
  }
  try {
    const outcome = await service.choose();
    if (outcome.kind === 'failed') showToast(outcome.message || PICK_FAILED, 'error');
    if (outcome.kind === 'picked') showToast(PATH_UPDATED);
  } catch (e) {
    showToast((e instanceof Error && e.message) || PICK_FAILED, 'error');
  }
  redraw();
}

export function storageSection(service: MirrorService, canPick: boolean, redraw: () => void): TemplateResult {
  const s = readAppSettings();
  const format = formatSpec(normaliseFormat(s.novelBodyFileFormat));
  const label = s.novelBodyStorageEnabled && s.novelBodyStoragePathLabel ? s.novelBodyStoragePathLabel : PATH_UNSET;
  return html`<div class="mirror-settings">
    <p class="mirror-settings__intro">将<strong>小说正文</strong>各章保存为常用文档，可用记事本、Word、WPS 等打开编辑。</p>
    ${canPick ? nothing : html`<p class="mirror-settings__warn" role="alert">${NO_PICKER_WARNING}</p>`}
    ${service.lapsed() ? html`<p class="mirror-settings__warn" role="alert">${LAPSED_TEXT}</p>` : nothing}
    <p class="settings-line mirror-settings__layout">
      <span class="settings-line__label">目录结构</span>
      <span>所选文件夹 → 项目名称 → 卷文件夹（如 正文部分）→ 章节文件.${format.extension}</span>
    </p>
    <p class="settings-line"><span class="settings-line__label">当前路径</span><span id="mirrorPathLabel">${label}</span></p>
    <button type="button" id="mirrorChooseFolder" class="vl-btn" ?disabled=${!canPick}
      @click=${() => void chooseFolder(service, canPick, redraw)}>
      <i class="fa-solid fa-folder-open" aria-hidden="true"></i> 修改存储路径</button>
    <label class="settings-line mirror-settings__format" for="mirrorFileFormat">
      <span class="settings-line__label">文件格式</span>
      <select id="mirrorFileFormat" class="vl-select" @change=${(e: Event) => {
        service.setFormat((e.target as HTMLSelectElement).value);
        redraw();
      }}>
        ${FORMATS.map((f) => html`<option value=${f.id} ?selected=${f.id === format.id}>${f.label}（.${f.extension}）</option>`)}
      </select>
    </label>
    <p class="settings-note">更改格式后，新保存的章节将使用新扩展名；已有文件不会自动重命名。</p>
    <p class="settings-note">.docx / .word 为 Word 文档；.doc 为 RTF；.pdf 可用阅读器或 Acrobat 打开。若 .word 无法双击打开，请在 Word 中「打开」并选择文件，或改用 .docx。</p>
  </div>`;
}

export function renderStorageSection(host: HTMLElement, service: MirrorService, canPick: boolean): void {
  const redraw = () => {
    if (host.isConnected) renderStorageSection(host, service, canPick);
  };
  render(storageSection(service, canPick, redraw), host);
}

/** The banner above the editor while the folder's permission is lapsed. */
export function lapsedBanner(service: MirrorService, canPick: boolean, redraw: () => void): TemplateResult | null {
  if (!service.enabled() || !service.lapsed()) return null;
  const regain = async () => {
    if (!(await service.regain())) await chooseFolder(service, canPick, redraw);
    redraw();
  };
  return html`<div class="mirror-banner" role="alert" id="mirrorLapsedBanner">
    <i class="fa-solid fa-triangle-exclamation" aria-hidden="true"></i>
    <span>${LAPSED_TEXT}</span>
    <button type="button" class="vl-btn mirror-banner__action" @click=${() => void regain()}>重新授权</button>
  </div>`;
}
