// How a project lives in the database as records, and which of them an edit rewrites.
//
//   vellam_library_v3          LibraryIndex: the project ids in list order, each with the version of
//                              its last commit, and what that commit changed (for other windows)
//   vellam_p3:<id>:h           { v }  the version of the project's last commit
//   vellam_p3:<id>:h.shape     ShapeRecord: the project's key order and its `outlines` as entry numbers
//   vellam_p3:<id>:h:<field>   the JSON text of one top-level field (all but a split `outlines`)
//   vellam_p3:<id>:e:<k>       PackRecord: the entries of `outlines` numbered 32k to 32k+31,
//                              each with its text apart
//
// Entries are packed because IndexedDB pays per record when reading (in Chromium about 0.2 ms: a
// project of 3,000 chapters took half a second as one record per chapter, 70 ms as packs), while
// rewriting a pack of 32 chapters on an autosave costs little more than rewriting one.
//
// Reassembled, the records give back exactly the JSON text of the project they came from (keys
// in the same order), so the stored list keeps its meaning and the exported shape never changes.
// `StoredProject` remembers what is in the database for one project; `planProject` compares a
// project in memory with it — only the fields and entries marked dirty, or all of them — and
// gives the records to put and remove.

import type { Project } from '../model';

export const LIBRARY_KEY = 'vellam_library_v3';
export const LIBRARY_FORMAT = 3;
const RECORD_PREFIX = 'vellam_p3:';

export const projectPrefix = (id: string): string => `${RECORD_PREFIX}${encodeURIComponent(id)}:`;
export const versionKey = (id: string): string => `${projectPrefix(id)}h`;
export const shapeKey = (id: string): string => `${projectPrefix(id)}h.shape`;
export const fieldKey = (id: string, field: string): string => `${projectPrefix(id)}h:${field}`;
export const entryPrefix = (id: string): string => `${projectPrefix(id)}e:`;
export const PACK_SIZE = 32;
export const packOf = (n: number): number => Math.floor(n / PACK_SIZE);
export const packKey = (id: string, pack: number): string => `${entryPrefix(id)}${pack}`;

/** What one commit changed in a project, relative to version `from` (null: the project is new). */
export interface ProjectChange {
  from: string | null;
  shape: boolean;
  fields: string[];
  entries: number[];
}

export interface LibraryIndex {
  format: typeof LIBRARY_FORMAT;
  projects: Array<{ id: string; v: string }>;
  changes: Record<string, ProjectChange>;
}

export interface ShapeRecord {
  keys: string[];
  /** Entry numbers of `outlines` in order; null when `outlines` is kept as a plain field. */
  entries: number[] | null;
}

/** `n`: the entry's number; `m`: its JSON with a string `content` replaced by 0; `c`: that content. */
export interface EntryRecord {
  n: number;
  m: string;
  c?: string;
}

export interface PackRecord {
  entries: EntryRecord[];
}

export interface DirtyMarks {
  /** Compare every field and entry. */
  all: boolean;
  fields: Set<string>;
  entries: Set<object>;
}

export const noMarks = (): DirtyMarks => ({ all: false, fields: new Set(), entries: new Set() });
export const allMarks = (): DirtyMarks => ({ all: true, fields: new Set(), entries: new Set() });

type Rec = Record<string, unknown>;
type EntrySnap = { meta: string; content: string | undefined };

export const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

export function isLibraryIndex(value: unknown): value is LibraryIndex {
  return isRecord(value) && value.format === LIBRARY_FORMAT && Array.isArray(value.projects)
    && value.projects.every((p) => isRecord(p) && typeof p.id === 'string' && typeof p.v === 'string')
    && isRecord(value.changes);
}

function entrySnap(entry: Rec): EntrySnap {
  const content = entry.content;
  if (typeof content !== 'string') return { meta: JSON.stringify(entry), content: undefined };
  const meta = JSON.stringify(entry, function (this: unknown, key: string, value: unknown) {
    return this === entry && key === 'content' ? 0 : value;
  });
  return { meta, content };
}

const entryRecord = (n: number, snap: EntrySnap): EntryRecord =>
  (snap.content === undefined ? { n, m: snap.meta } : { n, m: snap.meta, c: snap.content });

/** Reads a stored entry back into the entry it was made from; null when it is damaged. */
export function readEntry(snap: EntrySnap | undefined): { entry: Rec; snap: EntrySnap } | null {
  if (!snap || typeof snap.meta !== 'string') return null;
  let entry: unknown;
  try {
    entry = JSON.parse(snap.meta);
  } catch {
    return null;
  }
  if (!isRecord(entry)) return null;
  if (snap.content !== undefined) entry.content = snap.content;
  return { entry, snap };
}

