/**
 * Batch selection in the draft list: a right-button press on a row area (not on its grip or
 * buttons) starts a gesture; past 4 pixels it becomes a marquee that selects every row it
 * touches while it moves. The gesture ends on release, or where the pointer last was when the
 * window loses focus or the pointer leaves the page; then the batch menu opens, and the context
 * menu that follows is suppressed.
 */
export const MARQUEE_THRESHOLD = 4;

export interface SelectionHooks {
  rows(): HTMLElement[];
  changed(): void;
  menu(x: number, y: number): void;
}

interface Gesture { x0: number; y0: number; x: number; y: number; marquee: boolean }

const rectsTouch = (a: DOMRect, b: { left: number; top: number; right: number; bottom: number }) =>
  a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;

export class DraftSelection {
  private selected = new Set<string>();
  private gesture: Gesture | null = null;
  private suppressMenu = false;

  constructor(private readonly hooks: SelectionHooks) {}

  ids(): string[] {
    return [...this.selected];
  }

  /** A gesture is running or rows are selected: refreshes keep the rows as they are. */
  busy(): boolean {
    return this.gesture !== null || this.selected.size > 0;
  }

  clear(): void {
    this.selected.clear();
    this.hooks.changed();
  }

  /** Drops ids that are no longer drafts; true when the selection changed. */
  prune(existing: ReadonlySet<string>): boolean {
    const before = this.selected.size;
    for (const id of [...this.selected]) if (!existing.has(id)) this.selected.delete(id);
    return this.selected.size !== before;
  }

  marquee(): boolean {
    return this.gesture?.marquee === true;
  }

  marqueeStyle(): string {
    const g = this.gesture;
    if (!g) return '';
    const left = Math.min(g.x0, g.x);
    const top = Math.min(g.y0, g.y);
    return `left:${left}px;top:${top}px;width:${Math.abs(g.x - g.x0)}px;height:${Math.abs(g.y - g.y0)}px`;
  }

  attach(root: HTMLElement): void {
    root.addEventListener('pointerdown', (e) => {
      if (e.button !== 2) return;
      const t = e.target instanceof Element ? e.target : null;
      if (!t?.closest('.cd-list') || t.closest('.cd-grip, button, .cd-actions')) return;
      this.gesture = { x0: e.clientX, y0: e.clientY, x: e.clientX, y: e.clientY, marquee: false };
    });
    root.addEventListener('pointermove', (e) => this.move(e.clientX, e.clientY));
    root.addEventListener('pointerup', (e) => { if (e.button === 2) this.end(); });
    window.addEventListener('blur', () => this.end());
    document.documentElement.addEventListener('pointerleave', () => this.end());
    root.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      if (this.suppressMenu) {
        this.suppressMenu = false;
        return;
      }
      const onList = e.target instanceof Element && e.target.closest('.cd-list');
      if (onList && this.selected.size > 0) this.hooks.menu(e.clientX, e.clientY);
    });
  }

  private move(x: number, y: number): void {
    const g = this.gesture;
    if (!g) return;
    g.x = x;
    g.y = y;
    if (!g.marquee && Math.hypot(x - g.x0, y - g.y0) <= MARQUEE_THRESHOLD) return;
    g.marquee = true;
    const box = { left: Math.min(g.x0, x), top: Math.min(g.y0, y), right: Math.max(g.x0, x), bottom: Math.max(g.y0, y) };
    this.selected = new Set(this.hooks.rows().filter((r) => rectsTouch(r.getBoundingClientRect(), box)).map((r) => r.dataset.draftId ?? '').filter(Boolean));
    this.hooks.changed();
  }

  private end(): void {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.marquee || this.selected.size > 0) {
      this.suppressMenu = true;
      this.hooks.menu(g.x, g.y);
    } else {
      this.hooks.changed();
    }
  }
}
