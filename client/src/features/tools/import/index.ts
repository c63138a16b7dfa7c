/**
 * Smart import: novels kept as .txt, .md and .docx files (or a whole folder of them) become the
 * chapters of a new project or of an existing one. Installing it wires the project manager's
 * 智能导入 button, adds 导入正文 to the project cards' menu and the 导入正文 panel to the New
 * Project form. The readers (`readDocxText`, `decodeText`) serve other features that read files.
 */
import { addNewProjectPanel, addProjectCardAction, showAlert } from '../../../core/shell';
import { store } from '../../../core/store';
import { requireFeature } from '../../../services';
import { openImportDialog } from './dialog';
import { importPanel, SMART_IMPORT_FEATURE } from './panel';
import './import.css';

export { decodeText, decodeTextDetailed, type DecodedText, type TextEncodingName } from './decode';
export { readDocxText, readZipEntry, DocxError } from './docx';
export { splitIntoChapters, type ImportChapter, type ImportFile } from './chapters';
export { registerImportInduction, type ImportInduction, type ImportInductionOutcome } from './induction-hook';

export const MSG_PROJECT_GONE = '项目不存在或已删除';

export function installSmartImport(): void {
  const button = document.getElementById('pmSmartImportBtn');
  if (button) {
    button.hidden = false;
    button.addEventListener('click', () => {
      if (requireFeature(SMART_IMPORT_FEATURE)) openImportDialog();
    });
  }
  addProjectCardAction({
    label: '导入正文',
    icon: 'fa-solid fa-file-import',
    run: async (projectId) => {
      if (!requireFeature(SMART_IMPORT_FEATURE)) return;
      if (!store.projects.some((p) => p.id === projectId)) {
        await showAlert(MSG_PROJECT_GONE, { danger: true }).catch(() => undefined);
        return;
      }
      openImportDialog(projectId);
    },
  });
  addNewProjectPanel(importPanel);
}
