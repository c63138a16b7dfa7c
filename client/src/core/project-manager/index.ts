// The project manager screen: grid rendering, project actions, the cover editor and project files.

export { deleteProject, editCover, newProject, refreshProjectManagerButtons, requestGridRender, showGridFailure } from './grid';
export { orderLocalProjects, timestampMs } from './order';
export { installProjectManagerActions } from './install';
export { openCoverEditor, isCoverEditorOpen } from './cover-editor';
export { exportProjectFile, importProjectFile } from './project-files';
