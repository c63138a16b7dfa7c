// Map arithmetic: extent and clamping, zoom and fitting, the unit scale and its labels, the
// grid's label places, the landmark hit test, upload sizes and the placement of floating menus.
import { describe, expect, it } from 'vitest';
import type { Location, ProjectMap } from '../../../../../src/core/model';
import {
  sideWindow,
  activeScale, clampPoint, fitView, formatUnits, gridLabel, gridLines, hitLandmark, labelPlaces, labelStyle, mapExtent, placeBeside,
  readScaleInput, scaleBar, scaleHint, toMap, toScreen, uploadSize, zoomAt, type View,
} from '../../../../../src/features/bible/maps/geometry';

const map = (over: Partial<ProjectMap> = {}): ProjectMap => ({
  id: 'm', label: '世界地图', url: '', width: 2048, height: 1152, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0, ...over,
});

describe('extent and coordinates', () => {
  it('puts the origin at the centre of the extent: a landmark at 0, 0 sits in the middle of the image', () => {
    const v: View = { scale: 0.5, offsetX: 10, offsetY: 20 };
    const extent = mapExtent(map());
    expect(toScreen(v, extent, 0, 0)).toEqual({ x: 10 + 1024 * 0.5, y: 20 + 576 * 0.5 });
    expect(toMap(v, extent, 10 + 1024 * 0.5 + 40, 20 + 576 * 0.5 - 30)).toEqual({ x: 80, y: -60 });
  });

  it('a blank map takes the record size as its extent, whatever the window', () => {
    expect(mapExtent(map({ url: '', width: 3000, height: 1000 }))).toEqual({ width: 3000, height: 1000 });
    expect(mapExtent(map({ width: 0, height: NaN }), { width: 640, height: 480 })).toEqual({ width: 640, height: 480 });
    expect(mapExtent(null)).toEqual({ width: 2048, height: 1152 });
  });

  it.each([
    ['past the right and bottom edges', 5000, 900, { x: 1019, y: 571 }],
    ['past the left and top edges', -1030, -577, { x: -1019, y: -571 }],
    ['inside', 12.5, -3, { x: 12.5, y: -3 }],
    ['not a number', NaN, 0, { x: 0, y: 0 }],
  ])('clamps a landmark %s to 5 units inside the image', (_, x, y, want) => {
    expect(clampPoint(x, y, { width: 2048, height: 1152 })).toEqual(want);
  });

  it('never clamps tighter than ±5 on a tiny extent', () => {
    expect(clampPoint(100, -100, { width: 4, height: 4 })).toEqual({ x: 5, y: -5 });
  });
});

describe('zoom and fitting', () => {
  it('clamps zoom steps that would pass 8 or 0.2, keeping the point under the pointer', () => {
    const v = zoomAt({ scale: 7.9, offsetX: 0, offsetY: 0 }, 1.1, 100, 50);
    expect(v.scale).toBe(8);
    expect(v.offsetX).toBeCloseTo(100 - (100 / 7.9) * 8);
    expect(zoomAt({ scale: 0.21, offsetX: 0, offsetY: 0 }, 0.9, 0, 0).scale).toBe(0.2);
  });

  it('keeps a stored view unless forced, and fits the extent centred otherwise', () => {
    const canvas = { width: 1024, height: 800 };
    const stored = map({ viewScale: 12, viewOffsetX: 30, viewOffsetY: 0 });
    expect(fitView(stored, mapExtent(stored), canvas, false)).toEqual({ scale: 8, offsetX: 30, offsetY: 0 });
    const fitted = fitView(stored, mapExtent(stored), canvas, true);
    expect(fitted.scale).toBe(0.5);
    expect(fitted).toEqual({ scale: 0.5, offsetX: 0, offsetY: (800 - 576) / 2 });
    // a small map is not blown up beyond 3
    expect(fitView(map({ width: 10, height: 10 }), { width: 10, height: 10 }, canvas, false).scale).toBe(3);
  });
});

describe('unit scale', () => {
  it.each([
    [400, 80, '5'], [800, 80, '10'], [1600, 80, '20'], [400, 3, '133'], [40, 80, '0.5'], [-4, 80, '-0.05'],
    [-0.1, 80, '0'], [120, 80, '1.5'], [80, 80, '1'],
  ])('writes map value %d at %d per unit as %s', (value, per, want) => {
    expect(formatUnits(value, per)).toBe(want);
  });

  it('labels the grid with units only when a scale is set', () => {
    expect(gridLabel(1200, { worldPerUnit: 80, unitLabel: '里' })).toBe('15里');
    expect(gridLabel(-399.6, null)).toBe('-400');
  });

  it('counts a scale as set only when enabled with a positive number; a blank unit reads 单位', () => {
    const p = (s: unknown) => ({ mapCoordScale: s }) as never;
    expect(activeScale(p({ enabled: true, worldPerUnit: 80, unitLabel: '里' }))).toEqual({ worldPerUnit: 80, unitLabel: '里' });
    expect(activeScale(p({ enabled: true, worldPerUnit: 80, unitLabel: ' ' }))?.unitLabel).toBe('单位');
    expect(activeScale(p({ enabled: false, worldPerUnit: 80, unitLabel: '里' }))).toBeNull();
    expect(activeScale(p({ enabled: true, worldPerUnit: 0, unitLabel: '里' }))).toBeNull();
  });

  it('writes the hint amount with the decimals of its size', () => {
    expect(scaleHint({ worldPerUnit: 80, unitLabel: '里' })).toBe('已启用：主刻度约 5.0 里/格（地标坐标不变）');
    expect(scaleHint({ worldPerUnit: 3, unitLabel: '尺' })).toBe('已启用：主刻度约 133 尺/格（地标坐标不变）');
    expect(scaleHint({ worldPerUnit: 1000, unitLabel: '万' })).toBe('已启用：主刻度约 0.40 万/格（地标坐标不变）');
    expect(scaleHint(null)).toBe('未启用时显示默认数字坐标（每 80 一格）');
  });

  it.each([
    ['', '里', '请输入有效的世界坐标对应值（大于 0）'],
    ['0', '里', '请输入有效的世界坐标对应值（大于 0）'],
    ['-3', '里', '请输入有效的世界坐标对应值（大于 0）'],
    ['80', '  ', '请输入单位名称（如里、公里）'],
  ])('refuses amount %j with unit %j', (amount, unit, error) => {
    expect(readScaleInput(amount, unit)).toEqual({ error });
  });

  it('chooses the bar count closest to 88 px and hides a bar shorter than 56 px', () => {
    expect(scaleBar({ worldPerUnit: 80, unitLabel: '里' }, 1)).toEqual({ count: 1, length: 80 });
    expect(scaleBar({ worldPerUnit: 10, unitLabel: '里' }, 0.5)).toEqual({ count: 20, length: 100 });
    expect(scaleBar({ worldPerUnit: 40, unitLabel: '里' }, 0.2)).toEqual({ count: 10, length: 80 });
    expect(scaleBar({ worldPerUnit: 200, unitLabel: '里' }, 1)).toEqual({ count: 1, length: 140 });
    expect(scaleBar({ worldPerUnit: 0.01, unitLabel: '里' }, 0.2)).toBeNull();
  });
});

