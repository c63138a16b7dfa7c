// The project record and the story-bible records it holds.
// Only the fields the model and store rely on are named here; the modules that own a
// record add their own fields, which the index signatures carry through untouched.

/** An entry of `outlines`: a manuscript chapter, an outline-board card, or both (older projects). */
export interface OutlineItem {
  id: string;
  title?: string;
  summary?: string;
  content?: string;
  order?: number;
  parentId?: string | null;
  columnId?: string | null;
  /** true or absent: a chapter; false: an outline card only. */
  novelOnly?: boolean;
  /** "ai_extract" marks an entry made by chapter extraction, never a chapter. */
  source?: string;
  volumeId?: string | null;
  /** Place among its outline-board siblings when the entry is also a chapter (older projects), so
   * that reordering the board never changes the chapter's `order`. */
  boardOrder?: number;
  [field: string]: unknown;
}

export interface OutlineColumn {
  id: string;
  title: string;
  /** Width on the outline board in CSS pixels; absent or "" means the default width. */
  widthPx?: number | string;
  [field: string]: unknown;
}

export interface SettingEntry {
  id: string;
  title: string;
  content: string;
  /** null for a root entry. */
  parentId: string | null;
  /** 1-based among siblings. */
  order: number;
  emoji: string;
  /** "draft" while the entry waits for review outside the tree. */
  status?: string;
  /** "xiaoqi_summary" on drafts the assistant wrote. */
  source?: string;
  [field: string]: unknown;
}

export interface Volume {
  id: string;
  title: string;
  /** 1-based. */
  order: number;
  collapsed: boolean;
  [field: string]: unknown;
}

export interface ProjectMap {
  id: string;
  label: string;
  /** Image URL or data URL. */
  url: string;
  width: number;
  height: number;
  viewScale: number;
  viewOffsetX: number;
  viewOffsetY: number;
  mapImageScale?: number;
  mapImageScaleLocked?: boolean;
  [field: string]: unknown;
}

export interface Location {
  id: string;
  name?: string;
  description?: string;
  /** Map units from the centre of the map's extent, x to the right, y downwards. */
  x?: number;
  y?: number;
  /** The map this place stands on. */
  mapId?: string;
  /** "confirmed" (or absent) for a placed landmark, "draft" for one waiting to be placed. */
  status?: string;
  fontSize?: number;
  fontColor?: string;
  fontWeight?: string;
  fontStyle?: string;
  fontFamily?: string;
  fontUnderline?: boolean;
  [field: string]: unknown;
}

export interface SkillNode {
  id: string;
  [field: string]: unknown;
}

export interface SkillEdge {
  [field: string]: unknown;
}

/** The canvas part of a skill tree, shared by listed trees and the legacy single `skillTree`. */
export interface SkillTreeBody {
  schemaVersion: number;
  nodes: SkillNode[];
  edges: SkillEdge[];
  viewScale: number;
  viewOffsetX: number;
  viewOffsetY: number;
  layoutKind: string | null;
  [field: string]: unknown;
}

export interface SkillTree extends SkillTreeBody {
  id: string;
  label: string;
}

export interface ChangelogEntry {
  /** Empty when the entry is not tied to a chapter. */
  chapterId: string;
  chapterTitle: string;
  summary: string;
  description: string;
  [field: string]: unknown;
}

export interface Character {
  id: string;
  name?: string;
  /** 所属: sect, faction, identity. */
  affiliation?: string;
  /** 能力: techniques, skills. */
  abilities?: string;
  description?: string;
  /** Newest first. */
  changelog?: ChangelogEntry[];
  /** Centre of the card on the relation graph; drafts may lack them. */
  x?: number;
  y?: number;
  fontSize?: number;
  /** "draft" while the character waits off the graph. */
  status?: string;
  /** Drafts only: the graph character this draft is to be merged into. */
  mergeTargetId?: string;
  /** Who wrote it: "xiaoqi_summary" or "xiaoqi_body_extract". */
  source?: string;
  [field: string]: unknown;
}

/** An undirected, labelled link between two characters. */
export interface Relation {
  id?: string;
  sourceId: string;
  targetId: string;
  label: string;
  /** Where the label came from: typed by the writer, or inferred from a profile by binding. */
  labelOrigin?: 'writer' | 'profile';
  /** With `labelOrigin` "profile": the character whose profile gave the label. */
  labelProfileId?: string;
  [field: string]: unknown;
}

/** Placement of a cover image in its 220 × 260 reference frame. */
export interface CoverTransform {
  scale: number;
  dx: number;
  dy: number;
  refW: number;
  refH: number;
}

/** One novel with everything the writer made for it; stored, exported and synced as one JSON object. */
export interface Project {
  id: string;
  syncCode: string;
  name: string;
  /** Data URL, or the empty string for no cover. */
  coverImage: string;
  coverTransform: CoverTransform | null;
  /** ISO 8601 UTC with milliseconds. */
  createdAt: string;
  modifiedAt: string;
  outlines: OutlineItem[];
  columns: OutlineColumn[];
  settings: SettingEntry[];
  locations: Location[];
  mapCoordOriginCenter: boolean;
  maps: ProjectMap[];
  currentMapId: string;
  characters: Character[];
  relations: Relation[];
  skillTrees: SkillTree[];
  currentSkillTreeId: string;
  volumes: Volume[];
  /** The assistant's per-project state, created on first use. */
  xiaoqi?: Record<string, unknown>;
  mapCoordScale?: { enabled: boolean; worldPerUnit: number; unitLabel: string; [field: string]: unknown };
  /** Legacy single skill tree. */
  skillTree?: SkillTreeBody;
  [field: string]: unknown;
}

/** The list fields of a project, in the order the collection accessors name them. */
export type ProjectListField =
  | 'outlines' | 'columns' | 'settings' | 'locations' | 'maps'
  | 'characters' | 'relations' | 'skillTrees' | 'volumes';

export const PROJECT_LIST_FIELDS: readonly ProjectListField[] = [
  'outlines', 'columns', 'settings', 'locations', 'maps', 'characters', 'relations', 'skillTrees', 'volumes',
];
