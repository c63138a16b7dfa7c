/**
 * The canvas view: screen = canvas × scale + offset (CSS pixels of the canvas element). Zoom steps
 * around a point, the pan that reveals a card beside the info panel, and the debounced writer
 * that stores the view without saving on every wheel step.
 */

export interface View { scale: number; offsetX: number; offsetY: number }
export interface Box { left: number; top: number; right: number; bottom: number }

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 4;
export const CARD_W = 148;
export const CARD_H = 52;
export const REVEAL_MARGIN = 18;
export const VIEW_SAVE_DELAY_MS = 600;

export function toCanvas(v: View, sx: number, sy: number): { x: number; y: number } {
  return { x: (sx - v.offsetX) / v.scale, y: (sy - v.offsetY) / v.scale };
}

export function toScreen(v: View, x: number, y: number): { x: number; y: number } {
  return { x: x * v.scale + v.offsetX, y: y * v.scale + v.offsetY };
}

/** A stored view made usable: a scale outside the zoom range or not a number falls back to 1. */
export function sanitiseView(scale: unknown, offsetX: unknown, offsetY: unknown): View {
  const num = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
  const s = num(scale, 1);
  return { scale: s >= ZOOM_MIN && s <= ZOOM_MAX ? s : 1, offsetX: num(offsetX, 0), offsetY: num(offsetY, 0) };
}

/** One wheel step: 0.9 for a step down, 1.1 up. */
export function wheelFactor(deltaY: number): number {
  return deltaY > 0 ? 0.9 : 1.1;
}

/** The view zoomed by `factor` keeping (sx, sy) fixed, or null when the step leaves [min, max]. */
export function zoomAt(v: View, factor: number, sx: number, sy: number, min = ZOOM_MIN, max = ZOOM_MAX): View | null {
  const scale = v.scale * factor;
  if (scale < min - 1e-9 || scale > max + 1e-9) return null;
  const c = toCanvas(v, sx, sy);
  return { scale, offsetX: sx - c.x * scale, offsetY: sy - c.y * scale };
}

/**
 * The smallest pan that shows a card (centre in canvas units) inside `area` (screen box) and right
 * of `panelRight`, with a margin; null when it is already fully visible there.
 */
export function revealCard(v: View, x: number, y: number, area: Box, panelRight: number, margin = REVEAL_MARGIN): View | null {
  const c = toScreen(v, x, y);
  const hw = (CARD_W / 2) * v.scale;
  const hh = (CARD_H / 2) * v.scale;
  const left = Math.max(area.left, panelRight) + margin;
  const right = area.right - margin;
  const top = area.top + margin;
  const bottom = area.bottom - margin;
  let dx = 0;
  let dy = 0;
  if (c.x - hw < left) dx = left - (c.x - hw);
  else if (c.x + hw > right) dx = Math.max(right - (c.x + hw), left - (c.x - hw));
  if (c.y - hh < top) dy = top - (c.y - hh);
  else if (c.y + hh > bottom) dy = Math.max(bottom - (c.y + hh), top - (c.y - hh));
  if (dx === 0 && dy === 0) return null;
  return { scale: v.scale, offsetX: v.offsetX + dx, offsetY: v.offsetY + dy };
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** Runs `save` once, `delayMs` after the last `schedule`; `flush` runs a pending save now. */
export class DebouncedSave {
  private handle: unknown = null;

  constructor(private readonly save: () => void, private readonly delayMs = VIEW_SAVE_DELAY_MS, private readonly timers: Timers = windowTimers) {}

  get pending(): boolean {
    return this.handle !== null;
  }

  schedule(): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = this.timers.set(() => {
      this.handle = null;
      this.save();
    }, this.delayMs);
  }

  flush(): void {
    if (this.handle === null) return;
    this.timers.clear(this.handle);
    this.handle = null;
    this.save();
  }

  cancel(): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = null;
  }
}