describe('grid labels', () => {
  it('labels major lines only, skipping those near the edges, too close together or over the scale bar', () => {
    // origin at screen 500, zoom 0.1: majors every 40 px
    const lines = gridLines(500 - 1024 * 0.1, 1024, 0.1, 1000);
    expect(lines.filter((l) => l.kind === 'axis').map((l) => l.pos)).toEqual([500]);
    // majors are 40 px apart, so every other one is labelled; the axis itself never is
    expect(labelPlaces(lines, 1000).map((l) => l.value)).toEqual([-4800, -4000, -3200, -2400, -1600, -800, 400, 1200, 2000, 2800, 3600, 4400]);
    expect(labelPlaces(lines, 1000, 168).every((l) => l.pos >= 168)).toBe(true);
    expect(labelPlaces(gridLines(2, 0, 1, 1000), 1000).some((l) => l.pos < 4)).toBe(false);
  });
});

describe('landmark hit test', () => {
  const v: View = { scale: 1, offsetX: 0, offsetY: 0 };
  const extent = { width: 200, height: 200 };
  const loc = (id: string, x: number, y: number, extra: Partial<Location> = {}): Location => ({ id, name: id, x, y, ...extra });
  const width = () => 40;

  it('finds a label before a dot, the last landmark first, then the nearest dot within 18 px', () => {
    const a = loc('a', 0, 0);
    const b = loc('b', 0, 4); // its label box covers a's label
    // label of b: x from 112 to 152, y from 104 - 8 - 16 = 80 to 104 - 8 + 4 = 100
    expect(hitLandmark([a, b], v, extent, 130, 90, width)?.id).toBe('b');
    expect(hitLandmark([a, b], v, extent, 101, 101, width)?.id).toBe('a');
    expect(hitLandmark([a, b], v, extent, 100, 110, width)?.id).toBe('b');
    expect(hitLandmark([a, b], v, extent, 80, 140, width)).toBeNull();
  });

  it('reads missing or tiny style fields as their defaults', () => {
    expect(labelStyle({ id: 'x', fontSize: 4, fontFamily: 'comic' })).toEqual({
      fontSize: 16, fontColor: '#3c2a1b', fontWeight: 'bold', fontStyle: 'normal', fontFamily: 'song', fontUnderline: false,
    });
  });
});

describe('uploads and menus', () => {
  it('scales an upload down to 4096 px on its long side and leaves smaller ones alone', () => {
    expect(uploadSize(8192, 3000)).toEqual({ width: 4096, height: 1500, scaled: true });
    expect(uploadSize(1000, 6000)).toEqual({ width: 683, height: 4096, scaled: true });
    expect(uploadSize(4096, 100)).toEqual({ width: 4096, height: 100, scaled: false });
  });

  it('places the style menu above-right of the label and flips it left at the window edge', () => {
    const label = { left: 100, right: 160, top: 200, bottom: 230 };
    expect(placeBeside(label, 240, 150, 1400, 900, true)).toEqual({ left: 166, top: 44 });
    expect(placeBeside(label, 240, 40, 1400, 900, false)).toEqual({ left: 166, top: 236 });
    const atRight = { left: 1300, right: 1360, top: 100, bottom: 130 };
    expect(placeBeside(atRight, 240, 150, 1400, 900, true)).toEqual({ left: 1054, top: 6 });
  });
});

describe('side list window', () => {
  // rows are 52 px and six extra rows are drawn on each side
  it.each([
    ['panel at the top, list at the top', 1000, 0, 0, 520, { start: 0, end: 16 }],
    ['scrolled into the list', 1000, 40, 5240, 520, { start: 94, end: 116 }],
    ['a list below what shows draws only the rows ahead', 1000, 2000, 0, 520, { start: 0, end: 6 }],
    ['list scrolled past', 10, 0, 5000, 520, { start: 10, end: 10 }],
    ['a short list is drawn whole', 3, 0, 0, 800, { start: 0, end: 3 }],
    ['no height yet', 50, 0, 0, 0, { start: 0, end: 6 }],
  ])('%s', (_name, count, listTop, scrollTop, height, expected) => {
    expect(sideWindow(count, listTop, scrollTop, height)).toEqual(expected);
  });
});
