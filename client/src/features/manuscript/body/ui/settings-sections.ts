// What the manuscript adds to the settings screen: the reading-line switch in 启动与编辑, and the
// chapter-file mirror's status line in 正文存储 (the record is the shell's application settings).

import { html, render } from 'lit-html';
import { addSettingsSection, readAppSettings, settingsToggle } from '../../../../core/shell';
import { EDITOR_PREFS_EVENT, readEditorPrefs, writeEditorPrefs } from '../editor-prefs';

function setReadingLine(on: boolean): void {
  const prefs = writeEditorPrefs({ readingLineHighlight: on });
  if (prefs) window.dispatchEvent(new CustomEvent(EDITOR_PREFS_EVENT, { detail: prefs }));
}

function mirrorStatus(): string {
  const s = readAppSettings();
  return s.novelBodyStorageEnabled
    ? `已开启 · 文件夹：${s.novelBodyStoragePathLabel || '未选择'} · 格式：${s.novelBodyFileFormat}`
    : '未开启';
}

export function installSettingsSections(): void {
  addSettingsSection({
    pane: 'general', order: 10,
    render: (host) => render(
      settingsToggle('settingReadingLine', '当前行光条', readEditorPrefs().readingLineHighlight, setReadingLine,
        '在正文中高亮光标所在的行'),
      host),
  });
  addSettingsSection({
    pane: 'storage', order: 10,
    render: (host) => render(
      html`<p class="settings-line"><span class="settings-line__label">章节文件镜像</span><span>${mirrorStatus()}</span></p>`,
      host),
  });
}
