/**
 * One frame of the map canvas: parchment, base image, coordinate grid with its labels, the
 * landmarks of the current map, and the scale bar. Landmarks are drawn at screen size whatever
 * the zoom, so they are placed in screen space from their map point.
 */
import type { Location } from '../../../core/model';
import {
  LABEL_DX, LABEL_DY, LABEL_EDGE, SCALE_BAR_CLEAR, gridLabel, gridLines, labelFont, labelPlaces, labelStyle, locName, locX, locY,
  scaleBar, toScreen, type CoordScale, type GridLine, type Size, type View,
} from './geometry';

export interface Scene {
  width: number;
  height: number;
  view: View;
  extent: Size;
  image: CanvasImageSource | null;
  imageScale: number;
  grid: boolean;
  scale: CoordScale | null;
  /** Confirmed landmarks of the current map, in list order. */
  placed: readonly Location[];
  sprites: TextSprites;
}

interface Sprite { canvas: HTMLCanvasElement; width: number; height: number; baseline: number }

/**
 * Labels drawn once into small canvases and then copied: drawing text with font fallback for
 * Chinese costs far more than copying pixels, and a frame while dragging draws every label.
 */
export class TextSprites {
  private readonly cache = new Map<string, Sprite>();
  private scratch: CanvasRenderingContext2D | null = null;

  /** Draws `text` with its left end at x and its baseline at y. */
  draw(ctx: CanvasRenderingContext2D, text: string, font: string, color: string, size: number, underline: boolean, x: number, y: number, dpr: number): void {
    if (!text) return;
    const key = `${dpr}\u0000${font}\u0000${color}\u0000${underline ? 1 : 0}\u0000${text}`;
    let sprite = this.cache.get(key);
    if (!sprite) {
      sprite = this.make(text, font, color, size, underline, dpr) ?? undefined;
      if (!sprite) {
        ctx.font = font;
        ctx.fillStyle = color;
        ctx.fillText(text, x, y);
        return;
      }
      if (this.cache.size >= 4000) this.cache.clear();
      this.cache.set(key, sprite);
    }
    ctx.drawImage(sprite.canvas, x - 2, y - sprite.baseline, sprite.width, sprite.height);
  }

  private make(text: string, font: string, color: string, size: number, underline: boolean, dpr: number): Sprite | null {
    this.scratch ??= document.createElement('canvas').getContext('2d');
    if (!this.scratch) return null;
    this.scratch.font = font;
    const textWidth = this.scratch.measureText(text).width;
    const width = Math.ceil(textWidth) + 4;
    const height = Math.ceil(size * 1.6) + 2;
    const baseline = Math.ceil(size * 1.2) + 1;
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.ceil(width * dpr));
    canvas.height = Math.max(1, Math.ceil(height * dpr));
    const g = canvas.getContext('2d');
    if (!g) return null;
    g.scale(dpr, dpr);
    g.font = font;
    g.fillStyle = color;
    g.textBaseline = 'alphabetic';
    g.fillText(text, 2, baseline);
    if (underline) g.fillRect(2, baseline + Math.max(1, 0.12 * size), textWidth, Math.max(1, 0.06 * size));
    return { canvas, width, height, baseline };
  }
}

const MONO = "'JetBrains Mono', 'Inter', monospace";
const COLORS = {
  plain: { axis: 'rgba(68, 62, 52, 0.52)', major: 'rgba(92, 86, 74, 0.34)', minor: 'rgba(118, 110, 96, 0.18)', label: 'rgba(52, 46, 38, 0.78)' },
  scaled: { axis: 'rgba(58, 88, 72, 0.55)', major: 'rgba(72, 108, 88, 0.36)', minor: 'rgba(96, 128, 108, 0.16)', label: 'rgba(42, 68, 52, 0.82)' },
};
const WIDTHS = { axis: 1.75, major: 1.2, minor: 1 };

export function drawScene(ctx: CanvasRenderingContext2D, s: Scene, dpr: number): void {
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, s.width, s.height);
  drawParchment(ctx, s);
  drawImage(ctx, s);
  if (s.grid) drawGrid(ctx, s);
  drawLandmarks(ctx, s, dpr);
  if (s.grid && s.scale) drawScaleBar(ctx, s, s.scale);
}

function drawParchment(ctx: CanvasRenderingContext2D, s: Scene): void {
  const { view: v, extent } = s;
  const o = toScreen(v, extent, 0, 0);
  const mx = (sx: number) => (sx - o.x) / v.scale;
  const my = (sy: number) => (sy - o.y) / v.scale;
  const pad = 1200;
  const left = Math.min(-2000, mx(0) - pad);
  const right = Math.max(2000, mx(s.width) + pad);
  const top = Math.min(-1000, my(0) - pad);
  const bottom = Math.max(1000, my(s.height) + pad);
  ctx.save();
  ctx.translate(o.x, o.y);
  ctx.scale(v.scale, v.scale);
  const g = ctx.createLinearGradient(0, -1000, 0, 1000);
  g.addColorStop(0, '#f8f0dc');
  g.addColorStop(0.42, '#efe4c8');
  g.addColorStop(1, '#e3d2ad');
  ctx.fillStyle = g;
  ctx.fillRect(left, top, right - left, bottom - top);
  ctx.restore();
}

