// New Project: a project named "我的小说" is created and saved at once, then named and given a
// cover in the cover editor. Confirming opens it; cancelling removes it again.

import { createProject } from '../../../core/model';
import { store } from '../../../core/store';
import { openProject } from '../../../core/shell/navigation';
import { projectRemote } from '../../../core/shell';
import { isCoverEditorOpen, openCoverEditor } from './cover-editor';
import { requestGridRender } from './grid';
import { NEW_PROJECT_NAME } from './names';

export function newProjectWithCover(): void {
  if (isCoverEditorOpen()) return;
  const project = createProject(NEW_PROJECT_NAME);
  store.addProject(project);
  requestGridRender();
  openCoverEditor({
    projectId: project.id,
    image: null,
    placement: null,
    name: project.name,
    modifiedAt: project.modifiedAt,
    showCloudActions: false,
    isNew: true,
    title: '新建项目',
    panels: true,
    onConfirm: async ({ takenOver }) => {
      requestGridRender();
      projectRemote()?.added(project.id);
      if (!takenOver) await openProject(project.id);
    },
    onCancel: () => {
      store.removeProject(project.id);
      requestGridRender();
    },
  });
}
