/**
 * The canvas's pointer state machine. Left press: on a node, select and drag it (or the whole
 * selection it belongs to), with the link ring while a target is under it; on a line, a 400 ms
 * hold that then drags the line's group; on empty canvas, pan. Right press: marquee after 4
 * pixels, else the context menu. Wheel: zoom around the pointer. Double click on a card: rename.
 */
import type { SkillTreeController } from './controller';
import { isCard, nodeX, nodeY } from './model';
import { HOLD_MS, LinkRing, canvasOffset, holdProgress, movedBeyond, type Pt } from './pointer';
import { toCanvas, wheelFactor, zoomAt } from './view';
import type { Ring } from './draw';

type Gesture =
  | { kind: 'node'; start: Pt; nodes: number[]; node: number; dragging: boolean; pointer: number }
  | { kind: 'hold'; start: Pt; edge: number; at: Pt; since: number; timer: ReturnType<typeof setTimeout>; pointer: number }
  | { kind: 'group'; start: Pt; edge: number; moved: boolean; pointer: number }
  | { kind: 'pan'; start: Pt; origin: { x: number; y: number }; moved: boolean; pointer: number }
  | { kind: 'right'; start: Pt; now: Pt; marquee: boolean; pointer: number };

export interface MenuRequest { client: Pt; canvas: Pt }

