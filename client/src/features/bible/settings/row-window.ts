// Long row lists draw only the rows near the visible part of their scrolling panel: every row has
// one height, so a list's rows [first, last) sit below a spacer of first × ROW_PX.

export const ROW_PX = 44;
const BUFFER_ROWS = 12;

export interface RowWindow { first: number; last: number }

/**
 * The rows of a list of `count` rows to draw, for a list starting `listTop` pixels into a panel
 * scrolled by `scrollTop` and showing `viewport` pixels.
 */
export function rowWindow(count: number, listTop: number, scrollTop: number, viewport: number, rowPx = ROW_PX, buffer = BUFFER_ROWS): RowWindow {
  const top = scrollTop - listTop;
  const first = Math.min(count, Math.max(0, Math.floor(top / rowPx) - buffer));
  const last = Math.min(count, Math.max(first, Math.ceil((top + viewport) / rowPx) + buffer));
  return { first, last };
}

export const sameWindow = (a: RowWindow, b: RowWindow): boolean => a.first === b.first && a.last === b.last;
