// The project manager screen: grid rendering and its project actions.

export { deleteProject, newProject, refreshProjectManagerButtons, requestGridRender, showGridFailure } from './grid';
export { orderLocalProjects, timestampMs } from './order';
