/**
 * Dragging rows by their handle: the row under the pointer offers a drop before it (upper half) or
 * as its child (lower half) when the dragged record may go there; the bottom zone offers the top
 * level. What may be dropped where is fixed when the drag starts, so a move costs one hit test.
 */
import type { SettingEntry } from '../../../core/model';
import { SettingIndex, isDraft, type DropKind } from './tree';

export type DropTarget = { id: string; kind: DropKind } | { id: null; kind: 'top' };

interface Session {
  id: string;
  draft: boolean;
  banned: Set<string>;
  kinds: Map<string, boolean>;
  target: DropTarget | null;
  marked: Element | null;
  row: Element | null;
}

export class RowDrag {
  private session: Session | null = null;
  private readonly onMove = (e: PointerEvent) => this.move(e.clientX, e.clientY);
  private readonly onUp = () => this.finish(true);
  private readonly onCancel = () => this.finish(false);

  constructor(private readonly list: () => readonly SettingEntry[], private readonly drop: (id: string, target: DropTarget) => void) {}

  get active(): boolean {
    return this.session !== null;
  }

  /** The record being dragged, or null. */
  get draggingId(): string | null {
    return this.session?.id ?? null;
  }

  /** Puts the drop marker back on the (redrawn) element of the current target. */
  remark(): void {
    const s = this.session;
    if (!s) return;
    s.marked?.classList.remove('is-drop-before', 'is-drop-child', 'is-drop-top');
    s.marked = null;
    const t = s.target;
    if (!t) return;
    const el = t.id === null ? document.querySelector('.setting-dropzone') : document.querySelector(`.setting-row[data-id="${CSS.escape(t.id)}"]`);
    if (el) this.mark(el, t.kind === 'top' ? 'is-drop-top' : t.kind === 'before' ? 'is-drop-before' : 'is-drop-child');
  }

  start(e: PointerEvent, id: string): void {
    if (e.button !== 0) return;
    const index = new SettingIndex(this.list());
    const s = index.byId.get(id);
    if (!s) return;
    e.preventDefault();
    const banned = index.descendants(id);
    banned.add(id);
    const kinds = new Map(index.list.map((x) => [x.id, isDraft(x)]));
    const row = (e.target as Element).closest('.setting-row');
    row?.classList.add('is-dragging');
    this.session = { id, draft: isDraft(s), banned, kinds, target: null, marked: null, row };
    document.addEventListener('pointermove', this.onMove);
    document.addEventListener('pointerup', this.onUp);
    document.addEventListener('pointercancel', this.onCancel);
    document.body.classList.add('setting-dragging');
  }

  private mark(el: Element | null, cls: string | null): void {
    const s = this.session!;
    if (s.marked && s.marked !== el) s.marked.classList.remove('is-drop-before', 'is-drop-child', 'is-drop-top');
    s.marked = el;
    if (el && cls) {
      el.classList.remove('is-drop-before', 'is-drop-child', 'is-drop-top');
      el.classList.add(cls);
    }
  }

  private move(x: number, y: number): void {
    const s = this.session;
    if (!s) return;
    const hit = document.elementFromPoint(x, y);
    const zone = hit?.closest('.setting-dropzone');
    if (zone) {
      s.target = { id: null, kind: 'top' };
      this.mark(zone, 'is-drop-top');
      return;
    }
    const row = hit?.closest<HTMLElement>('.setting-row[data-id]');
    const id = row?.dataset.id;
    if (!row || !id || s.banned.has(id) || s.kinds.get(id) !== s.draft) {
      s.target = null;
      this.mark(null, null);
      return;
    }
    const r = row.getBoundingClientRect();
    const kind: DropKind = y < r.top + r.height / 2 ? 'before' : 'child';
    s.target = { id, kind };
    this.mark(row, kind === 'before' ? 'is-drop-before' : 'is-drop-child');
  }

  private finish(apply: boolean): void {
    const s = this.session;
    if (!s) return;
    this.session = null;
    document.removeEventListener('pointermove', this.onMove);
    document.removeEventListener('pointerup', this.onUp);
    document.removeEventListener('pointercancel', this.onCancel);
    document.body.classList.remove('setting-dragging');
    s.row?.classList.remove('is-dragging');
    s.marked?.classList.remove('is-drop-before', 'is-drop-child', 'is-drop-top');
    if (apply && s.target) this.drop(s.id, s.target);
  }

  cancel(): void {
    this.finish(false);
  }
}
