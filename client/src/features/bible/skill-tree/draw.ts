/**
 * Drawing of the main canvas, back to front: grid, routed lines, endpoints, cards, then the link
 * ring, the line-hold ring and the marquee. Everything is drawn in screen pixels (CSS pixels of the
 * canvas) over a device-pixel transform, so line widths and type sizes stay constant under zoom.
 */
import type { EngineTree } from './engine';
import { edgeEnds, indexById, isCard, isEndpoint, isPlaced, nodeName, nodeX, nodeY } from './model';
import type { Palette } from './palette';
import { CARD_H, CARD_W, toScreen, type View } from './view';

export const GRID = 40;
export const FONT_FAMILY = '"Noto Sans SC", "PingFang SC", "Microsoft YaHei", "Source Han Sans SC", sans-serif';
export const EMPTY_CARD_NAME = '空白';

export interface Ring { x: number; y: number; progress: number }
export interface Scene {
  tree: EngineTree;
  routes: Map<number, number[]>;
  view: View;
  width: number;
  height: number;
  selected: Set<number>;
  /** The two nodes of the selected line. */
  lineNodes: Set<number>;
  /** Lines drawn strong: the selected, held or dragged ones. */
  hotEdges: Set<number>;
  /** Rings in canvas units. */
  rings: Ring[];
  /** Marquee corners in screen pixels. */
  marquee: { x0: number; y0: number; x1: number; y1: number } | null;
  palette: Palette;
}

/** `text` cut with "…" so it fits `max` pixels in the context's current font. */
export function fitText(ctx: CanvasRenderingContext2D, text: string, max: number): string {
  if (ctx.measureText(text).width <= max) return text;
  const chars = Array.from(text);
  let lo = 0;
  let hi = chars.length;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (ctx.measureText(chars.slice(0, mid).join('') + '…').width <= max) lo = mid;
    else hi = mid - 1;
  }
  return lo === 0 ? '…' : chars.slice(0, lo).join('') + '…';
}

export function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

function drawGrid(ctx: CanvasRenderingContext2D, s: Scene): void {
  const step = GRID * s.view.scale;
  if (step < 5) return;
  ctx.strokeStyle = s.palette.grid;
  ctx.lineWidth = 0.5;
  ctx.beginPath();
  const x0 = ((s.view.offsetX % step) + step) % step;
  const y0 = ((s.view.offsetY % step) + step) % step;
  for (let x = x0; x <= s.width; x += step) {
    ctx.moveTo(x, 0);
    ctx.lineTo(x, s.height);
  }
  for (let y = y0; y <= s.height; y += step) {
    ctx.moveTo(0, y);
    ctx.lineTo(s.width, y);
  }
  ctx.stroke();
}

function drawLines(ctx: CanvasRenderingContext2D, s: Scene): void {
  const ids = indexById(s.tree);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  const strong: number[] = [];
  for (const [edge, pts] of s.routes) {
    if (s.hotEdges.has(edge)) {
      strong.push(edge);
      continue;
    }
    const e = s.tree.edges[edge];
    if (!e || pts.length < 4) continue;
    const { from, to } = edgeEnds(e);
    const viaEndpoint = isEndpoint(s.tree.nodes[ids.get(from) ?? -1]) || isEndpoint(s.tree.nodes[ids.get(to) ?? -1]);
    ctx.globalAlpha = viaEndpoint ? 0.55 : 0.85;
    strokeRoute(ctx, s.view, pts, s.palette.line, 2);
  }
  ctx.globalAlpha = 1;
  for (const edge of strong) strokeRoute(ctx, s.view, s.routes.get(edge)!, s.palette['line-hot'], 3.5);
}

function strokeRoute(ctx: CanvasRenderingContext2D, v: View, pts: number[], colour: string, width: number): void {
  if (pts.length < 4) return;
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.beginPath();
  for (let i = 0; i < pts.length; i += 2) {
    const p = toScreen(v, pts[i], pts[i + 1]);
    if (i === 0) ctx.moveTo(p.x, p.y);
    else ctx.lineTo(p.x, p.y);
  }
  ctx.stroke();
}

