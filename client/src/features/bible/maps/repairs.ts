/**
 * Load repairs of the map records: landmarks of older projects move from top-left to
 * centre-origin coordinates (once, by the size of each landmark's own map), and landmarks whose
 * map no longer exists go to the first map instead of vanishing from every canvas.
 */
import type { Location, Project, ProjectRepair } from '../../../core/model';
import { isDraft, mapExtent } from './geometry';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Moves confirmed landmarks of a top-left-origin project to the centre origin; true when the flag was off. */
export function migrateLocationOrigin(project: Project): boolean {
  if (project.mapCoordOriginCenter === true) return false;
  const maps = Array.isArray(project.maps) ? project.maps : [];
  for (const loc of Array.isArray(project.locations) ? project.locations : []) {
    if (!isRecord(loc) || isDraft(loc)) continue;
    const extent = mapExtent(maps.find((m) => m.id === loc.mapId) ?? maps[0]);
    if (typeof loc.x === 'number' && Number.isFinite(loc.x)) loc.x -= extent.width / 2;
    if (typeof loc.y === 'number' && Number.isFinite(loc.y)) loc.y -= extent.height / 2;
  }
  project.mapCoordOriginCenter = true;
  return true;
}

/** Gives landmarks whose map is gone the first map; true when any moved. */
export function rehomeOrphanLocations(project: Project): boolean {
  const maps = Array.isArray(project.maps) ? project.maps : [];
  if (maps.length === 0 || !Array.isArray(project.locations)) return false;
  const ids = new Set(maps.map((m) => m.id));
  let moved = false;
  for (const loc of project.locations as Location[]) {
    if (isRecord(loc) && !ids.has(String(loc.mapId))) {
      loc.mapId = maps[0].id;
      moved = true;
    }
  }
  return moved;
}

export const mapsRepair: ProjectRepair = {
  name: '地图',
  // The origin flag is written back at once, so the shift never runs twice.
  onLoad: (project) => {
    const rehomed = rehomeOrphanLocations(project);
    return migrateLocationOrigin(project) || rehomed;
  },
};
