/**
 * Pure pieces of the canvas pointer handling: the drag threshold, the 400 ms holds and the link
 * ring that restarts whenever the link target changes.
 */

export const DRAG_THRESHOLD_PX = 4;
export const HOLD_MS = 400;

export interface Pt { x: number; y: number }

/** Whether the pointer went more than `threshold` screen pixels from where it was pressed. */
export function movedBeyond(start: Pt, now: Pt, threshold = DRAG_THRESHOLD_PX): boolean {
  return Math.hypot(now.x - start.x, now.y - start.y) > threshold;
}

/** Fill of a hold started at `since`, from 0 to 1. */
export function holdProgress(since: number, now: number, duration = HOLD_MS): number {
  if (!(now > since)) return 0;
  return Math.min(1, (now - since) / duration);
}

/** The ring shown while a dragged node sits on a link target. */
export class LinkRing {
  target = -1;
  private since = 0;

  /** Follows the current target: a new target restarts the fill, none stops it. */
  update(target: number, now: number): void {
    if (target === this.target) return;
    this.target = target;
    this.since = now;
  }

  progress(now: number): number {
    return this.target < 0 ? 0 : holdProgress(this.since, now);
  }

  full(now: number): boolean {
    return this.target >= 0 && this.progress(now) >= 1;
  }

  reset(): void {
    this.target = -1;
  }
}

/** A snapped-free canvas offset for the drag: screen movement divided by the zoom. */
export function canvasOffset(start: Pt, now: Pt, scale: number): Pt {
  return { x: (now.x - start.x) / scale, y: (now.y - start.y) / scale };
}
