// Selectors over the open project's lists. Features build their own on these (the manuscript's
// chapters and volumes, the story bible's entries); the store itself names none of them.

import type { Project, ProjectListField } from '../model';
import type { ProjectStore } from './project-store';

/** The open project's list (created when missing, so in-place changes stick); an empty list with no open project. */
export function openList<K extends ProjectListField>(store: ProjectStore, field: K): Project[K] {
  const project = store.currentProject();
  if (!project) return [] as unknown as Project[K];
  if (!Array.isArray(project[field])) project[field] = [] as unknown as Project[K];
  return project[field];
}

/** Replaces the open project's list and touches the project; nothing happens with no open project. */
export function replaceOpenList<K extends ProjectListField>(store: ProjectStore, field: K, value: Project[K]): void {
  const project = store.currentProject();
  if (!project) return;
  project[field] = value;
  store.touchProject();
}
