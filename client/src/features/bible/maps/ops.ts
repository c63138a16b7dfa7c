/**
 * The operations on maps and landmarks: the one way the map view, the manuscript and later the
 * assistant change them. Each works on the open project through the store, touches it (views are
 * only saved: moving the view is not an edit) and tells open views through `LOCATIONS_EVENT`.
 */
import { newEntityId, resolveCurrentMapId, selectMap, type Location, type Project, type ProjectMap } from '../../../core/model';
import { openList, store } from '../../../core/store';
import {
  DEFAULT_MAP_H, DEFAULT_MAP_W, DEFAULT_STYLE, clampPoint, isDraft, mapExtent, type CoordScale, type LabelStyle, type View,
} from './geometry';

/** Raised after every change of maps or landmarks; open map views redraw on it. */
export const LOCATIONS_EVENT = 'vellam:locations-changed';
export const NEW_MAP_LABEL = '新地图';
export const UNNAMED_MAP = '未命名地图';
export const LAST_MAP_MESSAGE = '至少保留一张地图';
const MAP_LABEL_MAX = 32;

let recordAddition: ((loc: Location) => void) | null = null;

/** Where additions from the dialog are recorded for undo (the edit history of this window). */
export function setAdditionRecorder(record: ((loc: Location) => void) | null): void {
  recordAddition = record;
}

function changed(): void {
  store.touchProject();
  window.dispatchEvent(new CustomEvent(LOCATIONS_EVENT));
}

const project = (): Project | null => store.currentProject();

export function mapsOf(p: Project | null = project()): ProjectMap[] {
  return p && Array.isArray(p.maps) ? p.maps : [];
}

export function mapLabel(map: ProjectMap | null | undefined): string {
  return typeof map?.label === 'string' && map.label.trim() ? map.label : UNNAMED_MAP;
}

export function currentMapRecord(p: Project | null = project()): ProjectMap | null {
  const id = resolveCurrentMapId(p);
  return mapsOf(p).find((m) => m.id === id) ?? null;
}

export function findLocation(id: string): Location | undefined {
  return openList(store, 'locations').find((l) => l.id === id);
}

/** The extent a landmark is clamped to: that of its own map (the current one when it has none). */
function extentOf(loc: Location | null, p: Project | null = project()) {
  const map = (loc && mapsOf(p).find((m) => m.id === loc.mapId)) || currentMapRecord(p);
  return mapExtent(map);
}

// ---- landmarks -----------------------------------------------------------------------------

export interface LocationInput { name: string; description?: string; x: number; y: number }

/** Appends a placed landmark on the current map (position clamped and rounded), recorded for undo. */
export function addLocation(input: LocationInput): Location | null {
  const p = project();
  const mapId = resolveCurrentMapId(p);
  const name = input.name.trim();
  if (!p || !mapId || !name) return null;
  const at = roundPoint(clampPoint(input.x, input.y, extentOf(null, p)));
  const loc: Location = {
    id: newEntityId(), name, description: input.description ?? '', x: at.x, y: at.y, ...DEFAULT_STYLE, status: 'confirmed', mapId,
  };
  openList(store, 'locations').push(loc);
  recordAddition?.(loc);
  changed();
  return loc;
}

/** Adds a draft landmark (name only) on the current map, to be placed from the list. */
export function addDraftLocation(name: string, description = ''): Location | null {
  const p = project();
  if (!p) return null;
  const mapId = resolveCurrentMapId(p);
  const loc: Location = {
    id: newEntityId(), name: name.trim() || '新地标', description, x: 150, y: 150, fontSize: DEFAULT_STYLE.fontSize, status: 'draft',
    ...(mapId ? { mapId } : {}),
  };
  openList(store, 'locations').push(loc);
  changed();
  return loc;
}

/** New name, description and position from the dialog; a placed landmark stays "confirmed", a draft stays a draft. */
export function updateLocation(id: string, input: LocationInput): boolean {
  const loc = findLocation(id);
  const name = input.name.trim();
  if (!loc || !name) return false;
  const at = roundPoint(clampPoint(input.x, input.y, extentOf(loc)));
  loc.name = name;
  loc.description = input.description ?? '';
  loc.x = at.x;
  loc.y = at.y;
  if (!isDraft(loc)) loc.status = 'confirmed';
  changed();
  return true;
}

/** Moves a landmark, clamped to its map's extent (dragging keeps fractions). */
export function moveLocation(id: string, x: number, y: number): boolean {
  const loc = findLocation(id);
  if (!loc) return false;
  const at = clampPoint(x, y, extentOf(loc));
  loc.x = at.x;
  loc.y = at.y;
  changed();
  return true;
}