export class PointerInput {
  private gesture: Gesture | null = null;
  private readonly ring = new LinkRing();
  private readonly ac = new AbortController();

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly ctl: SkillTreeController,
    private readonly redraw: () => void,
    private readonly openMenu: (at: MenuRequest) => void,
    private readonly beforePress: () => void,
  ) {
    const o = { signal: this.ac.signal };
    canvas.addEventListener('pointerdown', (e) => this.down(e), o);
    canvas.addEventListener('pointermove', (e) => this.move(e), o);
    canvas.addEventListener('pointerup', (e) => this.up(e), o);
    canvas.addEventListener('pointercancel', () => this.cancel(), o);
    canvas.addEventListener('lostpointercapture', () => this.cancel(), o);
    canvas.addEventListener('wheel', (e) => this.wheel(e), { ...o, passive: false });
    canvas.addEventListener('dblclick', (e) => this.dblclick(e), o);
    canvas.addEventListener('contextmenu', (e) => e.preventDefault(), o);
  }

  dispose(): void {
    this.cancel();
    this.ac.abort();
  }

  private local(e: MouseEvent): Pt {
    const r = this.canvas.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  private at(p: Pt): Pt {
    return toCanvas(this.ctl.view, p.x, p.y);
  }

  /** Rings and marquee to draw now; the canvas keeps redrawing while a ring fills. */
  overlays(now: number): { rings: Ring[]; marquee: { x0: number; y0: number; x1: number; y1: number } | null; animating: boolean } {
    const g = this.gesture;
    const rings: Ring[] = [];
    let animating = false;
    if (g?.kind === 'node' && g.dragging && this.ring.target >= 0) {
      const a = this.ctl.tree.nodes[g.node];
      const b = this.ctl.tree.nodes[this.ring.target];
      if (a && b) {
        const progress = this.ring.progress(now);
        rings.push({ x: (nodeX(a) + nodeX(b)) / 2, y: (nodeY(a) + nodeY(b)) / 2, progress });
        animating = progress < 1;
      }
    }
    if (g?.kind === 'hold') {
      const mid = this.lineMidpoint(g.edge);
      if (mid) rings.push({ ...mid, progress: holdProgress(g.since, now) });
      animating = true;
    }
    const marquee = g?.kind === 'right' && g.marquee ? { x0: g.start.x, y0: g.start.y, x1: g.now.x, y1: g.now.y } : null;
    return { rings, marquee, animating };
  }

  /** Lines drawn strong while held or dragged. */
  activeEdge(): number {
    const g = this.gesture;
    return g?.kind === 'hold' || g?.kind === 'group' ? g.edge : -1;
  }

  private lineMidpoint(edge: number): Pt | null {
    const e = this.ctl.tree.edges[edge];
    const ids = this.ctl.byId();
    const a = this.ctl.tree.nodes[ids.get(String(e?.from)) ?? -1];
    const b = this.ctl.tree.nodes[ids.get(String(e?.to)) ?? -1];
    return a && b ? { x: (nodeX(a) + nodeX(b)) / 2, y: (nodeY(a) + nodeY(b)) / 2 } : null;
  }

  private down(e: PointerEvent): void {
    if (this.gesture || !this.ctl.ready()) return;
    const s = this.ctl.engineSession();
    if (!s || (e.button !== 0 && e.button !== 2)) return;
    this.beforePress();
    const p = this.local(e);
    const c = this.at(p);
    const pointer = e.pointerId;
    this.canvas.setPointerCapture(pointer);
    this.ctl.pressing = true;
    if (e.button === 2) {
      this.gesture = { kind: 'right', start: p, now: p, marquee: false, pointer };
      return;
    }
    const node = s.hitNode(c.x, c.y);
    if (node >= 0) {
      const id = this.ctl.tree.nodes[node].id;
      const group = this.ctl.selection.has(id) && this.ctl.selection.size > 1 ? this.ctl.selectedIndices() : [node];
      if (group.length === 1) this.ctl.selectOnly(node);
      this.gesture = { kind: 'node', start: p, nodes: group, node, dragging: false, pointer };
      return;
    }
    const hit = s.hitLine(c.x, c.y, this.ctl.view.scale);
    if (hit) {
      const timer = setTimeout(() => this.holdComplete(), HOLD_MS);
      this.gesture = { kind: 'hold', start: p, edge: hit.edge, at: { x: hit.x, y: hit.y }, since: performance.now(), timer, pointer };
      this.redraw();
      return;
    }
    this.ctl.clearSelection();
    this.gesture = { kind: 'pan', start: p, origin: { x: this.ctl.view.offsetX, y: this.ctl.view.offsetY }, moved: false, pointer };
  }

  private holdComplete(): void {
    const g = this.gesture;
    if (g?.kind !== 'hold') return;
    const s = this.ctl.engineSession();
    const group = s?.lineGroup(g.edge) ?? [];
    if (!s || group.length === 0 || !this.ctl.beginDrag(group)) {
      this.gesture = null;
      this.redraw();
      return;
    }
    this.ctl.selectLine(g.edge, g.at.x, g.at.y);
    this.gesture = { kind: 'group', start: g.start, edge: g.edge, moved: false, pointer: g.pointer };
    this.redraw();
  }

  private move(e: PointerEvent): void {
    const g = this.gesture;
    if (!g || e.pointerId !== g.pointer) return;
    const p = this.local(e);
    switch (g.kind) {
      case 'node': {
        if (!g.dragging) {
          if (!movedBeyond(g.start, p)) return;
          g.dragging = this.ctl.beginDrag(g.nodes);
          if (!g.dragging) return;
        }
        const off = canvasOffset(g.start, p, this.ctl.view.scale);
        this.ctl.dragTo(off.x, off.y);
        if (g.nodes.length === 1) this.ring.update(this.ctl.linkTarget(), performance.now());
        this.redraw();
        return;
      }
      case 'hold':
        if (movedBeyond(g.start, p)) {
          clearTimeout(g.timer);
          this.gesture = null;
          this.finishPress();
        }
        return;
      case 'group': {
        if (!g.moved && !movedBeyond(g.start, p)) return;
        g.moved = true;
        const off = canvasOffset(g.start, p, this.ctl.view.scale);
        this.ctl.dragTo(off.x, off.y);
        return;
      }
      case 'pan':
        if (!g.moved && !movedBeyond(g.start, p)) return;
        g.moved = true;
        this.ctl.view = { ...this.ctl.view, offsetX: g.origin.x + p.x - g.start.x, offsetY: g.origin.y + p.y - g.start.y };
        this.redraw();
        return;
      case 'right':
        g.now = p;
        if (!g.marquee && movedBeyond(g.start, p)) g.marquee = true;
        if (g.marquee) this.redraw();
    }
  }

  private up(e: PointerEvent): void {
    const g = this.gesture;
    if (!g || e.pointerId !== g.pointer) return;
    this.gesture = null;
    const p = this.local(e);
    switch (g.kind) {
      case 'node':
        if (g.dragging) {
          const linked = g.nodes.length === 1 && this.ring.full(performance.now());
          this.ctl.pressing = false;
          this.ctl.endDrag(linked ? 'link' : g.nodes.length === 1 ? 'move' : 'group', linked ? this.ring.target : -1);
        } else {
          this.ctl.pressing = false;
          this.ctl.selectOnly(g.node);
        }
        this.ring.reset();
        break;
      case 'hold':
        clearTimeout(g.timer);
        this.ctl.selectLine(g.edge, g.at.x, g.at.y);
        break;
      case 'group':
        this.ctl.pressing = false;
        if (g.moved) this.ctl.endDrag('group');
        else this.ctl.cancelDrag();
        break;
      case 'pan':
        if (g.moved) this.ctl.setView(this.ctl.view, true);
        else this.ctl.clearSelection();
        break;
      case 'right':
        if (g.marquee) {
          const a = this.at(g.start);
          const b = this.at(p);
          this.ctl.selectIndices(this.ctl.engineSession()?.marquee(a.x, a.y, b.x, b.y) ?? []);
        } else {
          this.ctl.pressing = false;
          this.openMenu({ client: { x: e.clientX, y: e.clientY }, canvas: this.at(p) });
        }
        break;
    }
    this.finishPress();
  }

  private finishPress(): void {
    this.ctl.pressing = false;
    this.ctl.revealSelected();
    this.redraw();
  }

  /** Drops a press in progress (the pointer was lost, the module left). */
  cancel(): void {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.kind === 'hold') clearTimeout(g.timer);
    if ((g.kind === 'node' && g.dragging) || g.kind === 'group') this.ctl.cancelDrag();
    if (g.kind === 'pan' && g.moved) this.ctl.setView(this.ctl.view, true);
    this.ring.reset();
    this.ctl.pressing = false;
    this.redraw();
  }

  private wheel(e: WheelEvent): void {
    e.preventDefault();
    if (!this.ctl.ready() || e.deltaY === 0) return;
    const p = this.local(e);
    const next = zoomAt(this.ctl.view, wheelFactor(e.deltaY), p.x, p.y);
    if (next) this.ctl.setView(next);
  }

  private dblclick(e: MouseEvent): void {
    const s = this.ctl.engineSession();
    if (!s) return;
    const c = this.at(this.local(e));
    const i = s.hitNode(c.x, c.y);
    if (i >= 0 && isCard(this.ctl.tree.nodes[i])) void this.ctl.renameNode(i);
  }
}
