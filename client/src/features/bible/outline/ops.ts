// The board's operations on the open project: the one way the board, and every later feature
// (the assistant's write-back, extraction), changes columns and cards. Each change touches the
// project and raises the board's change event so an open board redraws.

import { isChapterEntry, type OutlineColumn, type OutlineItem, type Project } from '../../../core/model';
import { store } from '../../../core/store';
import * as board from './board';

export const OUTLINE_BOARD_EVENT = 'vellam:outline-board-changed';

function project(): Project | null {
  return store.currentProject();
}

function changed<T>(result: T, didChange: boolean): T {
  if (didChange) {
    store.touchProject();
    window.dispatchEvent(new CustomEvent(OUTLINE_BOARD_EVENT));
  }
  return result;
}

/** For operations whose result is whether they changed anything. */
function changedAny(didChange: boolean): boolean {
  return changed(didChange, didChange);
}

export type { DeleteColumnResult, DropTarget, NewCardFields } from './board';

export const outlineBoard = {
  /** The open project's columns, left to right. */
  columns(): readonly OutlineColumn[] {
    const p = project();
    return p ? board.columnsOf(p) : [];
  },
  /** The board as drawn: columns with their card trees. */
  view(): board.BoardColumnView[] {
    const p = project();
    return p ? board.buildBoard(p) : [];
  },
  /** Appends a column at the right; `id` for columns that other features name (e.g. "col_xq_summary_…"). */
  addColumn(title: string, id?: string): OutlineColumn | null {
    const p = project();
    if (!p) return null;
    const column = board.addColumn(p, title, id);
    return changed(column, column !== null);
  },
  renameColumn(columnId: string, title: string): boolean {
    const p = project();
    return !!p && changedAny(board.renameColumn(p, columnId, title));
  },
  moveColumn(columnId: string, targetId: string, after: boolean): boolean {
    const p = project();
    return !!p && changedAny(board.moveColumn(p, columnId, targetId, after));
  },
  /** Stores column widths (whole pixels, at least 200). */
  setColumnWidths(widths: ReadonlyMap<string, number>): void {
    const p = project();
    if (!p) return;
    board.setColumnWidths(p, widths);
    changed(undefined, true);
  },
  deleteColumn(columnId: string): board.DeleteColumnResult {
    const p = project();
    if (!p) return { ok: false, reason: 'missing' };
    const result = board.deleteColumn(p, columnId);
    return changed(result, result.ok);
  },
  /** Appends a top-level card to a column (title from the column when none is given). */
  addCard(columnId: string, fields?: board.NewCardFields): OutlineItem | null {
    const p = project();
    if (!p) return null;
    const card = board.createCard(p, columnId, fields);
    return changed(card, card !== null);
  },
  /** Appends a card as the last child of another card. */
  addChildCard(parentId: string, fields?: board.NewCardFields): OutlineItem | null {
    const p = project();
    if (!p) return null;
    const card = board.createChildCard(p, parentId, fields);
    return changed(card, card !== null);
  },
  updateCard(id: string, edit: { title?: string; summary?: string }): boolean {
    const p = project();
    return !!p && changedAny(board.updateCard(p, id, edit));
  },
  /**
   * Writes a board card's body text: summary, content, and a source when it has none (cards that
   * other features fill, e.g. the assistant's drafts). Chapters are refused: their body is the manuscript.
   */
  setCardText(id: string, text: { summary?: string; content?: string; source?: string }): boolean {
    const p = project();
    const card = p?.outlines.find((c) => c && c.id === id);
    if (!card || isChapterEntry(card)) return false;
    if (text.summary !== undefined) card.summary = text.summary;
    if (text.content !== undefined) card.content = text.content;
    if (text.source && !card.source) card.source = text.source;
    return changed(true, true);
  },
  /** Takes a card off the board; the record stays (a chapter stays in the manuscript). */
  removeCard(id: string): boolean {
    const p = project();
    return !!p && changedAny(board.removeCardFromBoard(p, id));
  },
  /** Moves a card with its subtree; false when refused (missing card, drop on itself or a descendant). */
  moveCard(id: string, target: board.DropTarget): boolean {
    const p = project();
    return !!p && changedAny(board.moveCard(p, id, target));
  },
};
