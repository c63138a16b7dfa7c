// The background image layer: placement maths (cover, zoom from the top-left corner, pan as
// fractions of the viewport), wheel and drag gestures, and the fixed layer element behind the page.

import { clampOpacity, clampZoom } from './settings';

export interface ImageView { zoom: number; panX: number; panY: number }
export interface Placement { left: number; top: number; scale: number; width: number; height: number }

export const LAYER_ID = 'vlThemeBgHost';
export const DRAG_THRESHOLD_PX = 3;

/** Where an image of natural size iw × ih sits in a W × H viewport. */
export function placeImage(W: number, H: number, iw: number, ih: number, v: ImageView): Placement {
  const base = iw > 0 && ih > 0 ? Math.max(W / iw, H / ih) : 1;
  const scale = base * clampZoom(v.zoom);
  return { left: v.panX * W, top: v.panY * H, scale, width: iw * scale, height: ih * scale };
}

/** Zoom to `next` keeping the viewport point (px, py) over the same image point. */
export function zoomAround(v: ImageView, next: number, px: number, py: number, W: number, H: number): ImageView {
  const zoom = clampZoom(next);
  const old = clampZoom(v.zoom);
  if (W <= 0 || H <= 0) return { ...v, zoom };
  const k = zoom / old;
  const left = px - (px - v.panX * W) * k;
  const top = py - (py - v.panY * H) * k;
  return { zoom, panX: left / W, panY: top / H };
}

/** The zoom step of one wheel event: 0.01 × n, n = |deltaY| / 40 rounded and kept in 1..8. */
export function wheelZoomDelta(deltaY: number): number {
  if (!deltaY) return 0;
  const n = Math.min(8, Math.max(1, Math.round(Math.abs(deltaY) / 40)));
  return (deltaY < 0 ? 1 : -1) * 0.01 * n;
}

/** Opacity slider value (0..100) to stored opacity. */
export function opacityFromSlider(value: number): number {
  return clampOpacity(Math.round(Number.isFinite(value) ? value : 100) / 100);
}

export function panBy(v: ImageView, dx: number, dy: number, W: number, H: number): ImageView {
  if (W <= 0 || H <= 0) return v;
  return { ...v, panX: v.panX + dx / W, panY: v.panY + dy / H };
}

/** Places an <img> inside a box by the stored view; does nothing until the image has loaded. */
export function placeImgElement(img: HTMLImageElement, W: number, H: number, v: ImageView): void {
  if (!img.naturalWidth || !img.naturalHeight) return;
  const p = placeImage(W, H, img.naturalWidth, img.naturalHeight, v);
  img.style.position = 'absolute';
  img.style.left = '0';
  img.style.top = '0';
  img.style.maxWidth = 'none';
  img.style.width = `${img.naturalWidth}px`;
  img.style.height = `${img.naturalHeight}px`;
  img.style.transformOrigin = '0 0';
  img.style.transform = `translate(${p.left}px, ${p.top}px) scale(${p.scale})`;
}

/**
 * Drag and wheel on a viewport element. `get` and `set` read and write the view; `size` gives the
 * viewport's size. Returns the function that removes the listeners.
 */
export function bindPanZoom(el: HTMLElement, get: () => ImageView, set: (v: ImageView) => void): () => void {
  let drag: { id: number; x: number; y: number; start: ImageView; moved: boolean } | null = null;
  const size = () => ({ W: el.clientWidth, H: el.clientHeight });
  const down = (e: PointerEvent) => {
    if (e.button !== 0) return;
    drag = { id: e.pointerId, x: e.clientX, y: e.clientY, start: get(), moved: false };
    try { el.setPointerCapture(e.pointerId); } catch { /* capture is optional */ }
  };
  const move = (e: PointerEvent) => {
    if (!drag || e.pointerId !== drag.id) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) <= DRAG_THRESHOLD_PX) return;
    drag.moved = true;
    const { W, H } = size();
    set(panBy(drag.start, dx, dy, W, H));
  };
  const up = (e: PointerEvent) => {
    if (drag && e.pointerId === drag.id) drag = null;
  };
  const wheel = (e: WheelEvent) => {
    const d = wheelZoomDelta(e.deltaY);
    if (!d) return;
    e.preventDefault();
    const r = el.getBoundingClientRect();
    const { W, H } = size();
    const v = get();
    set(zoomAround(v, clampZoom(v.zoom) + d, e.clientX - r.left, e.clientY - r.top, W, H));
  };
  el.addEventListener('pointerdown', down);
  el.addEventListener('pointermove', move);
  el.addEventListener('pointerup', up);
  el.addEventListener('pointercancel', up);
  el.addEventListener('wheel', wheel, { passive: false });
  return () => {
    el.removeEventListener('pointerdown', down);
    el.removeEventListener('pointermove', move);
    el.removeEventListener('pointerup', up);
    el.removeEventListener('pointercancel', up);
    el.removeEventListener('wheel', wheel);
  };
}

// ---- the page's layer ----

export interface ShownImage { src: string; view: ImageView; opacity: number }

function layerElement(create: boolean): HTMLElement | null {
  let host = document.getElementById(LAYER_ID);
  if (!host && create) {
    host = document.createElement('div');
    host.id = LAYER_ID;
    host.className = 'vl-theme-bg-host';
    host.setAttribute('aria-hidden', 'true');
    Object.assign(host.style, { position: 'fixed', inset: '0', zIndex: '-1', pointerEvents: 'none', overflow: 'hidden' });
    document.body.prepend(host);
  }
  return host;
}

let shown: ShownImage | null = null;

/** Shows an image on the layer (or hides the layer with null). */
export function showLayerImage(next: ShownImage | null): void {
  shown = next;
  if (!next) {
    const host = layerElement(false);
    if (host) {
      host.hidden = true;
      host.replaceChildren();
    }
    return;
  }
  const host = layerElement(true)!;
  host.hidden = false;
  host.style.opacity = String(clampOpacity(next.opacity));
  let img = host.querySelector('img');
  if (!img) {
    img = document.createElement('img');
    img.alt = '';
    img.decoding = 'async';
    img.addEventListener('load', () => placeLayerImage());
    host.replaceChildren(img);
  }
  if (img.getAttribute('src') !== next.src) img.src = next.src;
  placeLayerImage();
}

/** Re-places the layer image for the current viewport (after a resize). */
export function placeLayerImage(): void {
  const img = layerElement(false)?.querySelector('img');
  if (img && shown) placeImgElement(img, window.innerWidth, window.innerHeight, shown.view);
}

export function layerImageShown(): boolean {
  return shown !== null;
}
