/**
 * The world-setting tree over the project's `settings` list, as plain functions: the tree of
 * entries and the separate forest of drafts, sibling renumbering, moves, promotion of a draft
 * subtree, removal with descendants, the parent choices of the entry dialog and the load repair.
 * Every walk over parents keeps a visited set, so a stored parent cycle never hangs a walk, and a
 * record whose parent is gone or of the other kind still shows (as a root) instead of vanishing.
 */
import type { SettingEntry } from '../../../core/model';

export const DRAFT = 'draft';

export const isDraft = (s: SettingEntry): boolean => s.status === DRAFT;

/** The parent as a group key: null for none (drafts also count "" as none). */
export function parentOf(s: SettingEntry): string | null {
  const p = s.parentId;
  return typeof p === 'string' && p !== '' ? p : null;
}

const orderOf = (s: SettingEntry): number => (typeof s.order === 'number' && Number.isFinite(s.order) ? s.order : 0);
const byOrder = (a: SettingEntry, b: SettingEntry): number => orderOf(a) - orderOf(b);

/** Lookups over one state of the list: records by id, and the tree and draft children of each parent. */
export class SettingIndex {
  readonly byId = new Map<string, SettingEntry>();
  private readonly treeKids = new Map<string | null, SettingEntry[]>();
  private readonly draftKids = new Map<string | null, SettingEntry[]>();

  constructor(readonly list: readonly SettingEntry[]) {
    for (const s of list) this.byId.set(s.id, s);
    for (const s of list) {
      const groups = isDraft(s) ? this.draftKids : this.treeKids;
      const key = parentOf(s);
      const group = groups.get(key);
      if (group) group.push(s);
      else groups.set(key, [s]);
    }
    for (const g of this.treeKids.values()) g.sort(byOrder);
    for (const g of this.draftKids.values()) g.sort(byOrder);
  }

  /** Tree entries under a parent (null: the top level), by order. */
  treeChildren(parentId: string | null): readonly SettingEntry[] {
    return this.treeKids.get(parentId) ?? [];
  }

  /** Drafts under a parent (null: drafts without one), by order. */
  draftChildren(parentId: string | null): readonly SettingEntry[] {
    return this.draftKids.get(parentId) ?? [];
  }

  isTreeEntry(id: string | null): boolean {
    const s = id === null ? undefined : this.byId.get(id);
    return s !== undefined && !isDraft(s);
  }

  /**
   * The roots the tree shows: the top-level entries, then entries whose parent is missing or a
   * draft, then one member of every parent cycle that nothing else reaches.
   */
  treeRoots(): SettingEntry[] {
    const roots = [...this.treeChildren(null)];
    for (const s of this.list) {
      const p = parentOf(s);
      if (!isDraft(s) && p !== null && !this.isTreeEntry(p)) roots.push(s);
    }
    const seen = new Set<string>();
    this.walk(roots, (s) => this.treeChildren(s.id), (s) => { seen.add(s.id); });
    for (const s of this.list) {
      if (isDraft(s) || seen.has(s.id)) continue;
      roots.push(s);
      this.walk([s], (x) => this.treeChildren(x.id), (x) => { seen.add(x.id); });
    }
    return roots;
  }

  /** The roots the draft list shows: drafts without a parent, with a missing parent or a tree parent, then unreached cycle members. */
  draftRoots(): SettingEntry[] {
    const roots = this.list.filter((s) => {
      if (!isDraft(s)) return false;
      const p = parentOf(s);
      const parent = p === null ? undefined : this.byId.get(p);
      return parent === undefined || !isDraft(parent);
    }).sort(byOrder);
    const seen = new Set<string>();
    this.walk(roots, (s) => this.draftChildren(s.id), (s) => { seen.add(s.id); });
    for (const s of this.list) {
      if (!isDraft(s) || seen.has(s.id)) continue;
      roots.push(s);
      this.walk([s], (x) => this.draftChildren(x.id), (x) => { seen.add(x.id); });
    }
    return roots;
  }

  /** Depth-first pre-order over `roots`, each record visited once. */
  walk(roots: readonly SettingEntry[], kids: (s: SettingEntry) => readonly SettingEntry[], visit: (s: SettingEntry, level: number) => void | 'skip'): void {
    const seen = new Set<string>();
    const stack: { s: SettingEntry; level: number }[] = [];
    for (let i = roots.length - 1; i >= 0; i -= 1) stack.push({ s: roots[i], level: 0 });
    while (stack.length > 0) {
      const { s, level } = stack.pop()!;
      if (seen.has(s.id)) continue;
      seen.add(s.id);
      if (visit(s, level) === 'skip') continue;
      const k = kids(s);
      for (let i = k.length - 1; i >= 0; i -= 1) stack.push({ s: k[i], level: level + 1 });
    }
  }

