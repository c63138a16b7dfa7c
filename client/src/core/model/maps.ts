// The project's current map, as a choice among its maps.

import type { Project, ProjectMap } from './types';

/** The current map id, set to the first map when it names none; null without a project or maps. */
export function resolveCurrentMapId(project: Project | null): string | null {
  const maps = project && Array.isArray(project.maps) ? project.maps : [];
  if (!project || maps.length === 0) return null;
  if (!maps.some((m) => m.id === project.currentMapId)) project.currentMapId = maps[0].id;
  return project.currentMapId;
}

/** Makes a map of the project current; false (nothing changed) when the project has no such map. */
export function selectMap(project: Project | null, id: string): boolean {
  if (!project || !Array.isArray(project.maps) || !project.maps.some((m) => m.id === id)) return false;
  project.currentMapId = id;
  return true;
}

export function currentMap(project: Project | null): ProjectMap | null {
  const id = resolveCurrentMapId(project);
  return id === null ? null : project?.maps.find((m) => m.id === id) ?? null;
}
