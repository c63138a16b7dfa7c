// Repairs of stored projects, run at load in the order of `repairProject`: the project-wide ones
// here, then those each feature registers for its own records. Each repair changes the record in
// place and is safe to run again.

import {
  CUSTOM_MAP_LABEL, DEFAULT_MAP_LABEL, LATER_SETTING_ROOT_IDS, PRESET_MAP_HEIGHT, PRESET_MAP_URL, PRESET_MAP_WIDTH,
  defaultMap, defaultSettingRoots,
} from './defaults';
import { ensureSyncCode, newEntityId } from './ids';
import { isLocalImageAddress } from './image-addresses';
import { summariseChangelogText } from './text';
import type { ChangelogEntry, Character, Project, ProjectMap } from './types';

type Rec = Record<string, unknown>;

const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const nonEmptyString = (v: unknown): v is string => typeof v === 'string' && v !== '';
const positiveNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

const LEGACY_MAP_FIELDS = [
  'mapBaseUrl', 'mapWidth', 'mapHeight', 'mapImageData', 'mapImageScale', 'mapImageScaleLocked', 'customMaps',
] as const;

/** Older projects kept one map in top-level fields plus `customMaps`; turns them into `maps`. */
export function migrateLegacyMaps(project: Project): void {
  const legacy = project as Rec;
  let maps = Array.isArray(project.maps) ? project.maps.filter(isRecord) as ProjectMap[] : [];
  if (maps.length === 0) {
    const main = defaultMap(DEFAULT_MAP_LABEL);
    main.url = nonEmptyString(legacy.mapImageData) ? legacy.mapImageData
      : nonEmptyString(legacy.mapBaseUrl) ? legacy.mapBaseUrl : PRESET_MAP_URL;
    main.width = positiveNumber(legacy.mapWidth) ? legacy.mapWidth : PRESET_MAP_WIDTH;
    main.height = positiveNumber(legacy.mapHeight) ? legacy.mapHeight : PRESET_MAP_HEIGHT;
    if (typeof legacy.mapImageScale === 'number' && Number.isFinite(legacy.mapImageScale)) {
      main.mapImageScale = legacy.mapImageScale;
    }
    if (legacy.mapImageScaleLocked) main.mapImageScaleLocked = true;
    maps = [main];
    for (const custom of Array.isArray(legacy.customMaps) ? legacy.customMaps : []) {
      if (!isRecord(custom) || !nonEmptyString(custom.url)) continue;
      maps.push({
        id: nonEmptyString(custom.id) ? custom.id : newEntityId(),
        label: nonEmptyString(custom.label) ? custom.label : CUSTOM_MAP_LABEL,
        url: custom.url,
        width: positiveNumber(custom.width) ? custom.width : PRESET_MAP_WIDTH,
        height: positiveNumber(custom.height) ? custom.height : PRESET_MAP_HEIGHT,
        viewScale: 1,
        viewOffsetX: 0,
        viewOffsetY: 0,
      });
    }
    project.maps = maps;
    project.currentMapId = maps[0].id;
  } else if (!maps.some((m) => m.id === project.currentMapId)) {
    project.currentMapId = maps[0].id;
  }
  const firstId = maps[0].id;
  for (const location of Array.isArray(project.locations) ? project.locations : []) {
    if (isRecord(location) && !location.mapId) location.mapId = firstId;
  }
  for (const field of LEGACY_MAP_FIELDS) delete legacy[field];
}

const CHANGELOG_MARK = '📌 归纳更新于';
// A block starts after a blank line, or at the very start when the description began empty.
const CHANGELOG_BLOCK = /(?:^|\n\n)📌 归纳更新于\s*/;
const UNTITLED_HISTORY = '历史记录';

/** Moves the induction blocks that older versions appended to a character's description into `changelog`; true when anything changed. */
export function migrateCharacterChangelogs(project: Project): boolean {
  let changed = false;
  for (const character of Array.isArray(project.characters) ? project.characters : []) {
    if (isRecord(character) && migrateOneChangelog(character as Character)) changed = true;
  }
  return changed;
}

