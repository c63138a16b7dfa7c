/**
 * Map arithmetic: the extent of a map, its centre-origin coordinates on screen, zoom steps and
 * fitting, the unit scale and its labels, the grid's lines and label places, and the landmark hit
 * test. Pure functions over plain numbers and records; the view draws and the operations store.
 */
import type { Location, Project, ProjectMap } from '../../../core/model';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 8;
export const FIT_ZOOM_MAX = 3;
export const GRID_STEP = 80;
export const MAJOR_STEP = GRID_STEP * 5;
export const EDGE_INSET = 5;
export const DEFAULT_MAP_W = 2048;
export const DEFAULT_MAP_H = 1152;

/** The stored view of a map on screen: zoom and the screen position of the extent's top-left corner. */
export interface View { scale: number; offsetX: number; offsetY: number }
export interface Size { width: number; height: number }

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const positive = (v: unknown): v is number => finite(v) && v > 0;

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const clampZoom = (s: number) => clamp(finite(s) ? s : 1, ZOOM_MIN, ZOOM_MAX);

/**
 * The map's extent in map units: the record's size, else the base image's own size, else the
 * default 2048 × 1152. A blank map has an extent too, so coordinates never depend on the window.
 */
export function mapExtent(map: ProjectMap | null | undefined, natural?: Size | null): Size {
  if (map && positive(map.width) && positive(map.height)) return { width: map.width, height: map.height };
  if (natural && positive(natural.width) && positive(natural.height)) return { width: natural.width, height: natural.height };
  return { width: DEFAULT_MAP_W, height: DEFAULT_MAP_H };
}

/** Display scale of the base image, clamped to 0.25 … 3 (1 when absent). */
export function imageScale(map: ProjectMap | null | undefined): number {
  const s = map?.mapImageScale;
  return finite(s) ? clamp(s, 0.25, 3) : 1;
}

/** A landmark coordinate kept inside the extent: ±(half − 5), never less than ±5. */
export function clampCoord(v: number, extent: number): number {
  const lim = Math.max(EDGE_INSET, extent / 2 - EDGE_INSET);
  return clamp(finite(v) ? v : 0, -lim, lim);
}

export function clampPoint(x: number, y: number, extent: Size): { x: number; y: number } {
  return { x: clampCoord(x, extent.width), y: clampCoord(y, extent.height) };
}

export function toScreen(v: View, extent: Size, x: number, y: number): { x: number; y: number } {
  return { x: v.offsetX + (extent.width / 2 + x) * v.scale, y: v.offsetY + (extent.height / 2 + y) * v.scale };
}

export function toMap(v: View, extent: Size, sx: number, sy: number): { x: number; y: number } {
  return { x: (sx - v.offsetX) / v.scale - extent.width / 2, y: (sy - v.offsetY) / v.scale - extent.height / 2 };
}

/** The view zoomed by `factor` keeping screen point (sx, sy) fixed, the zoom clamped to 0.2 … 8. */
export function zoomAt(v: View, factor: number, sx: number, sy: number): View {
  return zoomTo(v, v.scale * factor, sx, sy);
}

export function zoomTo(v: View, scale: number, sx: number, sy: number): View {
  const s = clampZoom(scale);
  const cx = (sx - v.offsetX) / v.scale;
  const cy = (sy - v.offsetY) / v.scale;
  return { scale: s, offsetX: sx - cx * s, offsetY: sy - cy * s };
}

/** One wheel step: 0.9 down, 1.1 up. */
export const wheelFactor = (deltaY: number) => (deltaY > 0 ? 0.9 : 1.1);

/** The view that centres map point (x, y) in a canvas of `canvas` size, keeping the zoom. */
export function centreOn(v: View, extent: Size, canvas: Size, x: number, y: number): View {
  return {
    scale: v.scale,
    offsetX: canvas.width / 2 - (extent.width / 2 + x) * v.scale,
    offsetY: canvas.height / 2 - (extent.height / 2 + y) * v.scale,
  };
}

/** Whether a map holds a view of its own (an offset not 0 or a zoom not 1). */
export function hasStoredView(map: ProjectMap): boolean {
  return (finite(map.viewOffsetX) && map.viewOffsetX !== 0) || (finite(map.viewOffsetY) && map.viewOffsetY !== 0)
    || (finite(map.viewScale) && map.viewScale !== 1);
}

