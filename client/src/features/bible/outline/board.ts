// The outline board's records and their rules: columns, the card trees drawn in them, and every
// change the board makes. Pure functions over a project; the store, the page and the events are
// the callers' business (ops.ts).
//
// Cards share `outlines` with the manuscript's chapters. The board only ever touches cards
// (`isOutlineCardEntry`); an entry that is both a card and a chapter (older projects) keeps its
// place among board siblings in `boardOrder`, so the board never changes a chapter's `order`,
// and it is taken off the board rather than deleted.

import {
  defaultColumns, isChapterEntry, isOutlineCardEntry, newEntityId, type OutlineColumn, type OutlineItem, type Project,
} from '../../../core/model';

export const DEFAULT_COLUMN_WIDTH = 320;
export const MIN_COLUMN_WIDTH = 200;
export const COLUMN_TITLE_MAX = 80;

// ---- columns ---------------------------------------------------------------------------------

/** The width a column is shown at: absent or "" gives 320; below 200 or not a number gives 200. */
export function shownColumnWidth(column: Pick<OutlineColumn, 'widthPx'>): number {
  const w = column.widthPx;
  if (w === undefined || w === null || w === '') return DEFAULT_COLUMN_WIDTH;
  if (typeof w !== 'number' || !Number.isFinite(w)) return MIN_COLUMN_WIDTH;
  return Math.max(MIN_COLUMN_WIDTH, w);
}

/** A width as stored after a resize: a whole number of at least 200. */
export function storedColumnWidth(px: number): number {
  return Number.isFinite(px) ? Math.max(MIN_COLUMN_WIDTH, Math.round(px)) : MIN_COLUMN_WIDTH;
}

/** Title of a new card in a column: "新" and the column title without its "列表"/"列"/"表" ending. */
export function newItemTitle(columnTitle: string): string {
  let t = String(columnTitle ?? '');
  for (const tail of ['列表', '列', '表']) if (t.endsWith(tail)) t = t.slice(0, -tail.length);
  t = t.trim();
  return t ? `新${t}` : '新内容';
}

export function columnsOf(project: Project): OutlineColumn[] {
  if (!Array.isArray(project.columns)) project.columns = [];
  return project.columns;
}

function outlinesOf(project: Project): OutlineItem[] {
  if (!Array.isArray(project.outlines)) project.outlines = [];
  return project.outlines;
}

export function addColumn(project: Project, title: string, id = `col_${newEntityId()}`): OutlineColumn | null {
  const t = String(title ?? '').trim();
  if (!t) return null;
  const columns = columnsOf(project);
  if (columns.some((c) => c.id === id)) return null;
  const column: OutlineColumn = { id, title: t };
  columns.push(column);
  return column;
}

export function renameColumn(project: Project, columnId: string, title: string): boolean {
  const t = String(title ?? '').trim().slice(0, COLUMN_TITLE_MAX);
  const column = columnsOf(project).find((c) => c.id === columnId);
  if (!t || !column || column.title === t) return false;
  column.title = t;
  return true;
}

/** Moves a column before or after another one; false when nothing moved. */
export function moveColumn(project: Project, columnId: string, targetId: string, after: boolean): boolean {
  const columns = columnsOf(project);
  if (columnId === targetId) return false;
  const from = columns.findIndex((c) => c.id === columnId);
  if (from < 0 || !columns.some((c) => c.id === targetId)) return false;
  const before = columns.map((c) => c.id).join('\n');
  const [moved] = columns.splice(from, 1);
  const at = columns.findIndex((c) => c.id === targetId);
  columns.splice(after ? at + 1 : at, 0, moved);
  return columns.map((c) => c.id).join('\n') !== before;
}

/** Stores widths (whole pixels, at least 200) and drops the legacy margin field of every column. */
export function setColumnWidths(project: Project, widths: ReadonlyMap<string, number>): void {
  for (const column of columnsOf(project)) {
    delete column.marginLeftPx;
    const w = widths.get(column.id);
    if (w !== undefined) column.widthPx = storedColumnWidth(w);
  }
}

export type DeleteColumnResult = { ok: true; removed: number; detached: number } | { ok: false; reason: 'last' | 'missing' };

/**
 * Deletes a column with exactly the cards shown in it: its top-level cards and their subtrees.
 * Chapters among them keep their record and only leave the board.
 */