  /** Ids of a record's descendants of its own kind (tree entries, or drafts), itself excluded. */
  descendants(id: string): Set<string> {
    const s = this.byId.get(id);
    const out = new Set<string>();
    if (!s) return out;
    const kids = isDraft(s) ? (x: SettingEntry) => this.draftChildren(x.id) : (x: SettingEntry) => this.treeChildren(x.id);
    this.walk([s], kids, (x) => { if (x.id !== id) out.add(x.id); });
    return out;
  }
}

/** 1 + the highest order in a group (1 for an empty group). */
function nextOrder(group: readonly SettingEntry[]): number {
  let max = 0;
  for (const s of group) max = Math.max(max, orderOf(s));
  return max + 1;
}

/** The next order among the tree entries under `parentId`. */
export const nextTreeOrder = (list: readonly SettingEntry[], parentId: string | null): number =>
  nextOrder(new SettingIndex(list).treeChildren(parentId));

/** The next order among the drafts under `parentId` (null: the root drafts). */
export const nextDraftOrder = (list: readonly SettingEntry[], parentId: string | null): number =>
  nextOrder(new SettingIndex(list).draftChildren(parentId));

/** Numbers a group 1, 2, 3, … in its current order: the tree entries (or drafts) under `parentId`. */
export function renumber(list: readonly SettingEntry[], parentId: string | null, drafts: boolean): void {
  const index = new SettingIndex(list);
  const group = drafts ? index.draftChildren(parentId) : index.treeChildren(parentId);
  group.forEach((s, i) => { s.order = i + 1; });
}

export type DropKind = 'before' | 'child';

/** Whether `dragId` may be dropped on `targetId`: both exist, are of one kind, and the target is not the dragged record or below it. */
export function canDrop(list: readonly SettingEntry[], dragId: string, targetId: string): boolean {
  const index = new SettingIndex(list);
  const d = index.byId.get(dragId);
  const t = index.byId.get(targetId);
  if (!d || !t || d === t || isDraft(d) !== isDraft(t)) return false;
  return !index.descendants(dragId).has(targetId);
}

/**
 * Moves a record by drag and drop: before `targetId` (taking its parent and order), as the last
 * child of `targetId`, or to the top level (`targetId` null). Returns false when nothing may move.
 */
export function moveEntry(list: SettingEntry[], dragId: string, targetId: string | null, kind: DropKind | 'top'): boolean {
  const d = list.find((s) => s.id === dragId);
  if (!d) return false;
  const drafts = isDraft(d);
  const oldParent = parentOf(d);
  if (kind === 'top' || targetId === null) {
    if (oldParent === null) return false;
    d.parentId = null;
    d.order = drafts ? nextDraftOrder(list, null) : nextTreeOrder(list, null);
  } else {
    if (!canDrop(list, dragId, targetId)) return false;
    const t = list.find((s) => s.id === targetId)!;
    if (kind === 'before') {
      const parent = parentOf(t);
      const at = orderOf(t);
      for (const s of list) {
        if (s !== d && isDraft(s) === drafts && parentOf(s) === parent && orderOf(s) >= at) s.order = orderOf(s) + 1;
      }
      d.parentId = t.parentId ?? null;
      d.order = at;
    } else {
      d.parentId = t.id;
      d.order = drafts ? nextDraftOrder(list.filter((s) => s !== d), t.id) : nextTreeOrder(list.filter((s) => s !== d), t.id);
    }
  }
  const newParent = parentOf(d);
  if (newParent !== oldParent && oldParent !== null) renumber(list, oldParent, drafts);
  renumber(list, newParent, drafts);
  return true;
}

/**
 * Moves a draft and its draft descendants into the tree: children before their parent, siblings
 * in order, each given the next order of its tree group. The top draft keeps its tree parent, or
 * goes to the top level when its parent no longer is a tree entry. False when `id` is no draft.
 */
export function promoteDraft(list: SettingEntry[], id: string): boolean {
  const index = new SettingIndex(list);
  const top = index.byId.get(id);
  if (!top || !isDraft(top)) return false;
  const post: SettingEntry[] = [];
  const seen = new Set<string>();
  const visit = (s: SettingEntry): void => {
    seen.add(s.id);
    for (const c of index.draftChildren(s.id)) if (!seen.has(c.id)) visit(c);
    post.push(s);
  };
  visit(top);
  if (!index.isTreeEntry(parentOf(top))) top.parentId = null;
  for (const s of post) {
    if (!isDraft(s)) continue;
    delete s.status;
    s.parentId = parentOf(s);
    s.order = 0;
    s.order = nextTreeOrder(list, s.parentId);
    renumber(list, s.parentId, false);
  }
  return true;
}

