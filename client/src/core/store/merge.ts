// Merging one project when another window's write arrives while this window holds changes of its
// own. Windows never settle for a whole project by the newer stamp: a popout adding a card and
// the main window autosaving a chapter in the same second both keep their edit.
//
// The merge works field by field and, inside lists of records (objects with a string `id`),
// record by record:
// - with a base (the version both windows started from), a side that left a field or record as
//   the base had it takes the other side's; a record missing on one side and unchanged on the
//   other was deleted there; when both changed the same record, the later project stamp wins;
// - without a base (the other window wrote without having seen this window's last commit), lists
//   are united: records on one side only are kept (nothing is dropped on a guess), records on both
//   sides that differ take the later stamp's version, other fields likewise.
// `modifiedAt` becomes the later of the two. The result says whether it differs from what is
// stored (so this window writes it back) and whether it differs from what this window held.

import type { Project } from '../model';

type Rec = Record<string, unknown>;

export interface MergeResult {
  project: Project;
  /** The merge kept something of this window's that storage lacks: write it back. */
  writeBack: boolean;
  /** The merge took something of the other window's: this window's views need redrawing. */
  tookIncoming: boolean;
}

const text = (v: unknown): string => (v === undefined ? '\u0000undefined' : JSON.stringify(v));

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return text(a) === text(b);
}

function stampOf(p: Project): number {
  const t = Date.parse(String((p as unknown as Rec).modifiedAt ?? ''));
  return Number.isFinite(t) ? t : 0;
}

function isRecordList(v: unknown): v is Rec[] {
  return Array.isArray(v) && v.length > 0 && v.every((r) => r !== null && typeof r === 'object' && typeof (r as Rec).id === 'string');
}

function recordListOrEmpty(v: unknown): v is Rec[] {
  return Array.isArray(v) && (v.length === 0 || isRecordList(v));
}

function byId(list: readonly Rec[] | undefined): Map<string, Rec> {
  const m = new Map<string, Rec>();
  for (const r of list ?? []) if (!m.has(r.id as string)) m.set(r.id as string, r);
  return m;
}

/** Merges two lists of records. Order: the incoming list's, with this window's own additions
 * placed after the record they follow in this window's list. */
function mergeRecords(base: Rec[] | undefined, own: Rec[], incoming: Rec[], ownWins: boolean): Rec[] {
  const b = base ? byId(base) : null;
  const o = byId(own);
  const i = byId(incoming);
  const pick = (id: string): Rec | null => {
    const ov = o.get(id);
    const iv = i.get(id);
    const bv = b?.get(id);
    if (ov && iv) {
      if (same(ov, iv)) return iv;
      if (bv && same(ov, bv)) return iv;
      if (bv && same(iv, bv)) return ov;
      return ownWins ? ov : iv;
    }
    if (ov) return bv && same(ov, bv) ? null : ov; // unchanged here, deleted there
    if (iv) return bv && same(iv, bv) ? null : iv;
    return null;
  };
  const out: Rec[] = [];
  const placed = new Set<string>();
  for (const r of incoming) {
    const id = r.id as string;
    if (placed.has(id)) continue;
    placed.add(id);
    const v = pick(id);
    if (v) out.push(v);
  }
  // Records only this window has: insert each after its predecessor in this window's list.
  let after: string | null = null;
  for (const r of own) {
    const id = r.id as string;
    if (!placed.has(id)) {
      placed.add(id);
      const v = pick(id);
      if (v) {
        const at = after === null ? 0 : out.findIndex((x) => x.id === after) + 1;
        out.splice(at, 0, v);
        after = id;
      }
      continue;
    }
    if (out.some((x) => x.id === id)) after = id;
  }
  return out;
}

/**
 * Merges `own` (this window's copy) with `incoming` (as another window stored it). `base` is the
 * version both started from, or null when unknown. Where both changed the same thing, `ownWins`
 * decides (default: the later project stamp).
 */
export function mergeProject(base: Project | null, own: Project, incoming: Project, opts: { ownWins?: boolean } = {}): MergeResult {
  const ob = own as unknown as Rec;
  const ib = incoming as unknown as Rec;
  const bb = base as unknown as Rec | null;
  const ownWins = opts.ownWins ?? stampOf(own) > stampOf(incoming);
  const merged: Rec = {};
  const keys = [...Object.keys(ib), ...Object.keys(ob).filter((k) => !(k in ib))];
  for (const key of keys) {
    if (key === 'modifiedAt') continue;
    const ov = ob[key];
    const iv = ib[key];
    const bv = bb?.[key];
    if (!(key in ob)) { merged[key] = iv; continue; }
    if (!(key in ib)) { merged[key] = ov; continue; }
    if (same(ov, iv)) { merged[key] = iv; continue; }
    if (bb && key in bb && same(ov, bv)) { merged[key] = iv; continue; }
    if (bb && key in bb && same(iv, bv)) { merged[key] = ov; continue; }
    if (recordListOrEmpty(ov) && recordListOrEmpty(iv) && (isRecordList(ov) || isRecordList(iv))) {
      merged[key] = mergeRecords(bb && recordListOrEmpty(bv) ? bv : undefined, ov, iv, ownWins);
      continue;
    }
    merged[key] = ownWins ? ov : iv;
  }
  merged.modifiedAt = ownWins ? ob.modifiedAt : ib.modifiedAt;
  // Keep the incoming key order (the stored layout), `modifiedAt` where it was.
  const ordered: Rec = {};
  for (const key of keys) ordered[key] = merged[key];
  const project = ordered as unknown as Project;
  const writeBack = !same(project, incoming);
  const tookIncoming = !same(project, own);
  return {
    project: writeBack ? project : incoming,
    writeBack,
    tookIncoming,
  };
}