/** The view to show: the stored one (zoom clamped) unless forced or there is none, else the extent fitted and centred. */
export function fitView(map: ProjectMap, extent: Size, canvas: Size, force: boolean): View {
  if (!force && hasStoredView(map)) {
    return {
      scale: clampZoom(map.viewScale),
      offsetX: finite(map.viewOffsetX) ? map.viewOffsetX : 0,
      offsetY: finite(map.viewOffsetY) ? map.viewOffsetY : 0,
    };
  }
  const fit = Math.min(canvas.width / extent.width, canvas.height / extent.height, FIT_ZOOM_MAX);
  const scale = Math.max(ZOOM_MIN, finite(fit) && fit > 0 ? fit : 1);
  return { scale, offsetX: (canvas.width - extent.width * scale) / 2, offsetY: (canvas.height - extent.height * scale) / 2 };
}

// ---- unit scale ----------------------------------------------------------------------------

export interface CoordScale { worldPerUnit: number; unitLabel: string }
export const DEFAULT_WORLD_PER_UNIT = 80;
export const DEFAULT_UNIT = '里';
export const UNIT_CHIPS = ['里', '公里', '万', '千米', '尺'] as const;

/** The project's unit scale when it counts as set (enabled, worldPerUnit finite and above 0); a blank unit reads "单位". */
export function activeScale(project: Project | null | undefined): CoordScale | null {
  const s = project?.mapCoordScale;
  if (!s || s.enabled !== true || !positive(s.worldPerUnit)) return null;
  const unit = typeof s.unitLabel === 'string' && s.unitLabel.trim() ? s.unitLabel : '单位';
  return { worldPerUnit: s.worldPerUnit, unitLabel: unit };
}

/** A map value in units: 2 decimals below 1, 1 below 10, else none; trailing zeros dropped; never "-0". */
export function formatUnits(mapValue: number, worldPerUnit: number): string {
  const v = mapValue / worldPerUnit;
  const a = Math.abs(v);
  let text = v.toFixed(a < 1 ? 2 : a < 10 ? 1 : 0);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text === '-0' ? '0' : text;
}

/** The panel's hint line. */
export function scaleHint(scale: CoordScale | null): string {
  if (!scale) return '未启用时显示默认数字坐标（每 80 一格）';
  const amount = MAJOR_STEP / scale.worldPerUnit;
  const text = amount.toFixed(amount >= 10 ? 0 : amount >= 1 ? 1 : 2);
  return `已启用：主刻度约 ${text} ${scale.unitLabel}/格（地标坐标不变）`;
}

/** The input of the scale panel checked; an error message in Chinese, or the scale to store. */
export function readScaleInput(amount: string, unit: string): { error: string } | CoordScale {
  const n = amount.trim() === '' ? NaN : Number(amount);
  if (!Number.isFinite(n) || n <= 0) return { error: '请输入有效的世界坐标对应值（大于 0）' };
  const label = unit.trim();
  if (!label) return { error: '请输入单位名称（如里、公里）' };
  return { worldPerUnit: n, unitLabel: Array.from(label).slice(0, 8).join('') };
}

const BAR_COUNTS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000];
export const BAR_TARGET = 88;
export const BAR_MIN = 56;
export const BAR_MAX = 140;

/** The scale bar: the count whose screen length is closest to 88 px; null when that is under 56 px. */
export function scaleBar(scale: CoordScale, zoom: number): { count: number; length: number } | null {
  let best = BAR_COUNTS[0];
  for (const c of BAR_COUNTS) {
    if (Math.abs(c * scale.worldPerUnit * zoom - BAR_TARGET) < Math.abs(best * scale.worldPerUnit * zoom - BAR_TARGET)) best = c;
  }
  const length = best * scale.worldPerUnit * zoom;
  if (length < BAR_MIN) return null;
  return { count: best, length: clamp(length, BAR_MIN, BAR_MAX) };
}

// ---- grid ----------------------------------------------------------------------------------

export interface GridLine { value: number; pos: number; kind: 'axis' | 'major' | 'minor' }

