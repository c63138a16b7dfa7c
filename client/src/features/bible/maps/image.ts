/**
 * Base images: loading a map's image, and reading an uploaded file into a data address. An upload
 * larger than 4096 px on its long side is redrawn at that size, so one picture cannot swell the
 * project beyond what storage and drawing can carry.
 */
import { uploadSize } from './geometry';

export const UNREADABLE_IMAGE = '无法读取图片文件';

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.decoding = 'async';
    img.onload = () => (img.naturalWidth > 0 ? resolve(img) : reject(new Error(UNREADABLE_IMAGE)));
    img.onerror = () => reject(new Error(UNREADABLE_IMAGE));
    img.src = url;
  });
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(UNREADABLE_IMAGE)));
    reader.onerror = () => reject(new Error(UNREADABLE_IMAGE));
    reader.readAsDataURL(file);
  });
}

export interface UploadedImage {
  url: string;
  width: number;
  height: number;
  /** Set when the picture was scaled down: its original size. */
  scaledFrom: { width: number; height: number } | null;
}

/** Reads an image file; throws UNREADABLE_IMAGE when it does not decode. */
export async function readUpload(file: Blob): Promise<UploadedImage> {
  const url = await readAsDataUrl(file);
  const img = await loadImage(url);
  const w = img.naturalWidth;
  const h = img.naturalHeight;
  const target = uploadSize(w, h);
  if (!target.scaled) return { url, width: w, height: h, scaledFrom: null };
  const canvas = document.createElement('canvas');
  canvas.width = target.width;
  canvas.height = target.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(UNREADABLE_IMAGE);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, 0, 0, target.width, target.height);
  let scaled = canvas.toDataURL('image/webp', 0.9);
  if (!scaled.startsWith('data:image/webp')) {
    // no WebP encoder here: JPEG over the parchment colour (it has no transparency)
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = '#efe4c8';
    ctx.fillRect(0, 0, target.width, target.height);
    scaled = canvas.toDataURL('image/jpeg', 0.9);
  }
  return { url: scaled, width: target.width, height: target.height, scaledFrom: { width: w, height: h } };
}

export function downscaleNotice(image: UploadedImage): string {
  const from = image.scaledFrom;
  return from ? `底图原为 ${from.width}×${from.height}，已缩小为 ${image.width}×${image.height} 保存` : '';
}