function drawImage(ctx: CanvasRenderingContext2D, s: Scene): void {
  if (!s.image) return;
  const w = Math.max(1, Math.round(s.extent.width * s.imageScale));
  const h = Math.max(1, Math.round(s.extent.height * s.imageScale));
  const o = toScreen(s.view, s.extent, 0, 0);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(s.image, o.x - (w / 2) * s.view.scale, o.y - (h / 2) * s.view.scale, w * s.view.scale, h * s.view.scale);
}

function drawGrid(ctx: CanvasRenderingContext2D, s: Scene): void {
  const { view: v, extent, width, height } = s;
  const c = s.scale ? COLORS.scaled : COLORS.plain;
  const vertical = gridLines(v.offsetX, extent.width / 2, v.scale, width);
  const horizontal = gridLines(v.offsetY, extent.height / 2, v.scale, height);
  ctx.save();
  for (const kind of ['minor', 'major', 'axis'] as const) {
    ctx.beginPath();
    for (const l of vertical) if (l.kind === kind) { ctx.moveTo(l.pos, 0); ctx.lineTo(l.pos, height); }
    for (const l of horizontal) if (l.kind === kind) { ctx.moveTo(0, l.pos); ctx.lineTo(width, l.pos); }
    ctx.strokeStyle = c[kind];
    ctx.lineWidth = WIDTHS[kind];
    ctx.stroke();
  }
  ctx.font = `12px ${MONO}`;
  ctx.fillStyle = c.label;
  const label = (l: GridLine) => gridLabel(l.value, s.scale);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const l of labelPlaces(vertical, width)) ctx.fillText(label(l), l.pos, LABEL_EDGE);
  ctx.textBaseline = 'bottom';
  for (const l of labelPlaces(vertical, width, s.scale ? SCALE_BAR_CLEAR : -Infinity)) ctx.fillText(label(l), l.pos, height - LABEL_EDGE);
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  for (const l of labelPlaces(horizontal, height)) ctx.fillText(label(l), width - LABEL_EDGE, l.pos);
  const o = toScreen(v, extent, 0, 0);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.fillText('0', o.x + 4, o.y + 4);
  ctx.textAlign = 'right';
  ctx.fillText(s.scale ? `${s.scale.unitLabel} →` : 'X', width - LABEL_EDGE, o.y + 4);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  ctx.fillText(s.scale ? `↑ ${s.scale.unitLabel}` : 'Y', o.x + 4, height - LABEL_EDGE);
  ctx.restore();
}

function drawLandmarks(ctx: CanvasRenderingContext2D, s: Scene, dpr: number): void {
  const { view: v, extent, width, height } = s;
  const o = toScreen(v, extent, 0, 0);
  const margin = 400;
  ctx.save();
  if (s.grid) {
    ctx.beginPath();
    for (const loc of s.placed) {
      const p = toScreen(v, extent, locX(loc), locY(loc));
      ctx.moveTo(p.x, p.y); ctx.lineTo(o.x, p.y);
      ctx.moveTo(p.x, p.y); ctx.lineTo(p.x, o.y);
    }
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1;
    ctx.strokeStyle = 'rgba(100, 92, 80, 0.28)';
    ctx.stroke();
    ctx.setLineDash([]);
  }
  const coordFont = `9px ${MONO}`;
  for (const loc of s.placed) {
    const p = toScreen(v, extent, locX(loc), locY(loc));
    if (p.x < -margin || p.y < -margin || p.x > width + margin || p.y > height + margin) continue;
    ctx.fillStyle = '#d9a066';
    ctx.beginPath();
    ctx.arc(p.x, p.y, 10, 0, Math.PI * 2);
    ctx.fill();
    const style = labelStyle(loc);
    const lx = p.x + LABEL_DX;
    s.sprites.draw(ctx, locName(loc), labelFont(style), style.fontColor, style.fontSize, style.fontUnderline, lx, p.y - LABEL_DY, dpr);
    if (s.grid) {
      // baseline of 9 px text whose middle is 6 px below the dot
      s.sprites.draw(ctx, `(${Math.round(locX(loc))}, ${Math.round(locY(loc))})`, coordFont, 'rgba(68, 58, 44, 0.82)', 9, false, lx, p.y + 9, dpr);
    }
    ctx.fillStyle = '#fcf3e0';
    ctx.beginPath();
    ctx.arc(p.x, p.y, 5, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}

function drawScaleBar(ctx: CanvasRenderingContext2D, s: Scene, scale: CoordScale): void {
  const bar = scaleBar(scale, s.view.scale);
  if (!bar) return;
  const x = 16;
  const y = s.height - 22;
  ctx.save();
  ctx.fillStyle = 'rgba(252, 246, 232, 0.86)';
  ctx.fillRect(x - 8, y - 22, bar.length + 16, 32);
  ctx.strokeStyle = 'rgba(42, 68, 52, 0.9)';
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(x, y - 5); ctx.lineTo(x, y); ctx.lineTo(x + bar.length, y); ctx.lineTo(x + bar.length, y - 5);
  ctx.stroke();
  ctx.fillStyle = 'rgba(42, 68, 52, 0.95)';
  ctx.font = `12px ${MONO}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  ctx.fillText(`${bar.count} ${scale.unitLabel}`, x + bar.length / 2, y - 6);
  ctx.restore();
}