/** The entries held by pack records (by number); damaged entries are left out. */
export function entriesOfPacks(records: Iterable<unknown>, wanted?: ReadonlySet<number>): Map<number, EntrySnap> {
  const found = new Map<number, EntrySnap>();
  for (const record of records) {
    if (!isRecord(record) || !Array.isArray(record.entries)) continue;
    for (const e of record.entries as unknown[]) {
      if (!isRecord(e) || !Number.isInteger(e.n) || typeof e.m !== 'string') continue;
      if (wanted && !wanted.has(e.n as number)) continue;
      found.set(e.n as number, { meta: e.m, content: typeof e.c === 'string' ? e.c : undefined });
    }
  }
  return found;
}

const sameNumbers = (a: readonly number[] | null, b: readonly number[] | null): boolean =>
  a === b || (a !== null && b !== null && a.length === b.length && a.every((n, i) => n === b[i]));

/** What the database holds for one project, as this window last wrote or read it. */
export class StoredProject {
  /** Version of the last commit read or written; null for a project not yet stored. */
  v: string | null = null;
  keys: string[] = [];
  fields = new Map<string, string>();
  order: number[] | null = null;
  entries = new Map<number, EntrySnap>();
  byEntry = new WeakMap<object, number>();
  nextN = 0;

  /** Takes over a head read from the database (version, shape and fields). */
  takeHead(v: string, shape: ShapeRecord, fields: Map<string, string>): void {
    this.v = v;
    this.keys = shape.keys;
    this.order = shape.entries;
    this.fields = fields;
    this.entries = new Map();
    this.byEntry = new WeakMap();
    this.nextN = shape.entries ? shape.entries.reduce((max, n) => Math.max(max, n + 1), 0) : 0;
  }

  /** Records that `entry` is stored under number `n` as `snap`. */
  knowEntry(n: number, entry: object, snap: EntrySnap): void {
    this.entries.set(n, snap);
    this.byEntry.set(entry, n);
  }
}

export interface ProjectPlan {
  put: Array<[string, unknown]>;
  remove: string[];
  change: ProjectChange;
  /** Makes the stored state what the plan writes (call once the write is durable). */
  apply(version: string): void;
}

/**
 * Compares a project with what is stored and gives the records that differ, or null when nothing
 * does. `outlinesLoaded` false: the entries were never read into memory and stay as stored.
 * Throws what JSON.stringify throws.
 */
export function planProject(project: Project, stored: StoredProject, marks: DirtyMarks, outlinesLoaded: boolean): ProjectPlan | null {
  const id = project.id;
  const rec = project as Rec;
  const outlines = outlinesLoaded ? rec.outlines : undefined;
  const split = !outlinesLoaded || (Array.isArray(outlines) && outlines.every(isRecord));
  const all = marks.all || stored.v === null;
  const put: Array<[string, unknown]> = [];
  const remove: string[] = [];
  const change: ProjectChange = { from: stored.v, shape: false, fields: [], entries: [] };

  const fieldTexts = new Map<string, string | undefined>();
  const compareField = (field: string): void => {
    if (split && field === 'outlines') return;
    const text = Object.prototype.hasOwnProperty.call(rec, field) ? JSON.stringify(rec[field]) : undefined;
    if (text === stored.fields.get(field)) return;
    fieldTexts.set(field, text);
    change.fields.push(field);
    if (text === undefined) remove.push(fieldKey(id, field));
    else put.push([fieldKey(id, field), text]);
  };
  const keys = Object.keys(rec);
  if (all) {
    for (const field of keys) compareField(field);
    for (const field of stored.fields.keys()) if (!keys.includes(field) || (split && field === 'outlines')) compareField(field);
  } else {
    for (const field of marks.fields) compareField(field);
  }

  let order = stored.order;
  const snaps = new Map<number, EntrySnap>();
  const assigned: Array<[object, number]> = [];
  let nextN = stored.nextN;
  const packs = new Set<number>();
  const compareEntry = (n: number, entry: Rec): void => {
    const snap = entrySnap(entry);
    const before = stored.entries.get(n);
    if (before && before.meta === snap.meta && before.content === snap.content) return;
    snaps.set(n, snap);
    change.entries.push(n);
    packs.add(packOf(n));
  };
  if (outlinesLoaded && split) {
    const list = outlines as Rec[];
    const hinted = all || stored.order === null ? null : [...marks.entries];
    if (hinted && hinted.some((entry) => !stored.entries.has(stored.byEntry.get(entry) ?? -1))) {
      return planProject(project, stored, allMarks(), outlinesLoaded);
    }
    if (hinted) {
      for (const entry of hinted) compareEntry(stored.byEntry.get(entry)!, entry as Rec);
    } else {
      order = [];
      const seen = new Set<object>();
      for (const entry of list) {
        let n = seen.has(entry) ? undefined : stored.byEntry.get(entry);
        if (n === undefined || !stored.entries.has(n)) {
          n = nextN;
          nextN += 1;
          assigned.push([entry, n]);
        }
        seen.add(entry);
        order.push(n);
        compareEntry(n, entry);
      }
      const kept = new Set(order);
      for (const n of stored.order ?? []) if (!kept.has(n)) packs.add(packOf(n));
    }
  } else if (!split) {
    order = null;
    for (const n of stored.order ?? []) packs.add(packOf(n));
  }
  if (packs.size > 0) {
    const members = new Map<number, EntryRecord[]>([...packs].map((k) => [k, []]));
    for (const n of order ?? []) {
      const list = members.get(packOf(n));
      if (list) list.push(entryRecord(n, snaps.get(n) ?? stored.entries.get(n)!));
    }
    for (const [k, entries] of members) {
      if (entries.length === 0) remove.push(packKey(id, k));
      else put.push([packKey(id, k), { entries } satisfies PackRecord]);
    }
  }

  const fieldAfter = (field: string): string | undefined => (fieldTexts.has(field) ? fieldTexts.get(field) : stored.fields.get(field));
  const shapeKeys = keys.filter((k) => (split && k === 'outlines') || fieldAfter(k) !== undefined);
  change.shape = stored.v === null || !sameNumbers(order, stored.order)
    || shapeKeys.length !== stored.keys.length || shapeKeys.some((k, i) => k !== stored.keys[i]);
  if (change.shape) put.push([shapeKey(id), { keys: shapeKeys, entries: order } satisfies ShapeRecord]);
  if (put.length === 0 && remove.length === 0) return null;

  return {
    put,
    remove,
    change,
    apply(version: string): void {
      stored.v = version;
      for (const [field, text] of fieldTexts) {
        if (text === undefined) stored.fields.delete(field);
        else stored.fields.set(field, text);
      }
      if (order !== stored.order) {
        const kept = new Set(order ?? []);
        for (const n of stored.entries.keys()) if (!kept.has(n)) stored.entries.delete(n);
      }
      for (const [entry, n] of assigned) stored.byEntry.set(entry, n);
      for (const [n, snap] of snaps) stored.entries.set(n, snap);
      stored.order = order;
      stored.keys = shapeKeys;
      stored.nextN = nextN;
    },
  };
}