export function deleteColumn(project: Project, columnId: string): DeleteColumnResult {
  const columns = columnsOf(project);
  const index = columns.findIndex((c) => c.id === columnId);
  if (index < 0) return { ok: false, reason: 'missing' };
  if (columns.length <= 1) return { ok: false, reason: 'last' };
  repairBoard(project);
  const shown = new Set<OutlineItem>();
  const index2 = indexCards(project);
  for (const card of index2.cards) {
    if (isTopLevel(card) && card.columnId === columnId) for (const c of subtree(index2, card)) shown.add(c);
  }
  let detached = 0;
  for (const card of shown) {
    if (!isChapterEntry(card)) continue;
    card.columnId = '';
    card.parentId = null;
    detached += 1;
  }
  const outlines = outlinesOf(project);
  project.outlines = outlines.filter((e) => !shown.has(e) || isChapterEntry(e));
  columns.splice(index, 1);
  return { ok: true, removed: shown.size - detached, detached };
}

// ---- cards -------------------------------------------------------------------------------------

const isTopLevel = (card: OutlineItem): boolean => card.parentId === null || card.parentId === undefined || card.parentId === '';

const numberOr0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** A card's place among its board siblings (a chapter's own `order` is its place in the book). */
export function boardOrder(card: OutlineItem): number {
  if (isChapterEntry(card) && card.boardOrder !== undefined) return numberOr0(card.boardOrder);
  return numberOr0(card.order);
}

function setBoardOrder(card: OutlineItem, n: number): void {
  if (isChapterEntry(card)) card.boardOrder = n;
  else card.order = n;
}

interface CardIndex {
  cards: OutlineItem[];
  byId: Map<string, OutlineItem>;
  children: Map<string, OutlineItem[]>;
}

function indexCards(project: Project): CardIndex {
  const cards = outlinesOf(project).filter((e) => e && typeof e === 'object' && isOutlineCardEntry(e));
  const byId = new Map<string, OutlineItem>();
  for (const c of cards) if (typeof c.id === 'string' && !byId.has(c.id)) byId.set(c.id, c);
  const children = new Map<string, OutlineItem[]>();
  for (const c of cards) {
    if (isTopLevel(c) || c.parentId === c.id || !byId.has(c.parentId as string)) continue;
    const list = children.get(c.parentId as string);
    if (list) list.push(c);
    else children.set(c.parentId as string, [c]);
  }
  return { cards, byId, children };
}

/** A card and all its descendants (cycle-safe). */
function subtree(index: CardIndex, root: OutlineItem): OutlineItem[] {
  const out: OutlineItem[] = [];
  const seen = new Set<OutlineItem>();
  const stack = [root];
  while (stack.length) {
    const c = stack.pop()!;
    if (seen.has(c)) continue;
    seen.add(c);
    out.push(c);
    for (const child of index.children.get(c.id) ?? []) stack.push(child);
  }
  return out;
}

const byBoardOrder = (a: OutlineItem, b: OutlineItem): number => boardOrder(a) - boardOrder(b);

/** One drawn row of a column: a card, its depth and its children (sorted). */
export interface CardNode {
  card: OutlineItem;
  depth: number;
  children: CardNode[];
}

export interface BoardColumnView {
  column: OutlineColumn;
  roots: CardNode[];
}

/**
 * The board as drawn: each column with its card trees. Never changes the project and never loses
 * a card: a top-level card of an unknown column, a card whose parent is missing and the cards of a
 * parent cycle are shown at the top level (of their column, else the first).
 */
export function buildBoard(project: Project): BoardColumnView[] {
  const columns = columnsOf(project);
  const index = indexCards(project);
  const known = new Set(columns.map((c) => c.id));
  const fallback = columns[0]?.id ?? '';
  const roots = new Map<string, OutlineItem[]>(columns.map((c) => [c.id, []]));
  const rootSet = new Set<OutlineItem>();
  const visited = new Set<OutlineItem>();
  const visit = (card: OutlineItem) => { for (const c of subtree(index, card)) visited.add(c); };
  const place = (card: OutlineItem) => {
    const col = known.has(card.columnId as string) ? (card.columnId as string) : fallback;
    roots.get(col)?.push(card);
    rootSet.add(card);
    visit(card);
  };
  for (const card of index.cards) {
    if (visited.has(card)) continue;
    const parentMissing = !isTopLevel(card) && (card.parentId === card.id || !index.byId.has(card.parentId as string));
    if (isTopLevel(card) && card.columnId === '') visit(card); // taken off the board, with its subtree
    else if (isTopLevel(card) || parentMissing) place(card);
  }
  for (const card of index.cards) if (!visited.has(card)) place(card); // members of a parent cycle
  const build = (card: OutlineItem, depth: number, seen: Set<OutlineItem>): CardNode => {
    seen.add(card);
    const kids = (index.children.get(card.id) ?? []).filter((c) => !seen.has(c) && !rootSet.has(c)).sort(byBoardOrder);
    return { card, depth, children: kids.map((k) => build(k, depth + 1, seen)) };
  };
  const seen = new Set<OutlineItem>();
  return columns.map((column) => ({
    column,
    roots: (roots.get(column.id) ?? []).sort(byBoardOrder).map((c) => build(c, 0, seen)),
  }));
}

