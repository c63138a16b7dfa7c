// Geometry of book covers. A placement (`CoverTransform`) puts an image of natural size w×h into a
// reference frame refW×refH: top-left corner at (dx, dy), uniform scale `scale`. The editor works
// in the 220×260 cover frame; baked covers are 880×1040 pixels (four times the frame).

import type { CoverTransform } from '../../../core/model';

export const FRAME_W = 220;
export const FRAME_H = 260;
export const BAKED_W = 880;
export const BAKED_H = 1040;
export const BAKE_QUALITY = 0.92;
export const DRAG_THRESHOLD = 3;
export const WHEEL_STEP = 0.04;
export const WHEEL_MIN_SCALE = 0.05;
export const SLIDER_STEP = 0.01;

export interface Size { w: number; h: number }
export interface Rect { x: number; y: number; w: number; h: number }

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** A stored placement, whose frame may be missing (older records). */
export type StoredPlacement = Omit<CoverTransform, 'refW' | 'refH'> & { refW?: number; refH?: number };

/** A stored placement when it is usable (finite numbers, positive scale and frame), else null. */
export function readPlacement(value: unknown): StoredPlacement | null {
  if (typeof value !== 'object' || value === null) return null;
  const t = value as Record<string, unknown>;
  if (!positive(t.scale) || !finite(t.dx) || !finite(t.dy)) return null;
  const refW = t.refW ?? undefined;
  const refH = t.refH ?? undefined;
  if ((refW !== undefined && !positive(refW)) || (refH !== undefined && !positive(refH))) return null;
  return { scale: t.scale, dx: t.dx, dy: t.dy, refW, refH };
}

/** The placement that covers the frame with the image, centred; scale 1 and no offset without an image. */
export function coverFit(image: Size | null, frameW = FRAME_W, frameH = FRAME_H): CoverTransform {
  if (!image || !positive(image.w) || !positive(image.h)) return { scale: 1, dx: 0, dy: 0, refW: frameW, refH: frameH };
  const scale = Math.max(frameW / image.w, frameH / image.h);
  return { scale, dx: (frameW - image.w * scale) / 2, dy: (frameH - image.h * scale) / 2, refW: frameW, refH: frameH };
}

/**
 * The placement expressed in another frame. A placement already in that frame (a missing refW or
 * refH counts as the target's) is kept; a missing or unusable one becomes the cover fit.
 */
export function rebase(placement: unknown, image: Size | null, frameW = FRAME_W, frameH = FRAME_H): CoverTransform {
  const t = readPlacement(placement);
  if (!t) return coverFit(image, frameW, frameH);
  const refW = t.refW ?? frameW;
  const refH = t.refH ?? frameH;
  if (refW === frameW && refH === frameH) return { scale: t.scale, dx: t.dx, dy: t.dy, refW, refH };
  const kx = frameW / refW;
  return { scale: t.scale * kx, dx: t.dx * kx, dy: t.dy * (frameH / refH), refW: frameW, refH: frameH };
}

export function samePlacement(a: CoverTransform | null, b: CoverTransform | null): boolean {
  if (!a || !b) return a === b;
  return a.scale === b.scale && a.dx === b.dx && a.dy === b.dy && a.refW === b.refW && a.refH === b.refH;
}

/** Slider bounds for an image: half the cover-fit scale to twice it. */
export function sliderRange(image: Size): { min: number; max: number; step: number } {
  const min = Math.max(FRAME_W / image.w, FRAME_H / image.h) / 2;
  return { min, max: min * 4, step: SLIDER_STEP };
}

/** Changes the scale keeping the frame point (px, py) over the same image point. */
export function zoomAt(t: CoverTransform, scale: number, px: number, py: number): CoverTransform {
  const k = scale / t.scale;
  return { ...t, scale, dx: px - (px - t.dx) * k, dy: py - (py - t.dy) * k };
}

/** One wheel event: down (positive deltaY) shrinks by one step, up grows; never below the wheel minimum. */
export function wheelZoom(t: CoverTransform, deltaY: number, px: number, py: number): CoverTransform {
  if (deltaY === 0) return t;
  const scale = Math.max(WHEEL_MIN_SCALE, t.scale + (deltaY > 0 ? -WHEEL_STEP : WHEEL_STEP));
  return zoomAt(t, scale, px, py);
}

/** Slider zoom keeps the centre of the frame fixed. */
export function sliderZoom(t: CoverTransform, scale: number): CoverTransform {
  return zoomAt(t, scale, t.refW / 2, t.refH / 2);
}

/** Whether a pointer that moved (mx, my) since it was pressed has started a drag. */
export function dragStarted(mx: number, my: number): boolean {
  return Math.abs(mx) > DRAG_THRESHOLD || Math.abs(my) > DRAG_THRESHOLD;
}

/**
 * What baking draws: the part of the image inside the frame (`src`, image pixels) and where it
 * lands on the baked canvas (`dst`). When the image covers the frame, `dst` is the whole canvas;
 * otherwise the uncovered margins stay background, so the result matches what the editor showed.
 * `src` is null when no part of the image is inside the frame.
 */
export function bakeRects(placement: unknown, image: Size, outW = BAKED_W, outH = BAKED_H): { src: Rect | null; dst: Rect } {
  const t = rebase(placement, image);
  const left = Math.max(0, -t.dx / t.scale);
  const top = Math.max(0, -t.dy / t.scale);
  const right = Math.min(image.w, (FRAME_W - t.dx) / t.scale);
  const bottom = Math.min(image.h, (FRAME_H - t.dy) / t.scale);
  if (right <= left || bottom <= top) return { src: null, dst: { x: 0, y: 0, w: outW, h: outH } };
  const kx = outW / FRAME_W;
  const ky = outH / FRAME_H;
  const src = { x: left, y: top, w: Math.max(1, right - left), h: Math.max(1, bottom - top) };
  return {
    src,
    dst: { x: (t.dx + left * t.scale) * kx, y: (t.dy + top * t.scale) * ky, w: (right - left) * t.scale * kx, h: (bottom - top) * t.scale * ky },
  };
}

/**
 * CSS placement of an image inside a box of any size showing the frame: offsets per axis and the
 * width by the box width, as percentages of the box (the height follows the image's proportions).
 */
export function boxPlacement(t: CoverTransform, image: Size): { left: string; top: string; width: string } {
  const pct = (v: number) => `${Number((v * 100).toFixed(4))}%`;
  return { left: pct(t.dx / t.refW), top: pct(t.dy / t.refH), width: pct((image.w * t.scale) / t.refW) };
}
