/**
 * Painting the relation graph on a 2D canvas, in screen pixels: grid, relation lines with their
 * labels, cards by state, the hold-to-link ring and the marquee. Sizes never change with the zoom.
 */
import type { Character } from '../../../core/model';
import { CARD_H, CARD_RADIUS, CARD_W, GRID, centreOf, hasPosition, toScreen, type Line, type Rect, type View } from './view';

export interface Scene {
  view: View;
  width: number;
  height: number;
  cards: readonly Character[];
  lines: readonly Line[];
  selected: ReadonlySet<string>;
  /** The one selected card whose relations stand out, or null. */
  focus: { id: string; related: ReadonlySet<string> } | null;
  /** The card a draft is being dragged over, and the cards drafts are bound to. */
  draftHover: string | null;
  bound: ReadonlySet<string>;
  link: { from: Character; to: Character; progress: number } | null;
  marquee: Rect | null;
}

const FONT = '"Inter", "Noto Sans SC", system-ui, sans-serif';

const STATES = {
  selected: { fill: '#fff8eb', stroke: '#c07a2a', width: 3 },
  hover: { fill: '#fff3e0', stroke: '#d4842a', width: 3 },
  bound: { fill: '#fff5eb', stroke: '#d4842a', width: 2.5 },
  normal: { fill: '#fffcf5', stroke: '#e2b87a', width: 2 },
} as const;

/** Affiliations cut to fit, remembered per text (the width never changes). */
const fitted = new Map<string, string>();

function fitText(ctx: CanvasRenderingContext2D, text: string, max: number): string {
  const hit = fitted.get(text);
  if (hit !== undefined) return hit;
  let out = text;
  if (ctx.measureText(text).width > max) {
    let lo = 0;
    let hi = text.length;
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2);
      if (ctx.measureText(`${text.slice(0, mid)}...`).width <= max) lo = mid;
      else hi = mid - 1;
    }
    out = `${text.slice(0, lo)}...`;
  }
  if (fitted.size > 5000) fitted.clear();
  fitted.set(text, out);
  return out;
}

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

function drawGrid(ctx: CanvasRenderingContext2D, s: Scene): void {
  ctx.strokeStyle = s.focus ? 'rgba(214, 207, 192, 0.35)' : '#d6cfc0';
  ctx.lineWidth = 0.5;
  ctx.beginPath();
  const ox = ((s.view.panX % GRID) + GRID) % GRID;
  const oy = ((s.view.panY % GRID) + GRID) % GRID;
  for (let x = ox; x <= s.width; x += GRID) {
    ctx.moveTo(x, 0);
    ctx.lineTo(x, s.height);
  }
  for (let y = oy; y <= s.height; y += GRID) {
    ctx.moveTo(0, y);
    ctx.lineTo(s.width, y);
  }
  ctx.stroke();
}

function drawLine(ctx: CanvasRenderingContext2D, s: Scene, l: Line): void {
  const a = toScreen(s.view, centreOf(l.a));
  const b = toScreen(s.view, centreOf(l.b));
  ctx.strokeStyle = '#b3926c';
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
  ctx.stroke();
  const label = String(l.relation.label ?? '').trim();
  if (!label) return;
  ctx.fillStyle = '#4f3a24';
  ctx.font = `bold 14px ${FONT}`;
  ctx.fillText(label, (a.x + b.x) / 2, (a.y + b.y) / 2 - 8);
}

/** The card's soft shadow, drawn once per pixel ratio: a blurred shadow per card per frame costs too much. */
const SHADOW_PAD = 12;
let shadow: { ratio: number; image: HTMLCanvasElement | null } | null = null;

function shadowSprite(ratio: number): HTMLCanvasElement | null {
  if (shadow?.ratio === ratio) return shadow.image;
  const image = document.createElement('canvas');
  image.width = Math.ceil((CARD_W + 2 * SHADOW_PAD) * ratio);
  image.height = Math.ceil((CARD_H + 2 * SHADOW_PAD) * ratio);
  const g = image.getContext('2d');
  if (g) {
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.shadowColor = 'rgba(0,0,0,0.15)';
    g.shadowBlur = 8 * ratio;
    g.shadowOffsetX = 2 * ratio;
    g.shadowOffsetY = 2 * ratio;
    roundRect(g, SHADOW_PAD, SHADOW_PAD, CARD_W, CARD_H, CARD_RADIUS);
    g.fillStyle = '#fffcf5';
    g.fill();
  }
  shadow = { ratio, image: g ? image : null };
  return shadow.image;
}

