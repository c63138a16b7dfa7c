// What the manuscript adds to the settings screen: the reading-line switch in 启动与编辑 (the
// chapter file mirror draws its own section in 正文存储).

import { render } from 'lit-html';
import { addSettingsSection, settingsToggle } from '../../../../core/shell';
import { EDITOR_PREFS_EVENT, readEditorPrefs, writeEditorPrefs } from '../editor-prefs';

function setReadingLine(on: boolean): void {
  const prefs = writeEditorPrefs({ readingLineHighlight: on });
  if (prefs) window.dispatchEvent(new CustomEvent(EDITOR_PREFS_EVENT, { detail: prefs }));
}

export function installSettingsSections(): void {
  addSettingsSection({
    pane: 'general', order: 10,
    render: (host) => render(
      settingsToggle('settingReadingLine', '当前行光条', readEditorPrefs().readingLineHighlight, setReadingLine,
        '在正文中高亮光标所在的行'),
      host),
  });
}
