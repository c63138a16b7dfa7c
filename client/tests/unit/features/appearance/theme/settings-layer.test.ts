import { beforeEach, describe, expect, it } from 'vitest';
import { opacityFromSlider, placeImage, wheelZoomDelta, zoomAround } from '../../../../../src/features/appearance/theme/bg-layer';
import { migrateThemeKeyFromEditorPrefs, parseImageRecord, readThemeSettings, THEME_KEYS } from '../../../../../src/features/appearance/theme/settings';

beforeEach(() => localStorage.clear());

describe('stored theme records', () => {
  it('an empty store reads as the defaults', () => {
    expect(readThemeSettings(localStorage)).toEqual({
      key: 'parchment', custom: null, cardOverride: null, chrome: null, image: null,
      opacity: 1, zoom: 1, panX: 0, panY: 0, transparency: null,
    });
  });

  it.each([
    [THEME_KEYS.bg, 'neon', 'key', 'parchment'],
    [THEME_KEYS.bg, 'sage', 'key', 'sage'],
    [THEME_KEYS.zoom, '9', 'zoom', 5],
    [THEME_KEYS.zoom, '0.001', 'zoom', 0.05],
    [THEME_KEYS.zoom, 'abc', 'zoom', 1],
    [THEME_KEYS.opacity, '1.5', 'opacity', 1],
    [THEME_KEYS.opacity, '-1', 'opacity', 0],
    [THEME_KEYS.opacity, '', 'opacity', 1],
    [THEME_KEYS.panX, '-0.25', 'panX', -0.25],
    [THEME_KEYS.panY, 'NaN', 'panY', 0],
    [THEME_KEYS.cardOverride, 'red', 'cardOverride', null],
    [THEME_KEYS.chrome, '#A0b0C0', 'chrome', '#A0b0C0'],
    [THEME_KEYS.custom, '{"canvasFrom":"#000000"}', 'custom', null],
    [THEME_KEYS.custom, '{oops', 'custom', null],
    [THEME_KEYS.transparency, 'false', 'transparency', false],
  ])('%s = %j reads %s as %j', (key, raw, field, want) => {
    localStorage.setItem(key, raw);
    expect(readThemeSettings(localStorage)[field as keyof ReturnType<typeof readThemeSettings>]).toEqual(want);
  });

  it.each([
    ['data:image/png;base64,AAA', { v: 1, kind: 'inline', dataUrl: 'data:image/png;base64,AAA' }],
    ['"data:image/png;base64,AAA"', { v: 1, kind: 'inline', dataUrl: 'data:image/png;base64,AAA' }],
    ['{"image":"data:image/jpeg;base64,BB"}', { v: 1, kind: 'inline', dataUrl: 'data:image/jpeg;base64,BB' }],
    ['{"v":2,"kind":"host-file","name":"background.jpg","mime":"image/jpeg"}', { v: 2, kind: 'host-file', name: 'background.jpg', mime: 'image/jpeg' }],
    ['{"v":2,"kind":"idb-blob"}', { v: 2, kind: 'idb-blob', name: 'background', mime: 'image/jpeg' }],
    ['{"v":2,"kind":"ftp"}', null],
    ['not json', null],
  ])('image record %s', (raw, want) => expect(parseImageRecord(raw)).toEqual(want));

  it('an absent theme key takes the editor paper key once; a present one is kept', () => {
    localStorage.setItem('vellam_novel_editor_prefs', JSON.stringify({ paperKey: 'dusk' }));
    migrateThemeKeyFromEditorPrefs(localStorage);
    expect(localStorage.getItem(THEME_KEYS.bg)).toBe('dusk');
    localStorage.setItem(THEME_KEYS.bg, 'white');
    migrateThemeKeyFromEditorPrefs(localStorage);
    expect(localStorage.getItem(THEME_KEYS.bg)).toBe('white');
    localStorage.clear();
    localStorage.setItem('vellam_novel_editor_prefs', JSON.stringify({ paperKey: 'rainbow' }));
    migrateThemeKeyFromEditorPrefs(localStorage);
    expect(localStorage.getItem(THEME_KEYS.bg)).toBeNull();
  });
});

describe('image placement', () => {
  it('covers the viewport, zooms from the top-left corner and pans by viewport fractions', () => {
    // 1000 × 500 image in a 1000 × 1000 viewport: the height decides
    expect(placeImage(1000, 1000, 1000, 500, { zoom: 1, panX: 0, panY: 0 })).toEqual({ left: 0, top: 0, scale: 2, width: 2000, height: 1000 });
    expect(placeImage(800, 600, 400, 400, { zoom: 0.5, panX: 0.25, panY: -0.5 })).toEqual({ left: 200, top: -300, scale: 1, width: 400, height: 400 });
    expect(placeImage(800, 600, 400, 400, { zoom: 9, panX: 0, panY: 0 }).scale).toBe(10); // zoom 9 → 5
  });

  it('zooming around a point keeps that point over the same image point', () => {
    const W = 800, H = 600, iw = 400, ih = 300;
    const before = { zoom: 1, panX: 0.1, panY: -0.05 };
    const after = zoomAround(before, 2.5, 300, 200, W, H);
    const imagePoint = (v: typeof before) => {
      const p = placeImage(W, H, iw, ih, v);
      return [(300 - p.left) / p.scale, (200 - p.top) / p.scale];
    };
    const [x0, y0] = imagePoint(before);
    const [x1, y1] = imagePoint(after);
    expect(after.zoom).toBe(2.5);
    expect(x1).toBeCloseTo(x0!, 9);
    expect(y1).toBeCloseTo(y0!, 9);
    expect(zoomAround(before, 50, 0, 0, W, H).zoom).toBe(5);
  });

  it.each([
    [-40, 0.01], [40, -0.01], [-100, 0.03], [-10, 0.01], [1000, -0.08], [0, 0],
  ])('wheel deltaY %d zooms by %d', (dy, want) => expect(wheelZoomDelta(dy)).toBeCloseTo(want, 10));

  it.each([[150, 1], [-3, 0], [42, 0.42], [NaN, 1]])('opacity slider %d → %d', (v, want) => expect(opacityFromSlider(v)).toBe(want));
});
