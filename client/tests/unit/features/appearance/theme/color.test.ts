import { describe, expect, it } from 'vitest';
import { adjust, alpha, contrastText, currentLineColor, hexOf, hsl, isDark, luminance, mix, mutedText, parseHex, rgbToHsl } from '../../../../../src/features/appearance/theme/color';

describe('colour parsing', () => {
  it.each([
    ['#abcdef', { r: 171, g: 205, b: 239 }],
    ['AbCdEf', { r: 171, g: 205, b: 239 }],
    ['#abcdef99', { r: 171, g: 205, b: 239 }],
    ['#abc', { r: 219, g: 211, b: 198 }],
    ['#zzzzzz', { r: 219, g: 211, b: 198 }],
    ['', { r: 219, g: 211, b: 198 }],
  ])('%s', (c, rgb) => expect(parseHex(c)).toEqual(rgb));
});

describe('colour arithmetic', () => {
  it.each([
    ['mix half way, rounded', mix('#000000', '#ffffff', 0.5), '#808080'],
    ['mix t clamped above', mix('#000000', '#102030', 7), '#102030'],
    ['mix t clamped below', mix('#102030', '#ffffff', -1), '#102030'],
    ['mix of a bad colour uses the neutral', mix('bad', 'bad', 0.3), '#dbd3c6'],
    ['adjust lightness down', adjust('#ff0000', -0.25), '#800000'],
    ['adjust saturation to grey', adjust('#ff0000', 0, -1), '#808080'],
    ['adjust lightness clamps at white', adjust('#ffffff', 0.3), '#ffffff'],
    ['adjust lightness clamps at black', adjust('#000000', -0.5), '#000000'],
    ['hsl green', hsl(1 / 3, 1, 0.5), '#00ff00'],
    ['hsl hue wraps', hsl(4 / 3, 1, 0.5), '#00ff00'],
    ['hsl saturation clamps', hsl(0, 3, 0.5), '#ff0000'],
    ['alpha form', alpha('#102030', 0.5), 'rgba(16, 32, 48, 0.5)'],
    ['alpha of a bad colour', alpha('x', 1), 'rgba(219, 211, 198, 1)'],
  ])('%s', (_n, got, want) => expect(got).toBe(want));

  it('rgb → hsl of a pure hue', () => {
    expect(rgbToHsl({ r: 0, g: 0, b: 255 })).toEqual({ h: 2 / 3, s: 1, l: 0.5 });
  });
});

describe('luminance and text colours', () => {
  it.each([
    ['#ffffff', 1, false, '#1a1610'],
    ['#000000', 0, true, '#f2ebe4'],
    // the dark threshold 0.42 falls between greys 173 and 174
    ['#adadad', undefined, true, '#f2ebe4'],
    ['#aeaeae', undefined, false, '#1a1610'],
  ])('%s', (c, lum, dark, text) => {
    if (lum !== undefined) expect(luminance(c)).toBeCloseTo(lum, 10);
    expect(isDark(c)).toBe(dark);
    expect(contrastText(c)).toBe(text);
  });

  it('muted text is dimmed on dark ground and lightened on light ground', () => {
    expect(mutedText('#000000', '#f2ebe4')).toBe(adjust('#f2ebe4', -0.14, -0.06));
    expect(mutedText('#ffffff', '#1a1610')).toBe(adjust('#1a1610', 0.18, 0.06));
    expect(luminance(mutedText('#000000', '#f2ebe4'))).toBeLessThan(luminance('#f2ebe4'));
    expect(luminance(mutedText('#ffffff', '#1a1610'))).toBeGreaterThan(luminance('#1a1610'));
  });

  it.each([
    ['#000000', 'rgba(255, 216, 102, 0.16)'],
    ['#ffffff', 'rgba(26, 22, 16, 0.09)'],
  ])('current line on %s', (c, want) => expect(currentLineColor(c)).toBe(want));
});

describe('hex of a CSS value', () => {
  it.each([
    ['#123456ff', undefined, '#123456'],
    ['linear-gradient(180deg, #aabbcc 0%, #000000 100%)', undefined, '#aabbcc'],
    ['rgba(1, 2, 3, 0.5)', undefined, '#e8e2d6'],
    ['rgba(1, 2, 3, 0.5)', '#16120e', '#16120e'],
    [undefined, '#010203', '#010203'],
  ])('%s', (v, fb, want) => expect(hexOf(v, fb)).toBe(want));
});