/** The grid lines of one direction over the visible range plus one step: `pos` is the screen coordinate. */
export function gridLines(offset: number, half: number, scale: number, length: number): GridLine[] {
  const from = (0 - offset) / scale - half;
  const to = (length - offset) / scale - half;
  const first = Math.floor(from / GRID_STEP) - 1;
  const last = Math.ceil(to / GRID_STEP) + 1;
  const lines: GridLine[] = [];
  for (let k = first; k <= last; k += 1) {
    const value = k * GRID_STEP;
    lines.push({ value, pos: offset + (half + value) * scale, kind: k === 0 ? 'axis' : k % 5 === 0 ? 'major' : 'minor' });
  }
  return lines;
}

export const LABEL_EDGE = 4;
export const LABEL_GAP = 56;
export const SCALE_BAR_CLEAR = 168;

/**
 * Which major lines get a label on one edge: not within 4 px of either end, not closer than 56 px
 * to the previous label, and not left of `minPos`.
 */
export function labelPlaces(lines: GridLine[], length: number, minPos = -Infinity): GridLine[] {
  const out: GridLine[] = [];
  let prev = -Infinity;
  for (const l of lines) {
    if (l.kind !== 'major') continue;
    if (l.pos < LABEL_EDGE || l.pos > length - LABEL_EDGE || l.pos < minPos) continue;
    if (l.pos - prev < LABEL_GAP) continue;
    out.push(l);
    prev = l.pos;
  }
  return out;
}

export function gridLabel(value: number, scale: CoordScale | null): string {
  return scale ? `${formatUnits(value, scale.worldPerUnit)}${scale.unitLabel}` : String(Math.round(value));
}

// ---- landmarks -----------------------------------------------------------------------------

export const FONTS = [
  { id: 'song', label: '宋体', stack: "'Noto Serif SC', 'SimSun', serif" },
  { id: 'kai', label: '楷体', stack: "'KaiTi', 'STKaiti', serif" },
  { id: 'hei', label: '黑体', stack: "'SimHei', 'Microsoft YaHei', sans-serif" },
  { id: 'inter', label: '无衬线', stack: "'Inter', sans-serif" },
] as const;

export const SWATCHES = [
  '#3c2a1b', '#5c4028', '#7d6344', '#8b3030', '#2d5a3d', '#1a4a6e', '#6b4423', '#c45c26', '#9b7b55', '#d4a373', '#f5f0e6', '#ffffff',
] as const;

export interface LabelStyle {
  fontSize: number; fontColor: string; fontWeight: 'bold' | 'normal'; fontStyle: 'normal' | 'italic';
  fontFamily: string; fontUnderline: boolean;
}

export const DEFAULT_STYLE: LabelStyle = {
  fontSize: 16, fontColor: '#3c2a1b', fontWeight: 'bold', fontStyle: 'normal', fontFamily: 'song', fontUnderline: false,
};

/** A landmark's label style with every missing or unusable field at its default (sizes below 8 read as 16). */
export function labelStyle(loc: Location): LabelStyle {
  return {
    fontSize: finite(loc.fontSize) && loc.fontSize >= 8 ? loc.fontSize : DEFAULT_STYLE.fontSize,
    fontColor: typeof loc.fontColor === 'string' && loc.fontColor ? loc.fontColor : DEFAULT_STYLE.fontColor,
    fontWeight: loc.fontWeight === 'normal' ? 'normal' : 'bold',
    fontStyle: loc.fontStyle === 'italic' ? 'italic' : 'normal',
    fontFamily: FONTS.some((f) => f.id === loc.fontFamily) ? String(loc.fontFamily) : DEFAULT_STYLE.fontFamily,
    fontUnderline: loc.fontUnderline === true,
  };
}

/** The CSS font of a label. */
export function labelFont(s: LabelStyle): string {
  const stack = FONTS.find((f) => f.id === s.fontFamily)?.stack ?? FONTS[0].stack;
  return `${s.fontStyle} ${s.fontWeight} ${s.fontSize}px ${stack}`;
}

