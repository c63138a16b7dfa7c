import { afterEach, describe, expect, it, vi } from 'vitest';
import { createProject, type CoverTransform } from '../../../../../src/core/model';
import { store } from '../../../../../src/core/store';
import { placeCardCover } from '../../../../../src/features/project-manager/projects/cover-display';
import {
  bakeRects, boxPlacement, coverFit, dragStarted, rebase, sliderRange, sliderZoom, wheelZoom,
} from '../../../../../src/features/project-manager/projects/cover-geometry';

const frame = (scale: number, dx: number, dy: number): CoverTransform => ({ scale, dx, dy, refW: 220, refH: 260 });
const imagePointAt = (t: CoverTransform, px: number, py: number) => [(px - t.dx) / t.scale, (py - t.dy) / t.scale];

describe('cover fit and re-basing', () => {
  it.each([
    ['wide image fills the height', { w: 400, h: 200 }, frame(1.3, -150, 0)],
    ['tall image fills the width', { w: 100, h: 400 }, frame(2.2, 0, -310)],
    ['no image', null, frame(1, 0, 0)],
  ])('%s', (_label, image, expected) => {
    const t = coverFit(image);
    for (const key of ['scale', 'dx', 'dy', 'refW', 'refH'] as const) expect(t[key]).toBeCloseTo(expected[key], 9);
  });

  it('keeps a placement of the same frame (missing frame sizes count as the target) and scales one of another frame', () => {
    const size = { w: 400, h: 200 };
    expect(rebase(frame(2, -10, 5), size)).toEqual(frame(2, -10, 5));
    expect(rebase({ scale: 2, dx: -10, dy: 5 }, size)).toEqual(frame(2, -10, 5));
    expect(rebase({ scale: 2, dx: -20, dy: 30, refW: 440, refH: 520 }, size)).toEqual(frame(1, -10, 15));
    // only the width ratio scales the image; dy follows the height ratio
    expect(rebase({ scale: 1, dx: 10, dy: 10, refW: 110, refH: 520 }, size)).toEqual(frame(2, 20, 5));
  });

  it.each([null, undefined, {}, { scale: 0, dx: 0, dy: 0 }, { scale: 1, dx: NaN, dy: 0 }, { scale: 1, dx: 0, dy: 0, refW: -5 }, 'x'])(
    'a missing or unusable placement (%j) becomes the cover fit',
    (stored) => {
      expect(rebase(stored, { w: 400, h: 200 })).toEqual(coverFit({ w: 400, h: 200 }));
    },
  );
});

describe('zooming and dragging', () => {
  it('wheel zoom keeps the point under the pointer, steps by 0.04 and stops at 0.05', () => {
    const start = frame(1.3, -150, 0);
    for (const [px, py] of [[0, 0], [220, 260], [37, 191]]) {
      const up = wheelZoom(start, -120, px, py);
      expect(up.scale).toBeCloseTo(1.34, 12);
      expect(imagePointAt(up, px, py)[0]).toBeCloseTo(imagePointAt(start, px, py)[0], 9);
      expect(imagePointAt(up, px, py)[1]).toBeCloseTo(imagePointAt(start, px, py)[1], 9);
    }
    expect(wheelZoom(start, 3, 0, 0).scale).toBeCloseTo(1.26, 12);
    expect(wheelZoom(frame(0.07, 0, 0), 100, 0, 0).scale).toBe(0.05);
    expect(wheelZoom(frame(0.05, 0, 0), 100, 0, 0).scale).toBe(0.05);
  });

  it('slider zoom keeps the frame centre; its range is half to twice the cover-fit scale', () => {
    const start = frame(1.3, -150, 0);
    const z = sliderZoom(start, 2);
    expect(imagePointAt(z, 110, 130)).toEqual(imagePointAt(start, 110, 130).map((v) => expect.closeTo(v, 9)));
    expect(sliderRange({ w: 400, h: 200 })).toEqual({ min: 0.65, max: 2.6, step: 0.01 });
  });

  it.each([
    [3, 3, false], [-3, 0, false], [3.5, 0, true], [0, -4, true],
  ])('a move of (%d, %d) starts a drag: %s', (mx, my, started) => {
    expect(dragStarted(mx, my)).toBe(started);
  });
});