function drawCard(ctx: CanvasRenderingContext2D, s: Scene, c: Character, ratio: number): void {
  const p = toScreen(s.view, centreOf(c));
  const x = p.x - CARD_W / 2;
  const y = p.y - CARD_H / 2;
  if (x > s.width || y > s.height || x + CARD_W < 0 || y + CARD_H < 0) return;
  const state = s.selected.has(c.id) ? STATES.selected : s.draftHover === c.id ? STATES.hover : s.bound.has(c.id) ? STATES.bound : STATES.normal;
  const sprite = shadowSprite(ratio);
  if (sprite) ctx.drawImage(sprite, x - SHADOW_PAD, y - SHADOW_PAD, CARD_W + 2 * SHADOW_PAD, CARD_H + 2 * SHADOW_PAD);
  roundRect(ctx, x, y, CARD_W, CARD_H, CARD_RADIUS);
  ctx.fillStyle = state.fill;
  ctx.fill();
  ctx.strokeStyle = state.stroke;
  ctx.lineWidth = state.width;
  ctx.stroke();
  ctx.fillStyle = '#3c2a1b';
  ctx.font = `bold 16px ${FONT}`;
  ctx.fillText(String(c.name ?? '') || '未命名', x + 10, y + 25);
  ctx.fillStyle = '#7d6344';
  ctx.font = `12px ${FONT}`;
  ctx.fillText(fitText(ctx, String(c.affiliation ?? ''), CARD_W - 20), x + 10, y + 45);
  if (s.bound.has(c.id)) {
    ctx.fillStyle = '#b86a1a';
    ctx.font = `bold 11px ${FONT}`;
    ctx.textAlign = 'center';
    ctx.fillText('待合并', p.x, y - 6);
    ctx.textAlign = 'start';
  }
}

function drawRing(ctx: CanvasRenderingContext2D, s: Scene): void {
  if (!s.link) return;
  const a = toScreen(s.view, centreOf(s.link.from));
  const b = toScreen(s.view, centreOf(s.link.to));
  const cx = (a.x + b.x) / 2;
  const cy = (a.y + b.y) / 2;
  ctx.fillStyle = 'rgba(180,130,90,0.25)';
  ctx.beginPath();
  ctx.arc(cx, cy, 22, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#c29a6b';
  ctx.beginPath();
  ctx.moveTo(cx, cy);
  ctx.arc(cx, cy, 22, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * Math.min(1, s.link.progress));
  ctx.closePath();
  ctx.fill();
}

function drawMarquee(ctx: CanvasRenderingContext2D, r: Rect | null): void {
  if (!r) return;
  ctx.fillStyle = 'rgba(192, 122, 42, 0.12)';
  ctx.fillRect(r.left, r.top, r.width, r.height);
  ctx.strokeStyle = 'rgba(192, 122, 42, 0.85)';
  ctx.lineWidth = 1.5;
  ctx.setLineDash([6, 4]);
  ctx.strokeRect(r.left, r.top, r.width, r.height);
  ctx.setLineDash([]);
}

/** Paints the whole scene; `ratio` is the device pixel ratio the canvas was sized with. */
export function paint(ctx: CanvasRenderingContext2D, s: Scene, ratio: number): void {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, s.width, s.height);
  drawGrid(ctx, s);
  const placed = (l: Line) => hasPosition(l.a) && hasPosition(l.b);
  if (s.focus) {
    const id = s.focus.id;
    ctx.globalAlpha = 0.18;
    for (const l of s.lines) if (placed(l) && l.a.id !== id && l.b.id !== id) drawLine(ctx, s, l);
    ctx.globalAlpha = 1;
    for (const l of s.lines) if (placed(l) && (l.a.id === id || l.b.id === id)) drawLine(ctx, s, l);
  } else {
    for (const l of s.lines) if (placed(l)) drawLine(ctx, s, l);
  }
  for (const c of s.cards) {
    if (!hasPosition(c)) continue;
    ctx.globalAlpha = s.focus && !s.focus.related.has(c.id) ? 0.2 : 1;
    drawCard(ctx, s, c, ratio);
  }
  ctx.globalAlpha = 1;
  drawRing(ctx, s);
  drawMarquee(ctx, s.marquee);
}
