// Colour arithmetic of the theme. Colours are six-digit hex strings with a leading "#"; every
// helper accepts bad input (it reads as the neutral rgb(219, 211, 198)) and never throws.

export interface Rgb { r: number; g: number; b: number }
export interface Hsl { h: number; s: number; l: number }

const FALLBACK: Rgb = { r: 219, g: 211, b: 198 };
const HEX6 = /^[0-9a-fA-F]{6}$/;
const HEX_IN = /#[0-9a-fA-F]{6}/;
export const DARK_LUMINANCE = 0.42;
/** The two text colours of the palette: on dark and on light grounds. */
export const LIGHT_TEXT = '#f2ebe4';
export const DARK_TEXT = '#1a1610';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clamp01 = (v: number) => clamp(Number.isFinite(v) ? v : 0, 0, 1);
const byte = (v: number) => clamp(Math.round(v), 0, 255);

/** True for a stored colour value of the form "#rrggbb". */
export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && value.length === 7 && value[0] === '#' && HEX6.test(value.slice(1));
}

export function parseHex(c: string): Rgb {
  const s = String(c ?? '').replace(/#/g, '').slice(0, 6);
  if (!HEX6.test(s)) return { ...FALLBACK };
  return { r: parseInt(s.slice(0, 2), 16), g: parseInt(s.slice(2, 4), 16), b: parseInt(s.slice(4, 6), 16) };
}

export function toHex({ r, g, b }: Rgb): string {
  return '#' + [r, g, b].map((v) => byte(v).toString(16).padStart(2, '0')).join('');
}

export function rgbToHsl({ r, g, b }: Rgb): Hsl {
  const R = r / 255, G = g / 255, B = b / 255;
  const max = Math.max(R, G, B), min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return { h: 0, s: 0, l };
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === R) h = (G - B) / d + (G < B ? 6 : 0);
  else if (max === G) h = (B - R) / d + 2;
  else h = (R - G) / d + 4;
  return { h: h / 6, s, l };
}

function hueChannel(p: number, q: number, t: number): number {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

export function hslToRgb({ h, s, l }: Hsl): Rgb {
  if (s === 0) return { r: byte(l * 255), g: byte(l * 255), b: byte(l * 255) };
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return {
    r: byte(hueChannel(p, q, h + 1 / 3) * 255),
    g: byte(hueChannel(p, q, h) * 255),
    b: byte(hueChannel(p, q, h - 1 / 3) * 255),
  };
}

/** HSL to hex, saturation and lightness clamped to 0..1, hue taken modulo 1. */
export function hsl(h: number, s: number, l: number): string {
  return toHex(hslToRgb({ h: ((h % 1) + 1) % 1, s: clamp01(s), l: clamp01(l) }));
}

export function mix(a: string, b: string, t: number): string {
  const A = parseHex(a), B = parseHex(b), k = clamp01(t);
  return toHex({ r: A.r + (B.r - A.r) * k, g: A.g + (B.g - A.g) * k, b: A.b + (B.b - A.b) * k });
}

export function adjust(c: string, dl: number, ds = 0): string {
  const { h, s, l } = rgbToHsl(parseHex(c));
  return toHex(hslToRgb({ h, s: clamp01(s + ds), l: clamp01(l + dl) }));
}

export function luminance(c: string): number {
  const lin = (v: number) => {
    const x = v / 255;
    return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  const { r, g, b } = parseHex(c);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function isDark(c: string): boolean {
  return luminance(c) <= DARK_LUMINANCE;
}

export function contrastText(c: string): string {
  return luminance(c) > DARK_LUMINANCE ? DARK_TEXT : LIGHT_TEXT;
}

export function mutedText(bg: string, text: string): string {
  return isDark(bg) ? adjust(text, -0.14, -0.06) : adjust(text, 0.18, 0.06);
}

export function alpha(c: string, a: number): string {
  const { r, g, b } = parseHex(c);
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

/** The hex colour a CSS value starts with or contains (gradients), else the fallback. */
export function hexOf(value: unknown, fallback = '#e8e2d6'): string {
  const s = typeof value === 'string' ? value : '';
  if (s.startsWith('#')) return s.slice(0, 7);
  return s.match(HEX_IN)?.[0] ?? fallback;
}

export function currentLineColor(c: string): string {
  return isDark(c) ? alpha('#ffd866', 0.16) : alpha(contrastText(c), 0.09);
}

export function verticalGradient(c: string): string {
  return `linear-gradient(180deg, ${adjust(c, 0.02)} 0%, ${adjust(c, -0.02)} 100%)`;
}

/** The contrast ratio of two colours, 1 to 21. */
export function contrastRatio(a: string, b: string): number {
  const x = luminance(a);
  const y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

const worstContrast = (c: string, grounds: readonly string[]) => Math.min(...grounds.map((g) => contrastRatio(c, g)));

/** Body text needs 4.5:1 against what is behind it. */
export const TEXT_CONTRAST = 4.5;

/**
 * `text` when it reaches `min` against every ground; otherwise the same hue moved in lightness,
 * by the smallest step that reaches it (lighter or darker, whichever needs less). When no
 * lightness reaches it, the one that comes closest.
 */
export function readableText(text: string, grounds: readonly string[], min = TEXT_CONTRAST): string {
  if (worstContrast(text, grounds) >= min) return text;
  const { h, s, l } = rgbToHsl(parseHex(text));
  let best = text;
  let bestRatio = worstContrast(text, grounds);
  for (let step = 0.01; step <= 1.0001; step += 0.01) {
    for (const dir of [1, -1]) {
      const ll = l + dir * step;
      if (ll < -0.005 || ll > 1.005) continue;
      const c = toHex(hslToRgb({ h, s, l: clamp01(ll) }));
      const r = worstContrast(c, grounds);
      if (r >= min) return c;
      if (r > bestRatio) {
        best = c;
        bestRatio = r;
      }
    }
  }
  return best;
}


/**
 * A surface of the palette moved out of the middle greys, where neither the light nor the dark
 * text colour is readable on its gradient: darker in a dark palette, lighter in a light one,
 * until its own text reaches 4.5:1 with a little to spare. A surface that is fine stays as it is.
 */
export function settleSurface(c: string, dark: boolean, spread = 0.02): string {
  const MARGIN = TEXT_CONTRAST + 0.3;
  const stops = (x: string) => [adjust(x, spread), adjust(x, -spread)];
  if (worstContrast(LIGHT_TEXT, stops(c)) >= MARGIN || worstContrast(DARK_TEXT, stops(c)) >= MARGIN) return c;
  let x = c;
  for (let i = 0; i < 100; i++) {
    x = adjust(x, dark ? -0.01 : 0.01);
    if (worstContrast(dark ? LIGHT_TEXT : DARK_TEXT, stops(x)) >= MARGIN) break;
  }
  return x;
}

/** The better of the light and dark text colours on a fill (button ink), made readable. */
export function inkOn(fill: string): string {
  const pick = contrastRatio(LIGHT_TEXT, fill) >= contrastRatio(DARK_TEXT, fill) ? LIGHT_TEXT : DARK_TEXT;
  return readableText(pick === LIGHT_TEXT ? '#ffffff' : pick, [fill]);
}
