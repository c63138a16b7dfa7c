// The settings screen (the shell's own module `aiSettings`): panes 常规, 存储 and 关于我们, and the
// panes and storage sections that features add.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { APP_VERSION, SITE_NAME, serviceBaseLabel, siteUrl } from './about';
import {
  readAppSettings, readSettingsPane, writeAppSettings, writeSettingsPane, type SettingsPane,
} from './app-settings';
import { clearCaches } from './contributions';
import { showConfirm } from './dialogs';
import { registerModule } from './modules';
import { showToast } from './toast';

export const CLEAR_CACHE_QUESTION =
  '将清理小栖索引、包扫描、正文纠错、主题推导等运行时缓存。你的项目与正文文件不会受影响。确定清理？';

export interface SettingsPaneSpec { id: string; label: string; icon: string; order: number; view(): TemplateResult }
/**
 * A block a feature draws into one of the shell's cards: `general` (启动与编辑) or `storage`
 * (正文存储), or into a pane a feature added.
 */
export interface SettingsSection { pane: SettingsPane; order: number; render(host: HTMLElement): void }

const panes: SettingsPaneSpec[] = [];
const sections: SettingsSection[] = [];

/** Adds a pane to the settings screen's navigation. */
export function registerSettingsPane(pane: SettingsPaneSpec): void {
  panes.push(pane);
  panes.sort((a, b) => a.order - b.order);
}

/** Adds a section to one of the shell's panes. */
export function addSettingsSection(section: SettingsSection): () => void {
  sections.push(section);
  sections.sort((a, b) => a.order - b.order);
  return () => {
    const i = sections.indexOf(section);
    if (i >= 0) sections.splice(i, 1);
  };
}

const paneSections = (pane: SettingsPane) => sections.filter((s) => s.pane === pane);

/** The slots the sections of `pane` are drawn into once the pane is on screen. */
function sectionSlots(pane: SettingsPane): TemplateResult[] {
  return paneSections(pane).map(() => html`<div class="settings-section-host" data-pane=${pane}></div>`);
}

const SHORTCUTS: [keys: string, action: string][] = [
  ['Ctrl + Z', '撤销（正文、马克笔及新建条目等）'],
  ['Ctrl + Y / Ctrl + Shift + Z', '重做'],
  ['Enter', '正文换行并自动段首缩进（两个全角空格）'],
  ['Esc', '关闭弹窗、popover、查找栏等'],
];

/** One switch row of the settings screen, for the shell's panes and the sections features add. */
export function settingsToggle(id: string, label: string, checked: boolean, onChange: (on: boolean) => void, note?: string) {
  return html`<label class="settings-switch" for=${id}>
    <span class="settings-switch__text">
      <span class="settings-switch__label">${label}</span>
      ${note ? html`<span class="settings-switch__note">${note}</span>` : nothing}
    </span>
    <input type="checkbox" role="switch" id=${id} class="settings-switch__input" .checked=${checked}
      @change=${(e: Event) => onChange((e.target as HTMLInputElement).checked)} />
    <span class="settings-switch__track" aria-hidden="true"></span>
  </label>`;
}

function generalPane(): TemplateResult {
  const s = readAppSettings();
  return html`
    <section class="settings-card">
      <h2 class="settings-card__title">启动与编辑</h2>
      ${settingsToggle('settingLaunchOnStartup', '开机启动', s.launchOnStartup, (on) => writeAppSettings({ launchOnStartup: on }))}
      ${settingsToggle('settingOpenLastProject', '启动时打开上次项目', s.openLastProjectOnLaunch,
        (on) => writeAppSettings({ openLastProjectOnLaunch: on }))}
      ${sectionSlots('general')}
    </section>
    <section class="settings-card">
      <h2 class="settings-card__title">快捷键</h2>
      <table class="settings-shortcuts">
        <thead><tr><th scope="col">按键</th><th scope="col">作用</th></tr></thead>
        <tbody>${SHORTCUTS.map(([k, a]) => html`<tr><td><kbd>${k}</kbd></td><td>${a}</td></tr>`)}</tbody>
      </table>
    </section>`;
}