/**
 * Removes a record with its descendants of its own kind; returns the removed ids. Records of the
 * other kind that hung below a removed one move to the top: drafts become root drafts, tree
 * entries top-level entries after the others.
 */
export function removeEntry(list: SettingEntry[], id: string): string[] {
  const index = new SettingIndex(list);
  if (!index.byId.has(id)) return [];
  const gone = index.descendants(id);
  gone.add(id);
  const kept = list.filter((s) => !gone.has(s.id));
  let top = nextOrder(kept.filter((s) => !isDraft(s) && parentOf(s) === null));
  let rootDrafts = false;
  for (const s of kept) {
    const p = parentOf(s);
    if (p === null || !gone.has(p)) continue;
    s.parentId = null;
    if (isDraft(s)) rootDrafts = true;
    else s.order = top++;
  }
  list.splice(0, list.length, ...kept);
  if (rootDrafts) renumber(list, null, true);
  return [...gone];
}

/** The number of draft descendants of a draft. */
export const draftDescendantCount = (list: readonly SettingEntry[], id: string): number => new SettingIndex(list).descendants(id).size;

export interface TreeRow { entry: SettingEntry; level: number; children: number }

/** The rows a tree shows: pre-order from the roots, skipping below collapsed records. */
export function visibleRows(index: SettingIndex, drafts: boolean, collapsed: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const kids = drafts ? (s: SettingEntry) => index.draftChildren(s.id) : (s: SettingEntry) => index.treeChildren(s.id);
  index.walk(drafts ? index.draftRoots() : index.treeRoots(), kids, (entry, level) => {
    const children = kids(entry).length;
    rows.push({ entry, level, children });
    return collapsed.has(entry.id) ? 'skip' : undefined;
  });
  return rows;
}

/** Ids of the tree entries that have tree children (what "折叠" collapses). */
export function collapsibleIds(index: SettingIndex): string[] {
  const out: string[] = [];
  for (const s of index.list) if (!isDraft(s) && index.treeChildren(s.id).length > 0) out.push(s.id);
  return out;
}

export interface ParentOption { value: string; label: string }

export const NO_PARENT_LABEL = '无（顶级设定）';

/**
 * The parent choices of the entry dialog: none, then the tree entries in tree order, indented one
 * ideographic space per level. The edited record and its tree descendants are left out, and so are
 * entries below a collapsed one, except the record's current parent, which is always offered so
 * that saving never moves the record by itself.
 */
export function parentOptions(list: readonly SettingEntry[], editingId: string | null, collapsed: ReadonlySet<string>): ParentOption[] {
  const index = new SettingIndex(list);
  const editing = editingId === null ? undefined : index.byId.get(editingId);
  const current = editing ? parentOf(editing) : null;
  const options: ParentOption[] = [{ value: '', label: NO_PARENT_LABEL }];
  let currentShown = current === null;
  index.walk(index.treeRoots(), (s) => index.treeChildren(s.id), (s, level) => {
    if (s.id === editingId) return 'skip';
    const hidden = hiddenBelowCollapsed(index, s, collapsed);
    if (!hidden || s.id === current) {
      options.push({ value: s.id, label: `${'\u3000'.repeat(level)}└ ${emojiOf(s)} ${s.title}` });
      if (s.id === current) currentShown = true;
    }
    return undefined;
  });
  if (!currentShown && current !== null) {
    const parent = index.byId.get(current);
    if (parent) options.splice(1, 0, { value: parent.id, label: `└ ${emojiOf(parent)} ${parent.title}` });
  }
  return options;
}

function hiddenBelowCollapsed(index: SettingIndex, s: SettingEntry, collapsed: ReadonlySet<string>): boolean {
  const seen = new Set<string>([s.id]);
  for (let p = parentOf(s); p !== null && !seen.has(p); ) {
    seen.add(p);
    if (collapsed.has(p)) return true;
    const parent = index.byId.get(p);
    if (!parent || isDraft(parent)) return false;
    p = parentOf(parent);
  }
  return false;
}

export const DEFAULT_EMOJI = '📦';
export const BLANK_EMOJI = '📄';

/** The emoji a card is drawn with. */
export const emojiOf = (s: SettingEntry): string => (typeof s.emoji === 'string' && s.emoji !== '' ? s.emoji : BLANK_EMOJI);
