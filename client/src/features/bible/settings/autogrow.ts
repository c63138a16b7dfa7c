// The editor panel's description area grows with its text between a minimum and a maximum.

export const LINE_PX = 22;
export const PADDING_PX = 16;
export const BORDERS_PX = 2;
export const MIN_PX = 140;
export const MAX_PX = 448;

export interface GrowStyle {
  /** Style values in pixels, NaN (or 0 for the minimum) when the style gives none. */
  minHeight: number; maxHeight: number; lineHeight: number; padding: number; borders: number;
}

const given = (v: number) => Number.isFinite(v) && v > 0;

/** The height for a content height, and whether a scroll bar is needed. */
export function growHeight(content: number, style: GrowStyle): { height: number; scroll: boolean } {
  const line = given(style.lineHeight) ? style.lineHeight : LINE_PX;
  const padding = given(style.padding) ? style.padding : PADDING_PX;
  const borders = given(style.borders) ? style.borders : BORDERS_PX;
  const min = Math.max(given(style.minHeight) ? style.minHeight : MIN_PX, 2 * line + padding + borders);
  const max = Math.max(min, given(style.maxHeight) ? style.maxHeight : MAX_PX);
  return { height: Math.min(Math.max(content, min), max), scroll: content > max + 1 };
}

/** Fits a text area to its text. */
export function fitTextArea(ta: HTMLTextAreaElement): void {
  const cs = getComputedStyle(ta);
  const px = (v: string) => parseFloat(v);
  const borders = px(cs.borderTopWidth) + px(cs.borderBottomWidth);
  ta.style.height = 'auto';
  const { height, scroll } = growHeight(ta.scrollHeight + (Number.isFinite(borders) ? borders : BORDERS_PX), {
    minHeight: px(cs.minHeight), maxHeight: px(cs.maxHeight), lineHeight: px(cs.lineHeight),
    padding: px(cs.paddingTop) + px(cs.paddingBottom), borders,
  });
  ta.style.height = `${height}px`;
  ta.style.overflowY = scroll ? 'auto' : 'hidden';
}