export const isDraft = (loc: Location) => loc.status === 'draft';
export const locX = (loc: Location) => (finite(loc.x) ? loc.x : 0);
export const locY = (loc: Location) => (finite(loc.y) ? loc.y : 0);
export const locName = (loc: Location) => (typeof loc.name === 'string' ? loc.name : '');

export const LABEL_DX = 12;
export const LABEL_DY = 8;
export const DOT_HIT = 18;

/**
 * The landmark at screen point (sx, sy) among `placed` (confirmed landmarks of the current map, in
 * list order): labels first from the last to the first, then the nearest dot within 18 px.
 * `textWidth` measures a label in its font.
 */
export function hitLandmark(
  placed: readonly Location[], v: View, extent: Size, sx: number, sy: number,
  textWidth: (loc: Location, style: LabelStyle) => number,
): Location | null {
  for (let i = placed.length - 1; i >= 0; i -= 1) {
    const loc = placed[i];
    const b = labelBox(v, extent, loc, textWidth(loc, labelStyle(loc)));
    if (sx >= b.left && sx <= b.right && sy >= b.top && sy <= b.bottom) return loc;
  }
  let best: Location | null = null;
  let bestD = DOT_HIT;
  for (const loc of placed) {
    const p = toScreen(v, extent, locX(loc), locY(loc));
    const d = Math.hypot(p.x - sx, p.y - sy);
    if (d <= bestD) {
      bestD = d;
      best = loc;
    }
  }
  return best;
}

/** Long side of an uploaded base image after downscaling. */
export const UPLOAD_MAX_SIDE = 4096;

/** The size an uploaded image is stored at: unchanged up to 4096 px on the long side, else scaled down to it. */
export function uploadSize(width: number, height: number, max = UPLOAD_MAX_SIDE): Size & { scaled: boolean } {
  const long = Math.max(width, height);
  if (long <= max) return { width, height, scaled: false };
  const k = max / long;
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)), scaled: true };
}

export interface Box { left: number; top: number; right: number; bottom: number }
const MENU_GAP = 6;

/**
 * Where a floating menu of size w×h goes beside a label box: right of it, above its top edge
 * (`above`) or below its bottom edge, 6 px away; flipped to the left of the label when it would
 * leave the window, and kept 6 px inside it.
 */
export function placeBeside(label: Box, w: number, h: number, vw: number, vh: number, above: boolean): { left: number; top: number } {
  let left = label.right + MENU_GAP;
  if (left + w > vw - MENU_GAP) left = label.left - MENU_GAP - w;
  let top = above ? label.top - MENU_GAP - h : label.bottom + MENU_GAP;
  left = clamp(left, MENU_GAP, Math.max(MENU_GAP, vw - w - MENU_GAP));
  top = clamp(top, MENU_GAP, Math.max(MENU_GAP, vh - h - MENU_GAP));
  return { left, top };
}

/** A landmark's label box on screen. */
export function labelBox(v: View, extent: Size, loc: Location, textWidth: number): Box {
  const p = toScreen(v, extent, locX(loc), locY(loc));
  const style = labelStyle(loc);
  const left = p.x + LABEL_DX;
  return { left, right: left + textWidth, top: p.y - LABEL_DY - style.fontSize, bottom: p.y - LABEL_DY + 4 * v.scale };
}

// ---- side lists ----

/** Height of a landmark row in the side lists, its 4 px gap included: rows have one fixed height,
 * so a list of a thousand landmarks draws only the rows its scroll position shows. */
export const SIDE_ROW_HEIGHT = 52;
export const SIDE_OVERSCAN = 6;

/** The rows [start, end) of a list that begins `listTop` pixels into a panel scrolled to
 * `scrollTop` and showing `height` pixels. */
export function sideWindow(count: number, listTop: number, scrollTop: number, height: number): { start: number; end: number } {
  const from = Math.max(0, scrollTop - listTop);
  const to = Math.max(0, scrollTop + Math.max(0, height) - listTop);
  const start = Math.max(0, Math.min(count, Math.floor(from / SIDE_ROW_HEIGHT) - SIDE_OVERSCAN));
  const end = Math.max(start, Math.min(count, Math.ceil(to / SIDE_ROW_HEIGHT) + SIDE_OVERSCAN));
  return { start, end };
}