function drawEndpoints(ctx: CanvasRenderingContext2D, s: Scene): void {
  s.tree.nodes.forEach((n, i) => {
    if (!isPlaced(n) || !isEndpoint(n)) return;
    const p = toScreen(s.view, nodeX(n), nodeY(n));
    const selected = s.selected.has(i) || s.lineNodes.has(i);
    const pinned = n.pinned === true;
    ctx.beginPath();
    ctx.arc(p.x, p.y, (selected ? 11 : 10) * s.view.scale, 0, Math.PI * 2);
    ctx.fillStyle = selected ? s.palette['endpoint-selected'] : pinned ? s.palette['endpoint-pinned'] : s.palette.endpoint;
    ctx.fill();
    if (pinned) {
      ctx.strokeStyle = s.palette['endpoint-rim'];
      ctx.lineWidth = 2;
      ctx.stroke();
    }
    ctx.beginPath();
    ctx.arc(p.x, p.y, 5 * s.view.scale, 0, Math.PI * 2);
    ctx.fillStyle = selected ? s.palette['endpoint-inner-selected'] : s.palette['endpoint-inner'];
    ctx.fill();
  });
}

function drawCards(ctx: CanvasRenderingContext2D, s: Scene): void {
  const w = CARD_W * s.view.scale;
  const h = CARD_H * s.view.scale;
  ctx.font = `bold 15px ${FONT_FAMILY}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  s.tree.nodes.forEach((n, i) => {
    if (!isPlaced(n) || !isCard(n)) return;
    const c = toScreen(s.view, nodeX(n), nodeY(n));
    const strong = s.selected.has(i) || s.lineNodes.has(i);
    ctx.save();
    ctx.shadowColor = s.palette['card-shadow'];
    ctx.shadowBlur = 8;
    ctx.shadowOffsetY = 2;
    roundRect(ctx, c.x - w / 2, c.y - h / 2, w, h, 10 * s.view.scale);
    ctx.fillStyle = strong ? s.palette['card-fill-strong'] : s.palette['card-fill'];
    ctx.fill();
    ctx.restore();
    ctx.strokeStyle = strong ? s.palette['card-border-strong'] : s.palette['card-border'];
    ctx.lineWidth = strong ? 3 : 2;
    ctx.stroke();
    ctx.fillStyle = s.palette['card-text'];
    const name = nodeName(n) || EMPTY_CARD_NAME;
    ctx.fillText(fitText(ctx, name, Math.max(0, w - 16)), c.x, c.y);
  });
}

export function drawRing(ctx: CanvasRenderingContext2D, x: number, y: number, progress: number, palette: Palette): void {
  ctx.beginPath();
  ctx.arc(x, y, 22, 0, Math.PI * 2);
  ctx.fillStyle = palette['ring-fill'];
  ctx.fill();
  if (progress <= 0) return;
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.arc(x, y, 22, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * Math.min(1, progress));
  ctx.closePath();
  ctx.fillStyle = palette.ring;
  ctx.fill();
}

function drawMarquee(ctx: CanvasRenderingContext2D, m: NonNullable<Scene['marquee']>, colour: string): void {
  const x = Math.min(m.x0, m.x1);
  const y = Math.min(m.y0, m.y1);
  const w = Math.abs(m.x1 - m.x0);
  const h = Math.abs(m.y1 - m.y0);
  ctx.fillStyle = colour;
  ctx.globalAlpha = 0.12;
  ctx.fillRect(x, y, w, h);
  ctx.globalAlpha = 0.85;
  ctx.setLineDash([6, 4]);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.5;
  ctx.strokeRect(x, y, w, h);
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
}

export function drawScene(ctx: CanvasRenderingContext2D, s: Scene, dpr: number): void {
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = s.palette.stage;
  ctx.fillRect(0, 0, s.width, s.height);
  drawGrid(ctx, s);
  drawLines(ctx, s);
  drawEndpoints(ctx, s);
  drawCards(ctx, s);
  for (const r of s.rings) {
    const p = toScreen(s.view, r.x, r.y);
    drawRing(ctx, p.x, p.y, r.progress, s.palette);
  }
  if (s.marquee) drawMarquee(ctx, s.marquee, s.palette.marquee);
}