async function clearCachesFlow(): Promise<void> {
  const ok = await showConfirm(CLEAR_CACHE_QUESTION, { title: '清理缓存', confirmText: '清理', cancelText: '取消' })
    .catch(() => false);
  if (!ok) return;
  const count = await clearCaches();
  showToast(`已清理 ${count} 类运行时缓存`);
}

function storagePane(): TemplateResult {
  return html`
    <section class="settings-card">
      <h2 class="settings-card__title">正文存储</h2>
      ${sectionSlots('storage')}
    </section>
    <section class="settings-card">
      <h2 class="settings-card__title">运行时缓存</h2>
      <p class="settings-line">小栖索引、包扫描、正文纠错、主题推导等缓存可随时清理，需要时会自动重建。</p>
      <button type="button" id="settingsClearCache" class="vl-btn" @click=${() => void clearCachesFlow()}>
        <i class="fa-solid fa-broom" aria-hidden="true"></i> 清理缓存
      </button>
      <p class="settings-note">大纲、设定、地图与角色卡都保存在项目数据中，清理缓存不会影响它们；如需完整备份，请在项目管理中导出项目文件。</p>
    </section>`;
}

function aboutPane(): TemplateResult {
  const site = siteUrl();
  return html`
    <section class="settings-card settings-about">
      <div class="settings-about__mark">栖·文</div>
      <p class="settings-about__name">${SITE_NAME} · 织语书房</p>
      <p class="settings-about__version">V${APP_VERSION}</p>
      ${site ? html`<p class="settings-line"><span class="settings-line__label">官网</span>
          <a href=${site} target="_blank" rel="noopener noreferrer">${site}</a></p>` : nothing}
      <p class="settings-line"><span class="settings-line__label">服务地址</span><span id="settingsServiceBase">${serviceBaseLabel()}</span></p>
      <p class="settings-about__desc">本地优先的项目化写作工具，含正文、大纲、设定、地图与角色卡。</p>
      <p class="settings-about__desc">正文可导出为本地文档；登录后可云同步创作数据。</p>
    </section>`;
}

registerSettingsPane({ id: 'general', label: '常规', icon: 'fa-solid fa-sliders', order: 10, view: generalPane });
registerSettingsPane({ id: 'storage', label: '存储', icon: 'fa-solid fa-hard-drive', order: 20, view: storagePane });
registerSettingsPane({ id: 'about', label: '关于我们', icon: 'fa-solid fa-circle-info', order: 30, view: aboutPane });

/** Draws the settings screen; `pane` forces (and stores) a pane, else the stored one is shown. */
export function renderSettingsScreen(host: HTMLElement, pane?: SettingsPane): void {
  if (pane) writeSettingsPane(pane);
  const known = panes.map((p) => p.id);
  const current = readSettingsPane(known);
  const view = panes.find((p) => p.id === current)!.view;
  const choose = (p: SettingsPane) => renderSettingsScreen(host, p);
  render(
    html`<div class="settings-screen">
      <header class="module-header" data-vellam-drag-region><h1 class="module-header__title">设置</h1></header>
      <div class="settings-body">
        <nav class="settings-nav" aria-label="设置分类">
          ${panes.map((p) => html`<button type="button" class="settings-nav__item ${p.id === current ? 'is-active' : ''}"
            data-pane=${p.id} aria-current=${p.id === current ? 'page' : 'false'} @click=${() => choose(p.id)}>
            <i class=${p.icon} aria-hidden="true"></i><span>${p.label}</span></button>`)}
        </nav>
        <div class="settings-pane" data-pane=${current}>${view()}</div>
      </div>
    </div>`,
    host,
  );
  const hosts = host.querySelectorAll<HTMLElement>(`.settings-section-host[data-pane="${current}"]`);
  paneSections(current).forEach((section, i) => {
    const slot = hosts[i];
    if (!slot) return;
    try { section.render(slot); } catch (e) { console.warn('[settings] 设置区块渲染失败', e); }
  });
}

/** The shell's own module: the settings screen in the sidebar foot, on its first pane after a switch. */
export function registerSettingsModule(): void {
  registerModule({
    name: 'aiSettings', label: '设置', icon: 'fa-solid fa-gear', place: 'foot', order: 20,
    renderer: { render: (view, opts) => renderSettingsScreen(view, opts.resetPane ? panes[0].id : undefined) },
  });
}
