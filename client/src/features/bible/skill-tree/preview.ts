/**
 * The info panel's preview canvas: the selected card's neighbourhood (see preview-content) with
 * the main canvas's routes. It fits itself whenever its content changes; the wheel zooms it,
 * dragging pans it and a double click fits it again.
 */
import type { EngineTree } from './engine';
import { isCard, isEndpoint, nodeName, nodeX, nodeY } from './model';
import type { PreviewContent } from './preview-content';
import { EMPTY_CARD_NAME, FONT_FAMILY, fitText, roundRect } from './draw';
import { readPalette, type Palette } from './palette';
import { CARD_H, CARD_W, toScreen, wheelFactor, zoomAt, type View } from './view';

export const PREVIEW_EMPTY = '选中后显示关系图';

interface Content { tree: EngineTree; routes: Map<number, number[]>; show: PreviewContent; selected: number }

export class PreviewCanvas {
  private content: Content | null = null;
  private view: View = { scale: 1, offsetX: 0, offsetY: 0 };
  private pan: { x: number; y: number; ox: number; oy: number; id: number } | null = null;
  private readonly resize = new ResizeObserver(() => this.draw());
  private readonly ac = new AbortController();

  constructor(readonly canvas: HTMLCanvasElement) {
    const opts = { signal: this.ac.signal };
    this.resize.observe(canvas);
    canvas.addEventListener('wheel', (e) => this.onWheel(e), { ...opts, passive: false });
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      this.pan = { x: e.clientX, y: e.clientY, ox: this.view.offsetX, oy: this.view.offsetY, id: e.pointerId };
      canvas.setPointerCapture(e.pointerId);
    }, opts);
    canvas.addEventListener('pointermove', (e) => {
      if (!this.pan || e.pointerId !== this.pan.id) return;
      this.view = { ...this.view, offsetX: this.pan.ox + e.clientX - this.pan.x, offsetY: this.pan.oy + e.clientY - this.pan.y };
      this.draw();
    }, opts);
    const end = () => { this.pan = null; };
    canvas.addEventListener('pointerup', end, opts);
    canvas.addEventListener('pointercancel', end, opts);
    canvas.addEventListener('dblclick', () => { this.fit(); this.draw(); }, opts);
  }

  dispose(): void {
    this.resize.disconnect();
    this.ac.abort();
  }

  /** New content: fitted again only when what is shown changed. */
  show(content: Content | null): void {
    const key = (c: Content | null) => (c ? `${c.selected}|${[...c.show.nodes].sort().join(',')}|${[...c.show.edges].sort().join(',')}` : '');
    const changed = key(content) !== key(this.content) || this.positionsChanged(content);
    this.content = content;
    if (changed) this.fit();
    this.draw();
  }

  private positionsChanged(next: Content | null): boolean {
    const prev = this.content;
    if (!prev || !next) return true;
    for (const i of next.show.nodes) {
      const a = prev.tree.nodes[i];
      const b = next.tree.nodes[i];
      if (!a || !b || a.x !== b.x || a.y !== b.y) return true;
    }
    return false;
  }

  private size(): { w: number; h: number } {
    return { w: this.canvas.clientWidth, h: this.canvas.clientHeight };
  }

  private fit(): void {
    const c = this.content;
    const { w, h } = this.size();
    if (!c || w <= 0 || h <= 0) return;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const grow = (x: number, y: number, hw: number, hh: number) => {
      x0 = Math.min(x0, x - hw); x1 = Math.max(x1, x + hw);
      y0 = Math.min(y0, y - hh); y1 = Math.max(y1, y + hh);
    };
    for (const i of c.show.nodes) {
      const n = c.tree.nodes[i];
      if (n) grow(nodeX(n), nodeY(n), isCard(n) ? CARD_W / 2 : 8, isCard(n) ? CARD_H / 2 : 8);
    }
    for (const e of c.show.edges) {
      const pts = c.routes.get(e) ?? [];
      for (let k = 0; k + 1 < pts.length; k += 2) grow(pts[k], pts[k + 1], 0, 0);
    }
    if (!Number.isFinite(x0)) return;
    const scale = Math.min(2, Math.max(0.35, Math.min((w - 24) / Math.max(1, x1 - x0), (h - 16) / Math.max(1, y1 - y0))));
    this.view = { scale, offsetX: w / 2 - ((x0 + x1) / 2) * scale, offsetY: h / 2 - ((y0 + y1) / 2) * scale };
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    const r = this.canvas.getBoundingClientRect();
    const next = zoomAt(this.view, wheelFactor(e.deltaY), e.clientX - r.left, e.clientY - r.top, 0.25, 3);
    if (!next) return;
    this.view = next;
    this.draw();
  }

  draw(): void {
    const { w, h } = this.size();
    const dpr = window.devicePixelRatio || 1;
    if (w <= 0 || h <= 0) return;
    if (this.canvas.width !== Math.round(w * dpr) || this.canvas.height !== Math.round(h * dpr)) {
      this.canvas.width = Math.round(w * dpr);
      this.canvas.height = Math.round(h * dpr);
    }
    const ctx = this.canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const palette = readPalette(this.canvas);
    ctx.fillStyle = palette.stage;
    ctx.fillRect(0, 0, w, h);
    const c = this.content;
    if (!c || c.show.nodes.size === 0) {
      ctx.fillStyle = palette['muted-text'];
      ctx.font = `13px ${FONT_FAMILY}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(PREVIEW_EMPTY, w / 2, h / 2);
      return;
    }
    this.drawLines(ctx, c, palette);
    for (const i of c.show.nodes) {
      const n = c.tree.nodes[i];
      if (!n || !isEndpoint(n)) continue;
      const p = toScreen(this.view, nodeX(n), nodeY(n));
      const focus = c.show.focusNodes.has(i);
      ctx.beginPath();
      ctx.arc(p.x, p.y, focus ? 7 : 5, 0, Math.PI * 2);
      ctx.fillStyle = focus ? palette['endpoint-selected'] : palette.endpoint;
      ctx.fill();
      ctx.beginPath();
      ctx.arc(p.x, p.y, 3, 0, Math.PI * 2);
      ctx.fillStyle = palette['endpoint-inner'];
      ctx.fill();
    }
    for (const i of c.show.nodes) {
      const n = c.tree.nodes[i];
      if (n && isCard(n)) this.drawCard(ctx, palette, i === c.selected, nodeX(n), nodeY(n), nodeName(n) || EMPTY_CARD_NAME);
    }
  }

  /** Lines of the routes, every shared segment once; the focus path on top. */
  private drawLines(ctx: CanvasRenderingContext2D, c: Content, palette: Palette): void {
    const seen = new Set<string>();
    const segs = (edges: Iterable<number>, skip: Set<number> | null) => {
      const out: number[][] = [];
      for (const e of edges) {
        if (skip?.has(e)) continue;
        const pts = c.routes.get(e) ?? [];
        for (let k = 2; k + 1 < pts.length; k += 2) {
          const a = `${pts[k - 2]},${pts[k - 1]}`;
          const b = `${pts[k]},${pts[k + 1]}`;
          const key = a < b ? `${a}|${b}` : `${b}|${a}`;
          if (seen.has(key)) continue;
          seen.add(key);
          out.push([pts[k - 2], pts[k - 1], pts[k], pts[k + 1]]);
        }
      }
      return out;
    };
    const focus = segs(c.show.focusEdges, null);
    const rest = segs(c.show.edges, c.show.focusEdges);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    for (const [list, colour, width] of [[rest, palette.line, 1.75], [focus, palette['line-hot'], 2.5]] as const) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.beginPath();
      for (const [x0, y0, x1, y1] of list) {
        const a = toScreen(this.view, x0, y0);
        const b = toScreen(this.view, x1, y1);
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
      }
      ctx.stroke();
    }
  }

  private drawCard(ctx: CanvasRenderingContext2D, palette: Palette, selected: boolean, x: number, y: number, name: string): void {
    const w = CARD_W * this.view.scale;
    const h = CARD_H * this.view.scale;
    const p = toScreen(this.view, x, y);
    roundRect(ctx, p.x - w / 2, p.y - h / 2, w, h, 10 * this.view.scale);
    ctx.fillStyle = selected ? palette['card-fill-strong'] : palette['card-fill'];
    ctx.fill();
    ctx.strokeStyle = selected ? palette['card-border-strong'] : palette['card-border'];
    ctx.lineWidth = selected ? 2 : 1;
    ctx.stroke();
    const weight = selected ? 'bold ' : '';
    let size = Math.floor(h * 0.8 * 2) / 2;
    ctx.font = `${weight}${size}px ${FONT_FAMILY}`;
    while (size > 9 && ctx.measureText(name).width > w * 0.8) {
      size -= 0.5;
      ctx.font = `${weight}${size}px ${FONT_FAMILY}`;
    }
    ctx.fillStyle = palette['card-text'];
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(fitText(ctx, name, w * 0.8), p.x, p.y);
  }
}
