// Where cards go on the board: the grid step, snapping of positions and sizes, the drop point of
// a card dragged in from the library, and the stacking order.

export const GRID_COLUMNS = 12;
export const MIN_W = 160;
export const MIN_H = 100;
/** How far up and left of the pointer a dropped card's corner lands. */
export const DROP_OFFSET = 20;

const finite = (v: number, fallback = 0): number => (Number.isFinite(v) ? v : fallback);

/** The snapping step of a board: a twelfth of its width; 0 when the board has no usable width
 * (not laid out yet, hidden), which turns snapping off instead of dividing by it. */
export function gridStep(boardWidth: number): number {
  const step = finite(boardWidth) / GRID_COLUMNS;
  return step > 0 ? step : 0;
}

const toStep = (v: number, step: number): number => Math.round(v / step) * step;

/** A card's corner: on the grid when snapping (with a usable step), never left of or above the board. */
export function placeAt(x: number, y: number, step: number, snap: boolean): { x: number; y: number } {
  let nx = finite(x);
  let ny = finite(y);
  if (snap && step > 0) {
    nx = toStep(nx, step);
    ny = toStep(ny, step);
  }
  return { x: Math.max(0, nx), y: Math.max(0, ny) };
}

/** A card's size: on the grid when snapping, never under the minimum. */
export function sizeTo(w: number, h: number, step: number, snap: boolean): { w: number; h: number } {
  let nw = finite(w, MIN_W);
  let nh = finite(h, MIN_H);
  if (snap && step > 0) {
    nw = toStep(nw, step);
    nh = toStep(nh, step);
  }
  return { w: Math.max(MIN_W, nw), h: Math.max(MIN_H, nh) };
}

/** The corner of a card dropped with the pointer at (x, y) on the board. */
export function dropPoint(x: number, y: number, step: number, snap: boolean): { x: number; y: number } {
  return placeAt(finite(x) - DROP_OFFSET, finite(y) - DROP_OFFSET, step, snap);
}

/** The highest z in use, at least 1. */
export function topZ(cards: ReadonlyArray<{ zIndex: number }>): number {
  return cards.reduce((top, c) => (Number.isFinite(c.zIndex) && c.zIndex > top ? c.zIndex : top), 1);
}
