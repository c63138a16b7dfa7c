/**
 * Book export: the whole book, or chosen volumes, as DOCX, EPUB, PDF or TXT, from the manuscript
 * toolbar (整书导出) and from a project card's menu (导出整书).
 */
import { html } from 'lit-html';
import { addProjectCardAction, onLeaveWorkspace, showAlert } from '../../../core/shell';
import { store } from '../../../core/store';
import { registerBodyTool } from '../../manuscript/body';
import { closeBookExportDialog, openBookExportDialog } from './dialog';

export { planBook, paragraphsOf, type BookPlan } from './plan';
export { writeBook, BOOK_FORMATS, type BookFormat } from './formats';
export { closeBookExportDialog };

const MSG_PROJECT_GONE = '该项目已不存在';

export function installBookExport(): void {
  onLeaveWorkspace(() => closeBookExportDialog());
  registerBodyTool({
    id: 'bookExport',
    slot: 'toolbarAfterFind',
    render: (ctx) => html`<button type="button" class="novel-toolbar-btn" id="bookExportOpenBtn" title="整书导出（DOCX、EPUB、PDF、TXT）"
      ?disabled=${!ctx.projectId} @click=${() => {
        const project = store.currentProject();
        if (project) openBookExportDialog(project);
      }}><i class="fa-solid fa-book" aria-hidden="true"></i><span>整书导出</span></button>`,
  });
  addProjectCardAction({
    label: '导出整书',
    icon: 'fa-solid fa-book',
    run: async (projectId) => {
      const project = await store.loadProject(projectId);
      if (!project) {
        await showAlert(MSG_PROJECT_GONE, { danger: true }).catch(() => undefined);
        return;
      }
      openBookExportDialog(project);
    },
  });
}
