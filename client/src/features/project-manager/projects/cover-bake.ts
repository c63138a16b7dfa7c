// Baking a cover: the part of the image inside the 220×260 frame, drawn onto an 880×1040 canvas and
// encoded as a JPEG data URL. Failures come back as values with a Chinese message.

import { BAKE_QUALITY, BAKED_H, BAKED_W, bakeRects, type Size } from './cover-geometry';

export const MSG_IMAGE_LOAD_FAILED = '书封图片加载失败';
export const MSG_NO_CANVAS = '无法创建画布';
/** Shown where a zoomed-out image leaves the frame uncovered; the editor's frame uses the same tone. */
export const COVER_BACKGROUND = '#efe7d8';

export type BakeResult = { ok: true; dataUrl: string } | { ok: false; message: string };
export type LoadedImage = { ok: true; image: HTMLImageElement; size: Size } | { ok: false; message: string };

/** Loads an image source (data URL or address) and reports its natural size. */
export function loadImage(src: string): Promise<LoadedImage> {
  return new Promise((resolve) => {
    const image = new Image();
    image.decoding = 'async';
    image.onload = () => {
      const size = { w: image.naturalWidth, h: image.naturalHeight };
      resolve(size.w > 0 && size.h > 0 ? { ok: true, image, size } : { ok: false, message: MSG_IMAGE_LOAD_FAILED });
    };
    image.onerror = () => resolve({ ok: false, message: MSG_IMAGE_LOAD_FAILED });
    image.src = src;
  });
}

export async function bakeCover(src: string, placement: unknown): Promise<BakeResult> {
  const loaded = await loadImage(src);
  if (!loaded.ok) return loaded;
  const canvas = document.createElement('canvas');
  canvas.width = BAKED_W;
  canvas.height = BAKED_H;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d');
  } catch {
    ctx = null;
  }
  if (!ctx) return { ok: false, message: MSG_NO_CANVAS };
  const { src: from, dst } = bakeRects(placement, loaded.size);
  ctx.fillStyle = COVER_BACKGROUND;
  ctx.fillRect(0, 0, BAKED_W, BAKED_H);
  ctx.imageSmoothingQuality = 'high';
  try {
    if (from) ctx.drawImage(loaded.image, from.x, from.y, from.w, from.h, dst.x, dst.y, dst.w, dst.h);
    return { ok: true, dataUrl: canvas.toDataURL('image/jpeg', BAKE_QUALITY) };
  } catch (e) {
    return { ok: false, message: e instanceof Error && e.message ? e.message : MSG_NO_CANVAS };
  }
}
