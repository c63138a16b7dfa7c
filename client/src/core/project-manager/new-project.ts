// New Project: a project named "我的小说" is created and saved at once, then named and given a
// cover in the cover editor. Confirming opens it; cancelling removes it again.

import { createProject } from '../model';
import { store } from '../store';
import { openProject } from '../shell/navigation';
import { hook, safely } from '../shell/registry';
import { isCoverEditorOpen, openCoverEditor } from './cover-editor';
import { requestGridRender } from './grid';
import { NEW_PROJECT_NAME } from './names';

function uploadIfCloud(projectId: string): void {
  const cloud = hook('cloud');
  if (cloud?.available()) safely('上传项目', () => cloud.upload(projectId));
}

export function newProjectWithCover(): void {
  if (isCoverEditorOpen()) return;
  const project = createProject(NEW_PROJECT_NAME);
  store.addProject(project);
  requestGridRender();
  uploadIfCloud(project.id);
  openCoverEditor({
    projectId: project.id,
    image: null,
    placement: null,
    name: project.name,
    modifiedAt: project.modifiedAt,
    showCloudActions: !!hook('cloud')?.available(),
    isNew: true,
    title: '新建项目',
    onConfirm: async () => {
      requestGridRender();
      uploadIfCloud(project.id);
      await openProject(project.id);
    },
    onCancel: () => {
      store.removeProject(project.id);
      requestGridRender();
    },
  });
}
