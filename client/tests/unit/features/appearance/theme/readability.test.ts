import { describe, expect, it } from 'vitest';
import { computeThemeStyle } from '../../../../../src/features/appearance/theme/apply';
import { adjust, contrastRatio, hexOf, inkOn, luminance, readableText, settleSurface } from '../../../../../src/features/appearance/theme/color';
import { PRESETS, chromePalette, computePalette } from '../../../../../src/features/appearance/theme/palette';
import type { ThemeSettings } from '../../../../../src/features/appearance/theme/settings';

const settings = (patch: Partial<ThemeSettings> = {}): ThemeSettings => ({
  key: 'parchment', custom: null, cardOverride: null, chrome: null, image: null,
  opacity: 1, zoom: 1, panX: 0, panY: 0, transparency: null, ...patch,
});
const worst = (text: string, grounds: string[]) => Math.min(...grounds.map((g) => contrastRatio(text, g)));
const stops = (c: string) => [adjust(c, 0.02), adjust(c, -0.02)];

describe('readable text colours', () => {
  it('keeps a text that already reads and moves one that does not by the smallest step', () => {
    expect(readableText('#1a1610', ['#ffffff'])).toBe('#1a1610');
    // light text on a mid brown: no lighter colour reaches 4.5, so it goes dark
    const onBrown = readableText('#f2ebe4', ['#89785d']);
    expect(contrastRatio(onBrown, '#89785d')).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio(onBrown, '#000000')).toBeLessThan(contrastRatio('#f2ebe4', '#000000'));
    // an accent that is a little too light on white only darkens a little
    const accent = readableText('#6a8ad0', ['#ffffff']);
    expect(contrastRatio(accent, '#ffffff')).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio(accent, '#ffffff')).toBeLessThan(5.2);
  });

  it('with grounds no colour can satisfy, gives the closest one', () => {
    const c = readableText('#808080', ['#000000', '#ffffff']);
    expect(worst(c, ['#000000', '#ffffff'])).toBeGreaterThanOrEqual(worst('#808080', ['#000000', '#ffffff']));
  });

  it('moves mid-tone surfaces out of the middle, toward their palette side, and leaves others', () => {
    const dusk = settleSurface('#89785d', true);
    expect(contrastRatio('#f2ebe4', adjust(dusk, 0.02))).toBeGreaterThanOrEqual(4.5);
    expect(settleSurface('#89785d', false)).not.toBe(dusk); // a light palette lightens it instead
    expect(contrastRatio('#1a1610', adjust(settleSurface('#89785d', false), -0.02))).toBeGreaterThanOrEqual(4.5);
    expect(settleSurface('#ebe7de', false)).toBe('#ebe7de');
    expect(settleSurface('#2a241c', true)).toBe('#2a241c');
  });

  it.each(['#3c43b8', '#c2bf66', '#ce3b3b', '#808080'])('ink on a %s fill reads', (fill) => {
    expect(contrastRatio(inkOn(fill), fill)).toBeGreaterThanOrEqual(4.5);
  });
});

// The presets, and custom pairs across the range: near-black, mid greys either side of the dark
// threshold, saturated colours, near-white.
const PAIRS: [string, string, string][] = [
  ...PRESETS.map((p): [string, string, string] => [p.key, p.canvasFrom, p.canvasTo]),
  ['blue night', '#2a2f3a', '#1c2029'],
  ['mid grey', '#808080', '#808080'],
  ['light grey', '#b0b0b0', '#a8a8a8'],
  ['ochre', '#c89b3c', '#a87a2a'],
  ['deep blue', '#3050a0', '#203070'],
  ['cream', '#fbf3e4', '#efe2c8'],
];

describe('every palette reads', () => {
  it.each(PAIRS)('%s', (_name, from, to) => {
    const p = computePalette(from, to);
    const card = stops(p.surfaceCardSolid);
    const toolbar = [adjust(p.muted, 0.02), adjust(p.muted, -0.02)];
    const pairs: [string, string, string[]][] = [
      ['text', p.text, card], ['textMuted', p.textMuted, card],
      ['accentText', p.accentText, card], ['dangerText', p.dangerText, card], ['successText', p.successText, card],
      ['textOnCanvas', p.textOnCanvas, [from, to]], ['textOnCanvasMuted', p.textOnCanvasMuted, [from, to]],
      ['textOnInput', p.textOnInput, [p.input]],
      ['textHeading', p.textHeading, toolbar], ['textSecondary', p.textSecondary, toolbar],
      ['accentInk', p.accentInk, [p.accent]], ['dangerInk', p.dangerInk, [p.danger]],
      ['bookCardText', p.bookCardText, [p.bookCardBg]],
    ];
    const low = pairs.filter(([, c, g]) => worst(c, g) < 4.5).map(([n, c, g]) => `${n} ${c} ${worst(c, g).toFixed(2)}`);
    expect(low).toEqual([]);
  });

  it.each(['#16120e', '#777777', '#e6e0d4', '#2b3a4a', '#c89b3c'])('a %s sidebar reads', (t) => {
    const c = chromePalette(t);
    for (const text of [c.chromeText, c.chromeTextMuted, c.navActiveText, c.navHoverText]) expect(contrastRatio(text, t)).toBeGreaterThanOrEqual(4.5);
  });
});

describe('overrides and pictures', () => {
  it.each([
    ['#ffffff', '#ffffff'], ['#202020', '#202020'],
    // mid-tones no text reads on are nudged toward the side of the better text
    ['#8a7a60', 'lighter'], ['#5577aa', 'lighter'], ['#6a4a8a', 'darker'],
  ])('a %s card override gets texts that read on it', (c, shown) => {
    const s = computeThemeStyle(settings({ key: 'dusk', cardOverride: c }), false);
    const card = s.props['--vl-surface-card-solid']!;
    if (shown.startsWith('#')) expect(card).toBe(shown);
    else expect(luminance(card) > luminance(c)).toBe(shown === 'lighter');
    for (const prop of ['--vl-text-on-card', '--vl-text-muted', '--vl-modal-text', '--vl-accent-text', '--vl-danger-text', '--vl-success-text']) {
      expect(worst(s.props[prop]!, stops(card)), prop).toBeGreaterThanOrEqual(4.5);
    }
  });

  it('over a picture the dialogs stay opaque and typed text reads on the translucent input', () => {
    const s = computeThemeStyle(settings({ key: 'dusk' }), true);
    expect(s.props['--vl-modal-bg']).toMatch(/^linear-gradient\(180deg, #[0-9a-f]{6} 0%, #[0-9a-f]{6} 100%\)$/);
    expect(s.props['--vl-surface-card']).toMatch(/^rgba\(.*0\.75\)$/);
    const input = hexOf(s.props['--vl-surface-input']!.replace(/rgba\((\d+), (\d+), (\d+).*/, (_m, r, g, b) =>
      `#${[r, g, b].map((v: string) => Number(v).toString(16).padStart(2, '0')).join('')}`));
    const card = hexOf(s.props['--vl-modal-bg']);
    const seen = `#${[1, 3, 5].map((i) => Math.round(parseInt(input.slice(i, i + 2), 16) * 0.85 + parseInt(card.slice(i, i + 2), 16) * 0.15)
      .toString(16).padStart(2, '0')).join('')}`;
    expect(contrastRatio(s.props['--vl-text-on-input']!, seen)).toBeGreaterThanOrEqual(4.5);
  });
});