describe('baking maths', () => {
  it('an image covering the frame maps the frame back into image pixels and fills the canvas', () => {
    const { src, dst } = bakeRects(frame(2, -40, -60), { w: 400, h: 300 });
    expect(src).toEqual({ x: 20, y: 30, w: 110, h: 130 });
    expect(dst).toEqual({ x: 0, y: 0, w: 880, h: 1040 });
  });

  it('a zoomed-out image keeps its proportions and lands where the editor showed it', () => {
    const t = frame(0.5, 60, 80);
    const { src, dst } = bakeRects(t, { w: 100, h: 100 });
    expect(src).toEqual({ x: 0, y: 0, w: 100, h: 100 });
    expect(dst).toEqual({ x: 240, y: 320, w: 200, h: 200 });
  });

  it('clips an image hanging over one edge; none is drawn when it lies outside the frame', () => {
    const { src, dst } = bakeRects(frame(1, 200, -10), { w: 100, h: 300 });
    expect(src).toEqual({ x: 0, y: 10, w: 20, h: 260 });
    expect(dst).toEqual({ x: 800, y: 0, w: 80, h: 1040 });
    expect(bakeRects(frame(1, 300, 0), { w: 100, h: 100 }).src).toBeNull();
  });

  it('a placement of another frame is re-based before baking', () => {
    expect(bakeRects({ scale: 4, dx: -80, dy: -120, refW: 440, refH: 520 }, { w: 400, h: 300 }).src).toEqual({ x: 20, y: 30, w: 110, h: 130 });
  });

  it('places an image in a box of any size as percentages of the box', () => {
    expect(boxPlacement(frame(1.3, -110, 26), { w: 400, h: 200 })).toEqual({ left: '-50%', top: '10%', width: '236.3636%' });
  });
});

describe('a stored cover on a card', () => {
  afterEach(() => vi.restoreAllMocks());

  function cardImage(w: number, h: number): HTMLImageElement {
    const img = document.createElement('img');
    Object.defineProperty(img, 'naturalWidth', { value: w });
    Object.defineProperty(img, 'naturalHeight', { value: h });
    return img;
  }

  it('drops a placement left on an 880×1040 image and fills the box, saving without stamping', () => {
    const save = vi.spyOn(store, 'saveProjects').mockImplementation(() => {});
    const project = { ...createProject('甲'), coverImage: 'data:image/jpeg;base64,x', coverTransform: frame(0.5, -30, 12) };
    const stamp = project.modifiedAt;
    const img = cardImage(880, 1040);
    placeCardCover(img, project);
    expect(project.coverTransform).toBeNull();
    expect(project.modifiedAt).toBe(stamp);
    expect(save).toHaveBeenCalledTimes(1);
    expect(img.classList.contains('is-placed')).toBe(false);
    expect(img.style.left).toBe('');
  });

  it('stores a placement re-based to the cover frame and positions the image by it', () => {
    const save = vi.spyOn(store, 'saveProjects').mockImplementation(() => {});
    const project = { ...createProject('乙'), coverImage: 'data:image/png;base64,x', coverTransform: { scale: 2.6, dx: -220, dy: 52, refW: 440, refH: 520 } };
    const img = cardImage(400, 200);
    placeCardCover(img, project);
    expect(project.coverTransform).toEqual(frame(1.3, -110, 26));
    expect(save).toHaveBeenCalledTimes(1);
    expect([img.style.left, img.style.top, img.style.width]).toEqual(['-50%', '10%', '236.3636%']);
    placeCardCover(img, project);
    expect(save).toHaveBeenCalledTimes(1);
  });
});