/** A head read from the database: version, shape and the field texts; null when any of it is damaged. */
export function readHead(records: ReadonlyArray<[string, unknown]>, id: string):
  { v: string; shape: ShapeRecord; fields: Map<string, string> } | null {
  const vKey = versionKey(id);
  const sKey = shapeKey(id);
  const fPrefix = fieldKey(id, '');
  let v: string | null = null;
  let shape: ShapeRecord | null = null;
  const fields = new Map<string, string>();
  for (const [key, value] of records) {
    if (key === vKey) v = isRecord(value) && typeof value.v === 'string' ? value.v : null;
    else if (key === sKey) shape = isShape(value) ? value : null;
    else if (key.startsWith(fPrefix) && typeof value === 'string') fields.set(key.slice(fPrefix.length), value);
  }
  if (v === null || shape === null) return null;
  const needed = shape.keys.filter((k) => !(k === 'outlines' && shape.entries !== null));
  if (needed.some((k) => !fields.has(k))) return null;
  return { v, shape, fields };
}

function isShape(value: unknown): value is ShapeRecord {
  return isRecord(value) && Array.isArray(value.keys) && value.keys.every((k) => typeof k === 'string')
    && (value.entries === null || (Array.isArray(value.entries) && value.entries.every((n) => Number.isInteger(n))));
}

/**
 * Builds the project of a head, in its stored key order. `outlines` of a split project is left to
 * the caller (`placeOutlines`), at its place in the order. Throws SyntaxError on a damaged field.
 */
export function projectFromHead(head: { shape: ShapeRecord; fields: Map<string, string> }, placeOutlines: (project: Rec) => void): Project {
  const project: Rec = {};
  for (const key of head.shape.keys) {
    if (key === 'outlines' && head.shape.entries !== null) placeOutlines(project);
    else project[key] = JSON.parse(head.fields.get(key)!);
  }
  return project as Project;
}

/** The entries of `order` from the pack records read for a project; null when one is missing or damaged. */
export function readEntries(records: ReadonlyArray<[string, unknown]>, id: string, order: readonly number[], stored: StoredProject): Rec[] | null {
  const prefix = entryPrefix(id);
  const byNumber = entriesOfPacks(records.filter(([key]) => key.startsWith(prefix)).map(([, value]) => value));
  const list: Rec[] = [];
  for (const n of order) {
    const read = readEntry(byNumber.get(n));
    if (!read) return null;
    stored.knowEntry(n, read.entry, read.snap);
    list.push(read.entry);
  }
  return list;
}