/**
 * Puts the board records in order: breaks parent cycles, moves a card whose parent is missing (or
 * is not a card) to the top level, and a top-level card of a column that no longer exists to the
 * end of the first column; drops the columns' legacy margin. Chapters only (never `order` or text) may get `parentId`/`columnId`.
 * Returns whether anything changed.
 */
export function repairBoard(project: Project): boolean {
  let changed = false;
  const columns = columnsOf(project);
  if (columns.length === 0) {
    project.columns = defaultColumns();
    changed = true;
  }
  for (const column of project.columns) {
    if ('marginLeftPx' in column) {
      delete column.marginLeftPx;
      changed = true;
    }
  }
  const known = new Set(project.columns.map((c) => c.id));
  const first = project.columns[0].id;
  const index = indexCards(project);
  for (const card of index.cards) {
    if (isTopLevel(card)) {
      if (card.parentId !== null) {
        card.parentId = null;
        changed = true;
      }
      continue;
    }
    if (card.parentId === card.id || !index.byId.has(card.parentId as string)) {
      card.parentId = null;
      changed = true;
    }
  }
  // Parent cycles: walk up from each card; meeting a card of the current walk closes a cycle,
  // which is broken at the card where the walk entered it.
  const settled = new Set<OutlineItem>();
  for (const card of index.cards) {
    const path: OutlineItem[] = [];
    const onPath = new Set<OutlineItem>();
    let c: OutlineItem | undefined = card;
    while (c && !settled.has(c)) {
      if (onPath.has(c)) {
        c.parentId = null;
        changed = true;
        break;
      }
      onPath.add(c);
      path.push(c);
      c = isTopLevel(c) ? undefined : index.byId.get(c.parentId as string);
    }
    for (const p of path) settled.add(p);
  }
  let nextOrder = -Infinity;
  for (const card of index.cards) {
    if (!isTopLevel(card) || card.columnId === '' || known.has(card.columnId as string)) continue;
    if (nextOrder === -Infinity) nextOrder = maxTopLevelOrder(index, first) + 1;
    card.columnId = first;
    setBoardOrder(card, nextOrder++);
    changed = true;
  }
  return changed;
}

function maxTopLevelOrder(index: CardIndex, columnId: string, except?: OutlineItem): number {
  let max = 0;
  for (const c of index.cards) if (c !== except && isTopLevel(c) && c.columnId === columnId) max = Math.max(max, boardOrder(c));
  return max;
}

function maxChildOrder(index: CardIndex, parentId: string, except?: OutlineItem): number {
  let max = 0;
  for (const c of index.children.get(parentId) ?? []) if (c !== except) max = Math.max(max, boardOrder(c));
  return max;
}

/** The column a card is shown in: that of its top-level ancestor (cycle-safe). */
export function columnOfCard(project: Project, id: string): string | null {
  const index = indexCards(project);
  let c = index.byId.get(id);
  const seen = new Set<OutlineItem>();
  while (c && !isTopLevel(c) && !seen.has(c)) {
    seen.add(c);
    const parent = index.byId.get(c.parentId as string);
    if (!parent) break;
    c = parent;
  }
  return c ? String(c.columnId ?? '') : null;
}

/** The members of a sibling group: children of a parent, or the top-level cards of a column. */
function group(index: CardIndex, parentId: string | null, columnId: string): OutlineItem[] {
  return parentId !== null
    ? [...(index.children.get(parentId) ?? [])]
    : index.cards.filter((c) => isTopLevel(c) && c.columnId === columnId);
}

function renumber(members: OutlineItem[]): void {
  members.sort(byBoardOrder).forEach((c, i) => setBoardOrder(c, i + 1));
}

export interface NewCardFields {
  title?: string;
  summary?: string;
  [field: string]: unknown;
}

/** A new card record placed at `at`, appended to the project's outlines. */
function pushCard(project: Project, fields: NewCardFields, fallbackTitle: string, at: Pick<OutlineItem, 'order' | 'parentId' | 'columnId'>): OutlineItem {
  const title = typeof fields.title === 'string' && fields.title.trim() ? fields.title.trim() : fallbackTitle;
  const card: OutlineItem = {
    ...fields,
    id: newEntityId(),
    title,
    summary: typeof fields.summary === 'string' ? fields.summary : '',
    content: '',
    ...at,
    novelOnly: false,
    volumeId: null,
  };
  outlinesOf(project).push(card);
  return card;
}

