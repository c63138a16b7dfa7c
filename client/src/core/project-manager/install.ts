// Registers the project manager's project actions with the shell: New Project with the cover
// editor, and import and export of project files.

import { setHook } from '../shell/registry';
import { newProjectWithCover } from './new-project';
import { exportProjectFile, importProjectFromPicker } from './project-files';

export function installProjectManagerActions(): void {
  setHook('newProject', newProjectWithCover);
  setHook('importProject', () => void importProjectFromPicker());
  setHook('exportProject', (projectId) => void exportProjectFile(projectId));
}