function migrateOneChangelog(character: Character): boolean {
  if (Array.isArray(character.changelog) && character.changelog.length > 0) return false;
  const description = character.description;
  if (typeof description !== 'string' || !description.includes(CHANGELOG_MARK)) {
    if (Array.isArray(character.changelog)) return false;
    character.changelog = [];
    return true;
  }
  const [head, ...blocks] = description.split(CHANGELOG_BLOCK);
  const entries: ChangelogEntry[] = [];
  for (let i = blocks.length - 1; i >= 0; i -= 1) {
    const block = blocks[i];
    if (!block.trim()) continue;
    const colon = block.indexOf('：');
    const chapterTitle = colon < 0 ? UNTITLED_HISTORY : block.slice(0, colon).trim() || UNTITLED_HISTORY;
    const body = colon < 0 ? block.trim() : block.slice(colon + 1).replace(/^[\r\n]+/, '').trim();
    entries.push({ chapterId: '', chapterTitle, summary: summariseChangelogText(body), description: body });
  }
  const newDescription = head.trim();
  const changed = newDescription !== description || !Array.isArray(character.changelog) || entries.length > 0;
  character.description = newDescription;
  character.changelog = entries;
  return changed;
}

/** Adds the setting roots that later versions introduced, matched by id only; true when any was added. */
export function ensureSettingRoots(project: Project): boolean {
  if (!Array.isArray(project.settings)) return false;
  const present = new Set(project.settings.map((entry) => (isRecord(entry) ? entry.id : undefined)));
  let added = false;
  for (const root of defaultSettingRoots()) {
    if (!LATER_SETTING_ROOT_IDS.includes(root.id) || present.has(root.id)) continue;
    project.settings.push(root);
    added = true;
  }
  return added;
}

/**
 * Clears the cover and map images whose address is neither a data address nor one of the app's
 * own files (a record from a file or another installation must not make the page fetch from
 * outside). Runs after `migrateLegacyMaps`, so the older map fields are covered too. Returns what
 * it cleared, in Chinese.
 */
export function dropOutsideImages(project: Project): string[] {
  const dropped: string[] = [];
  if (typeof project.coverImage === 'string' && !isLocalImageAddress(project.coverImage)) {
    project.coverImage = '';
    project.coverTransform = null;
    dropped.push('书封图片指向外部地址，已移除');
  }
  for (const map of Array.isArray(project.maps) ? project.maps : []) {
    if (!isRecord(map) || typeof map.url !== 'string' || isLocalImageAddress(map.url)) continue;
    map.url = '';
    delete map.mapImageScale;
    delete map.mapImageScaleLocked;
    dropped.push(`地图「${String(map.label ?? '')}」的底图指向外部地址，已移除`);
  }
  return dropped;
}

// ---- repairs that features bring along ----

/** A feature's repairs of the records it owns. */
export interface ProjectRepair {
  name: string;
  /** Runs at every load, after the repairs above; true when the list must be written back at once. */
  onLoad?(project: Project): boolean | void;
  /** The stricter check of a record that came from outside (an imported file); returns what it fixed, in Chinese. */
  onImport?(project: Project): string[];
}

const featureRepairs: ProjectRepair[] = [];

/** Adds a feature's repairs; they run in the order features registered them. */
export function registerProjectRepair(repair: ProjectRepair): () => void {
  featureRepairs.push(repair);
  return () => {
    const i = featureRepairs.indexOf(repair);
    if (i >= 0) featureRepairs.splice(i, 1);
  };
}

/** Runs every load-time repair in order; true when the list must be written back at once (an outside image was
 * dropped, a root or sync code was added). What it had to remove is added to `problems`. */
export function repairProject(project: Project, problems: string[] = []): boolean {
  migrateLegacyMaps(project);
  migrateCharacterChangelogs(project);
  const dropped = dropOutsideImages(project);
  problems.push(...dropped);
  let writeBack = dropped.length > 0;
  for (const repair of featureRepairs) {
    if (repair.onLoad?.(project)) writeBack = true;
  }
  const rootsAdded = ensureSettingRoots(project);
  const syncCodeAdded = ensureSyncCode(project);
  return writeBack || rootsAdded || syncCodeAdded;
}

/** The import checks of every feature; returns what they fixed. */
export function repairImported(project: Project): string[] {
  return featureRepairs.flatMap((repair) => repair.onImport?.(project) ?? []);
}

/** The repair run when a project is opened (older character descriptions); true when it changed something. */
export function repairOnOpen(project: Project): boolean {
  return migrateCharacterChangelogs(project);
}
