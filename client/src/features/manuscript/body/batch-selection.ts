/**
 * Batch selection of the chapter list: entered by a long press, rows toggled by click or swept
 * by a drag, left by Escape, 取消, a double-click on empty list space or an empty selection.
 * Pointer timing lives in the UI; the thresholds and the selection rules live here.
 */

/** A press that moves further than this is not a long press (pixels). */
export const LONG_PRESS_SLOP_PX = 10;
/** The progress bar appears after this delay … */
export const LONG_PRESS_DELAY_MS = 320;
/** … and fills over this time; batch mode starts when it is full. */
export const LONG_PRESS_FILL_MS = 480;
/** In batch mode a press that moves further than this selects the rows it passes over. */
export const DRAG_SELECT_THRESHOLD_PX = 4;
export const BATCH_DOUBLE_CLICK_TOOLTIP = '批量模式下不可双击编辑';

/** Fill of the long-press bar (0 to 1) after `elapsedMs`, or null while it is not shown yet. */
export function longPressProgress(elapsedMs: number): number | null {
  if (elapsedMs < LONG_PRESS_DELAY_MS) return null;
  return Math.min(1, (elapsedMs - LONG_PRESS_DELAY_MS) / LONG_PRESS_FILL_MS);
}

export function movedBeyond(dx: number, dy: number, limit: number): boolean {
  return Math.hypot(dx, dy) > limit;
}

export class BatchSelection {
  active = false;
  readonly selected = new Set<string>();

  get count(): number {
    return this.selected.size;
  }

  get toolbarText(): string {
    return `已选 ${this.selected.size} 章`;
  }

  /** Long press completed on `id`. */
  enter(id: string): void {
    this.active = true;
    this.selected.clear();
    this.selected.add(id);
  }

  /** Click in batch mode; an empty selection ends batch mode. */
  toggle(id: string): void {
    if (!this.active) return;
    if (this.selected.has(id)) this.selected.delete(id);
    else this.selected.add(id);
    if (this.selected.size === 0) this.exit();
  }

  /** Drag sweep: every row the pointer passed over becomes selected. */
  sweep(ids: Iterable<string>): void {
    if (!this.active) return;
    for (const id of ids) this.selected.add(id);
  }

  exit(): void {
    this.active = false;
    this.selected.clear();
  }

  /** Drops ids of chapters that no longer exist. */
  retain(existing: ReadonlySet<string>): void {
    for (const id of [...this.selected]) if (!existing.has(id)) this.selected.delete(id);
    if (this.active && this.selected.size === 0) this.exit();
  }

  /**
   * The chapters a row's context menu acts on: the whole selection (in `bookOrder`) when batch
   * mode is on and the row is selected, else that chapter alone.
   */
  menuTargets(rowId: string, bookOrder: readonly { id: string }[]): string[] {
    if (this.active && this.selected.has(rowId)) return bookOrder.filter((c) => this.selected.has(c.id)).map((c) => c.id);
    return [rowId];
  }
}