/** Appends a top-level card to a column; null when the column does not exist. */
export function createCard(project: Project, columnId: string, fields: NewCardFields = {}): OutlineItem | null {
  const column = columnsOf(project).find((c) => c.id === columnId);
  if (!column) return null;
  const index = indexCards(project);
  return pushCard(project, fields, newItemTitle(column.title), { order: maxTopLevelOrder(index, columnId) + 1, parentId: null, columnId });
}

/** Appends a card as the last child of a card; null when the parent is no card. */
export function createChildCard(project: Project, parentId: string, fields: NewCardFields = {}): OutlineItem | null {
  const index = indexCards(project);
  const parent = index.byId.get(parentId);
  if (!parent) return null;
  return pushCard(project, fields, '新内容', {
    order: maxChildOrder(index, parentId) + 1, parentId, columnId: columnOfCard(project, parentId) ?? parent.columnId ?? '',
  });
}

/** Stores a card's edited title (trimmed; an empty one is ignored) and summary. */
export function updateCard(project: Project, id: string, edit: { title?: string; summary?: string }): boolean {
  const card = indexCards(project).byId.get(id);
  if (!card) return false;
  let changed = false;
  const title = edit.title === undefined ? '' : String(edit.title).trim();
  if (title && title !== card.title) {
    card.title = title;
    changed = true;
  }
  if (edit.summary !== undefined && String(edit.summary) !== (card.summary ?? '')) {
    card.summary = String(edit.summary);
    changed = true;
  }
  return changed;
}

/** Takes a card off the board (its record stays, its children go with it). */
export function removeCardFromBoard(project: Project, id: string): boolean {
  const card = indexCards(project).byId.get(id);
  if (!card) return false;
  card.columnId = '';
  card.parentId = null;
  return true;
}

export type DropTarget =
  | { kind: 'before'; targetId: string }
  | { kind: 'child'; targetId: string }
  | { kind: 'column'; columnId: string };

/** Whether `targetId` is `id` itself or one of its descendants (cycle-safe). */
export function isSelfOrDescendant(project: Project, id: string, targetId: string): boolean {
  const index = indexCards(project);
  let c = index.byId.get(targetId);
  const seen = new Set<OutlineItem>();
  while (c && !seen.has(c)) {
    if (c.id === id) return true;
    seen.add(c);
    c = isTopLevel(c) ? undefined : index.byId.get(c.parentId as string);
  }
  return false;
}

/**
 * Moves a card with its whole subtree: before a card, as a card's last child, or to the end of a
 * column. Siblings are renumbered; chapters' own `order` never changes. False when refused.
 */
export function moveCard(project: Project, id: string, target: DropTarget): boolean {
  repairBoard(project);
  let index = indexCards(project);
  const card = index.byId.get(id);
  if (!card) return false;
  let newParent: string | null;
  let newColumn: string;
  let newOrder: number;
  if (target.kind === 'column') {
    if (!columnsOf(project).some((c) => c.id === target.columnId)) return false;
    newParent = null;
    newColumn = target.columnId;
    newOrder = maxTopLevelOrder(index, newColumn, card) + 1;
  } else {
    const t = index.byId.get(target.targetId);
    if (!t || isSelfOrDescendant(project, id, t.id)) return false;
    const column = columnOfCard(project, t.id) ?? '';
    if (column === '') return false;
    newColumn = column;
    if (target.kind === 'child') {
      newParent = t.id;
      newOrder = maxChildOrder(index, t.id, card) + 1;
    } else {
      newParent = isTopLevel(t) ? null : (t.parentId as string);
      newOrder = boardOrder(t);
      for (const s of group(index, newParent, newColumn)) if (s !== card && boardOrder(s) >= newOrder) setBoardOrder(s, boardOrder(s) + 1);
    }
  }
  const oldParent = isTopLevel(card) ? null : (card.parentId as string);
  const oldColumn = columnOfCard(project, id) ?? '';
  card.parentId = newParent;
  setBoardOrder(card, newOrder);
  index = indexCards(project);
  for (const c of subtree(index, card)) c.columnId = newColumn;
  if ((oldParent !== newParent || oldColumn !== newColumn) && oldParent !== null) renumber(group(index, oldParent, oldColumn));
  renumber(group(index, newParent, newColumn));
  return true;
}
