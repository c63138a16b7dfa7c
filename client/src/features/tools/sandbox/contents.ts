// What the overview cards show of the open project, read once when a card is built. Outline
// cards count only outline-board entries (manuscript chapters live in the same list); settings
// and landmarks waiting for review as drafts stay off the board.

import { isOutlineCardEntry, type Character, type Project } from '../../../core/model';

const isDraft = (r: { status?: string } | null | undefined): boolean => r?.status === 'draft';
const list = <T>(v: T[] | undefined | null): T[] => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export const OUTLINE_COLUMN_ITEMS = 6;
export const TOP_SETTINGS = 12;
export const LANDMARKS = 20;

export function outlineCards(project: Project) {
  return list(project.outlines).filter((e) => isOutlineCardEntry(e));
}

export interface OutlineColumnView {
  title: string;
  /** Titles of the column's first entries; empty when the column has none. */
  items: string[];
}

export function outlineColumns(project: Project): OutlineColumnView[] {
  const cards = outlineCards(project);
  return list(project.columns).map((col) => ({
    title: text(col.title) || '列',
    items: cards.filter((e) => e.columnId === col.id).slice(0, OUTLINE_COLUMN_ITEMS).map((e) => text(e.title) || '未命名'),
  }));
}

/** "{emoji} {title}" of the first top-level settings that are not drafts. */
export function topSettings(project: Project): string[] {
  return list(project.settings)
    .filter((s) => !s.parentId && !isDraft(s))
    .slice(0, TOP_SETTINGS)
    .map((s) => `${text(s.emoji) || '📄'} ${text(s.title) || '未命名'}`);
}

export interface LandmarkView {
  id: string;
  name: string;
}

/** The first confirmed landmarks of all maps. */
export function landmarks(project: Project): LandmarkView[] {
  return list(project.locations)
    .filter((l) => !isDraft(l))
    .slice(0, LANDMARKS)
    .map((l, i) => ({ id: text(l.id) || `loc_${i}`, name: text(l.name) }));
}

export interface CharacterView {
  id: string;
  name: string;
  /** Name, affiliation, description and abilities, lower-cased: what a landmark is searched in. */
  haystack: string;
}

export function characterViews(project: Project): CharacterView[] {
  return list(project.characters).map((c: Character, i) => ({
    id: text(c.id) || `char_${i}`,
    name: text(c.name),
    haystack: [c.name, c.affiliation, c.description, c.abilities].map(text).join(' ').toLowerCase(),
  }));
}

/** Whether a character is highlighted for the chosen landmark; a blank name highlights nobody. */
export function mentionsLandmark(character: CharacterView, landmarkName: string | null | undefined): boolean {
  const needle = text(landmarkName).trim().toLowerCase();
  return needle !== '' && character.haystack.includes(needle);
}

export interface ProjectStats {
  name: string;
  outlines: number;
  settings: number;
  locations: number;
  characters: number;
  relations: number;
}

export function projectStats(project: Project | null): ProjectStats {
  return {
    name: text(project?.name) || '未命名',
    outlines: project ? outlineCards(project).length : 0,
    settings: list(project?.settings).length,
    locations: list(project?.locations).length,
    characters: list(project?.characters).length,
    relations: list(project?.relations).length,
  };
}
