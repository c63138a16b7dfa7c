/**
 * The operations on the open project's characters and relations: the one way every feature
 * changes them. Each change saves through the store (`touchProject`) and raises
 * `vellam:characters-drafts-changed`, on which open views redraw.
 */
import { newEntityId, type Character, type Project, type Relation } from '../../../core/model';
import { store } from '../../../core/store';
import { mergeChangelog, type IncomingEntry } from './growth';
import {
  bindAllRelations, bindRelationsFromDescription, charactersOf, isDraft, newCharacter, relationsOf, removeCharacter,
  type BindAllResult, type BindResult,
} from './records';

export const CHARACTERS_EVENT = 'vellam:characters-drafts-changed';

/** Saves the open project and tells open views. */
function changed(): void {
  store.touchProject();
  window.dispatchEvent(new CustomEvent(CHARACTERS_EVENT));
}

function project() {
  return store.currentProject();
}

export function listCharacters(): Character[] {
  const p = project();
  return p ? charactersOf(p) : [];
}

export function listRelations(): Relation[] {
  const p = project();
  return p ? relationsOf(p) : [];
}

export function findCharacter(id: string | null | undefined): Character | undefined {
  return id ? listCharacters().find((c) => c.id === id) : undefined;
}

/** Appends a graph card (or, with `status: "draft"`, a draft); null with no open project. */
export function addCharacter(fields: Partial<Character> = {}): Character | null {
  const p = project();
  if (!p) return null;
  const c = newCharacter(fields);
  charactersOf(p).push(c);
  changed();
  return c;
}

export type CharacterPatch = Partial<Pick<Character, 'name' | 'affiliation' | 'abilities' | 'description' | 'x' | 'y' | 'mergeTargetId'>>;

/** Writes the given fields; false for an unknown character. */
export function updateCharacter(id: string, patch: CharacterPatch): boolean {
  const c = findCharacter(id);
  if (!c) return false;
  Object.assign(c, patch);
  changed();
  return true;
}

/** Deletes a character with every relation that names it; false for an unknown id. */
export function deleteCharacter(id: string): boolean {
  const p = project();
  if (!p || !removeCharacter(p, id)) return false;
  changed();
  return true;
}

/** Makes a draft a graph card at a point near the top left of the graph. */
export function placeDraft(id: string, at?: { x: number; y: number }): Character | null {
  const c = findCharacter(id);
  if (!c || !isDraft(c)) return null;
  delete c.status;
  delete c.mergeTargetId;
  c.x = at?.x ?? 280 + Math.random() * 240;
  c.y = at?.y ?? 280 + Math.random() * 200;
  changed();
  return c;
}

/** Appends a relation between two existing characters; null when either is missing or they are the same. */
export function addRelation(sourceId: string, targetId: string, label: string): Relation | null {
  const p = project();
  if (!p || sourceId === targetId || !findCharacter(sourceId) || !findCharacter(targetId)) return null;
  const r: Relation = { id: newEntityId(), sourceId, targetId, label: label.trim() };
  if (r.label) r.labelOrigin = 'writer';
  relationsOf(p).push(r);
  changed();
  return r;
}

/** Replaces a relation's label with what the writer typed; false for an unknown relation. */
export function setRelationLabel(id: string, label: string): boolean {
  const r = listRelations().find((x) => x.id === id);
  if (!r) return false;
  r.label = label.trim();
  delete r.labelProfileId;
  if (r.label) r.labelOrigin = 'writer';
  else delete r.labelOrigin;
  changed();
  return true;
}

export function deleteRelation(id: string): boolean {
  const p = project();
  if (!p) return false;
  const list = relationsOf(p);
  const index = list.findIndex((r) => r.id === id);
  if (index < 0) return false;
  list.splice(index, 1);
  changed();
  return true;
}

/** Binds relations from one character's profile text; saves only when something changed. */
export function bindFromProfile(id: string, text: string): BindResult | null {
  const p = project();
  const c = findCharacter(id);
  if (!p || !c) return null;
  const r = bindRelationsFromDescription(p, c, text);
  if (r.added + r.updated > 0) changed();
  return r;
}

/** Binds relations from every graph character's saved profile. */
export function bindAllFromProfiles(): BindAllResult | null {
  const p = project();
  if (!p) return null;
  const r = bindAllRelations(p);
  if (r.added + r.updated > 0) changed();
  return r;
}

/** Merges growth entries into a character's changelog (one entry per chapter title). */
export function mergeGrowth(id: string, entries: readonly IncomingEntry[]): boolean {
  const c = findCharacter(id);
  if (!c || entries.length === 0) return false;
  mergeChangelog(c, entries);
  changed();
  return true;
}

/**
 * Several changes to the cast in one save: `edit` works on the open project's characters and
 * relations in place (writers of AI output that add, update and relate many cards at once). Saves
 * and raises the event once; null without an open project.
 */
export function changeCast<T>(edit: (project: Project) => T): T | null {
  const p = project();
  if (!p) return null;
  const result = edit(p);
  changed();
  return result;
}
