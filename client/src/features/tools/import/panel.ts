// The New Project form's 导入正文 panel: a switch, the chosen files' summary and the two pickers.
// After the form saves the new project, the chosen files are imported into it.

import { html, nothing, render } from 'lit-html';
import { showAlert, type NewProjectPanel } from '../../../core/shell';
import { requireFeature } from '../../../services';
import { runImport } from './dialog';
import { importInduction } from './induction-hook';
import { pickImportFiles, pickImportFolderFiles } from './pick';
import type { PickedFile } from './pipeline';

export const SMART_IMPORT_FEATURE = 'project.smart_import';
export const MSG_PANEL_NO_FILES = '已开启「导入正文」，请先选择文件夹或文件';

export function fileSummary(count: number): string {
  return count > 0 ? `已选 ${count} 个文件` : '未选择文件';
}

export const importPanel: NewProjectPanel = {
  open(host) {
    let on = false;
    let induce = importInduction()?.unavailableReason() === null;
    let files: readonly PickedFile[] = [];
    let closed = false;
    const draw = () => {
      if (closed) return;
      render(html`
        <div class="smart-import-panel-inline">
          <label class="smart-import-switch">
            <input type="checkbox" id="coverImportToggle" .checked=${on} @change=${(e: Event) => {
              const box = e.target as HTMLInputElement;
              on = box.checked && requireFeature(SMART_IMPORT_FEATURE);
              box.checked = on;
              draw();
            }} />
            <span>导入正文</span>
          </label>
          ${on
            ? html`<div class="smart-import-panel-inline__body">
                <span id="coverImportSummary" class="smart-import-panel-inline__summary">${fileSummary(files.length)}</span>
                <button type="button" class="vl-btn" id="coverImportPickFolder" @click=${() => void choose(true)}>选择文件夹</button>
                <button type="button" class="vl-btn" id="coverImportPickFiles" @click=${() => void choose(false)}>选择文件</button>
              </div>
              ${inductionToggle()}`
            : nothing}
        </div>`, host);
    };
    const inductionToggle = () => {
      const hook = importInduction();
      if (!hook) return nothing;
      const reason = hook.unavailableReason();
      return html`<label class="smart-import-induction ${reason ? 'is-locked' : ''}" title=${reason ?? ''}>
        <input type="checkbox" id="coverImportInductionToggle" .checked=${!reason && induce} ?disabled=${Boolean(reason)}
          @change=${(e: Event) => { induce = (e.target as HTMLInputElement).checked; }} />
        <span>导入后进行智能归纳</span></label>`;
    };
    const choose = async (folder: boolean) => {
      const picked = folder ? await pickImportFolderFiles() : await pickImportFiles();
      if (picked) files = picked;
      draw();
    };
    draw();
    return {
      canConfirm: async () => {
        if (!on || files.length > 0) return true;
        await showAlert(MSG_PANEL_NO_FILES).catch(() => undefined);
        return false;
      },
      afterConfirm: (projectId) => {
        if (!on || files.length === 0) return false;
        void runImport(files, { mode: 'existing', projectId, inductionEnabled: induce && importInduction()?.unavailableReason() === null });
        return true;
      },
      close: () => {
        closed = true;
        render(nothing, host);
      },
    };
  },
};
