// The settings screen (module `aiSettings`): panes 常规, 存储 and 关于我们.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { APP_VERSION, SITE_NAME, serviceBaseLabel, siteUrl } from './about';
import {
  readAppSettings, readReadingLineHighlight, readSettingsPane, writeAppSettings, writeReadingLineHighlight,
  writeSettingsPane, type SettingsPane,
} from './app-settings';
import { showConfirm } from './dialogs';
import { clearCaches, hook } from './registry';
import { showToast } from './toast';

export const CLEAR_CACHE_QUESTION =
  '将清理小栖索引、包扫描、正文纠错、主题推导等运行时缓存。你的项目与正文文件不会受影响。确定清理？';

const PANES: { id: SettingsPane; label: string; icon: string }[] = [
  { id: 'general', label: '常规', icon: 'fa-solid fa-sliders' },
  { id: 'storage', label: '存储', icon: 'fa-solid fa-hard-drive' },
  { id: 'about', label: '关于我们', icon: 'fa-solid fa-circle-info' },
];

const SHORTCUTS: [keys: string, action: string][] = [
  ['Ctrl + Z', '撤销（正文、马克笔及新建条目等）'],
  ['Ctrl + Y / Ctrl + Shift + Z', '重做'],
  ['Enter', '正文换行并自动段首缩进（两个全角空格）'],
  ['Esc', '关闭弹窗、popover、查找栏等'],
];

function toggle(id: string, label: string, checked: boolean, onChange: (on: boolean) => void, note?: string) {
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
      ${toggle('settingLaunchOnStartup', '开机启动', s.launchOnStartup, (on) => writeAppSettings({ launchOnStartup: on }))}
      ${toggle('settingOpenLastProject', '启动时打开上次项目', s.openLastProjectOnLaunch,
        (on) => writeAppSettings({ openLastProjectOnLaunch: on }))}
      ${toggle('settingReadingLine', '当前行光条', readReadingLineHighlight(), writeReadingLineHighlight,
        '在正文中高亮光标所在的行')}
    </section>
    <section class="settings-card">
      <h2 class="settings-card__title">快捷键</h2>
      <table class="settings-shortcuts">
        <thead><tr><th scope="col">按键</th><th scope="col">作用</th></tr></thead>
        <tbody>${SHORTCUTS.map(([k, a]) => html`<tr><td><kbd>${k}</kbd></td><td>${a}</td></tr>`)}</tbody>
      </table>
    </section>`;
}

function mirrorSection(): TemplateResult {
  const s = readAppSettings();
  const status = s.novelBodyStorageEnabled
    ? `已开启 · 文件夹：${s.novelBodyStoragePathLabel || '未选择'} · 格式：${s.novelBodyFileFormat}`
    : '未开启';
  return html`<p class="settings-line"><span class="settings-line__label">章节文件镜像</span><span>${status}</span></p>`;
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
      ${hook('mirrorSettings') ? html`<div id="settingsMirrorHost"></div>` : mirrorSection()}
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

const PANE_VIEWS: Record<SettingsPane, () => TemplateResult> = { general: generalPane, storage: storagePane, about: aboutPane };

/** Draws the settings screen; `pane` forces (and stores) a pane, else the stored one is shown. */
export function renderSettingsScreen(host: HTMLElement, pane?: SettingsPane): void {
  if (pane) writeSettingsPane(pane);
  const current = readSettingsPane();
  const choose = (p: SettingsPane) => renderSettingsScreen(host, p);
  render(
    html`<div class="settings-screen">
      <header class="module-header" data-vellam-drag-region><h1 class="module-header__title">设置</h1></header>
      <div class="settings-body">
        <nav class="settings-nav" aria-label="设置分类">
          ${PANES.map((p) => html`<button type="button" class="settings-nav__item ${p.id === current ? 'is-active' : ''}"
            data-pane=${p.id} aria-current=${p.id === current ? 'page' : 'false'} @click=${() => choose(p.id)}>
            <i class=${p.icon} aria-hidden="true"></i><span>${p.label}</span></button>`)}
        </nav>
        <div class="settings-pane" data-pane=${current}>${PANE_VIEWS[current]()}</div>
      </div>
    </div>`,
    host,
  );
  const mirror = hook('mirrorSettings');
  const mirrorHost = host.querySelector<HTMLElement>('#settingsMirrorHost');
  if (mirror && mirrorHost) {
    try { mirror.render(mirrorHost); } catch (e) { console.warn('[settings] 镜像设置渲染失败', e); }
  }
}