export function setLocationStyle(id: string, patch: Partial<LabelStyle>): boolean {
  const loc = findLocation(id);
  if (!loc) return false;
  Object.assign(loc, patch);
  changed();
  return true;
}

export function removeLocation(id: string): boolean {
  const list = openList(store, 'locations');
  const i = list.findIndex((l) => l.id === id);
  if (i < 0) return false;
  list.splice(i, 1);
  changed();
  return true;
}

/** Places a draft on the current map at a random point within ±100 of the centre (clamped). */
export function placeDraft(id: string, random: () => number = Math.random): boolean {
  const p = project();
  const loc = findLocation(id);
  const map = currentMapRecord(p);
  if (!loc || !map) return false;
  const at = clampPoint(Math.round(random() * 200 - 100), Math.round(random() * 200 - 100), mapExtent(map));
  loc.status = 'confirmed';
  loc.mapId = map.id;
  loc.x = at.x;
  loc.y = at.y;
  changed();
  return true;
}

const roundPoint = (p: { x: number; y: number }) => ({ x: Math.round(p.x), y: Math.round(p.y) });

// ---- maps ----------------------------------------------------------------------------------

/** Appends a blank map "新地图" (2048 × 1152, neutral view) and makes it current. */
export function addMap(): ProjectMap | null {
  const p = project();
  if (!p) return null;
  const map: ProjectMap = {
    id: newEntityId(), label: NEW_MAP_LABEL, url: '', width: DEFAULT_MAP_W, height: DEFAULT_MAP_H, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0,
  };
  if (!Array.isArray(p.maps)) p.maps = [];
  p.maps.push(map);
  selectMap(p, map.id);
  changed();
  return map;
}

export function renameMap(id: string, label: string): boolean {
  const map = mapsOf().find((m) => m.id === id);
  const text = Array.from(label.trim()).slice(0, MAP_LABEL_MAX).join('');
  if (!map || !text) return false;
  map.label = text;
  changed();
  return true;
}

/** Removes a map and its landmarks; the last map stays (its message is returned). */
export function removeMap(id: string): { ok: true } | { ok: false; message: string } {
  const p = project();
  const maps = mapsOf(p);
  if (!p || !maps.some((m) => m.id === id)) return { ok: false, message: '' };
  if (maps.length <= 1) return { ok: false, message: LAST_MAP_MESSAGE };
  p.maps = maps.filter((m) => m.id !== id);
  p.locations = openList(store, 'locations').filter((l) => l.mapId !== id);
  if (p.currentMapId === id) p.currentMapId = p.maps[0].id;
  changed();
  return { ok: true };
}

/** Makes a map current (saved as an edit, like every change of the map list). */
export function switchMap(id: string): boolean {
  const p = project();
  if (!selectMap(p, id)) return false;
  changed();
  return true;
}

/** A new base image for a map: its address and natural size; the image scale back to 1, the lock flag gone. */
export function setBaseImage(id: string, url: string, width: number, height: number): boolean {
  const map = mapsOf().find((m) => m.id === id);
  if (!map) return false;
  map.url = url;
  map.width = width;
  map.height = height;
  map.mapImageScale = 1;
  delete map.mapImageScaleLocked;
  changed();
  return true;
}

/** Removes a map's base image; its size stays as the blank map's extent. */
export function clearBaseImage(id: string): boolean {
  const map = mapsOf().find((m) => m.id === id);
  if (!map) return false;
  map.url = '';
  delete map.mapImageScale;
  delete map.mapImageScaleLocked;
  changed();
  return true;
}

/**
 * Stores a map's view. Panning and zooming are not edits of the book: the project is saved
 * without its modification stamp, and no change listener (sync, mirror) is woken.
 */
export function storeView(id: string, view: View): void {
  const map = mapsOf().find((m) => m.id === id);
  if (!map) return;
  if (map.viewScale === view.scale && map.viewOffsetX === view.offsetX && map.viewOffsetY === view.offsetY) return;
  map.viewScale = view.scale;
  map.viewOffsetX = view.offsetX;
  map.viewOffsetY = view.offsetY;
  store.saveProjects();
}

/** Sets the project's unit scale (keeping any other fields it had), or removes it with null. */
export function setCoordScale(scale: CoordScale | null): void {
  const p = project();
  if (!p) return;
  if (scale) p.mapCoordScale = { ...(p.mapCoordScale ?? {}), worldPerUnit: scale.worldPerUnit, unitLabel: scale.unitLabel, enabled: true };
  else delete p.mapCoordScale;
  changed();
}
