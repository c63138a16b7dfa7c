// The workspace palette derived from a canvas colour pair, the chrome (sidebar and headers)
// palette, and the root style property each field sets. Derived palettes are cached per preset key.

import {
  adjust, alpha, contrastText, currentLineColor, hexOf, hsl, inkOn, isDark, isHexColor, mix, mutedText, readableText, rgbToHsl,
  parseHex, settleSurface, verticalGradient,
} from './color';

export type PresetKey = 'parchment' | 'white' | 'sage' | 'dusk';
export interface CanvasPair { canvasFrom: string; canvasTo: string }
export interface Preset extends CanvasPair { key: PresetKey; label: string }

export interface ChromePalette {
  chrome: string; chromeBorder: string; chromeDivider: string; chromeText: string; chromeTextMuted: string;
  chromeLogoSub: string; chromeLogoGrad: string; chromeControlBg: string; chromeControlBorder: string;
  navActiveBg: string; navActiveText: string; navActiveAccent: string; navHoverBg: string; navHoverText: string;
}

export interface Palette extends ChromePalette {
  dark: boolean;
  canvas: string; body: string; shell: string; shellGlow: string;
  muted: string; card: string; paper: string; modal: string; toolbar: string; soft: string; headerTint: string;
  settings: string; input: string; surfaceCardSolid: string;
  text: string; textMuted: string; textOnCanvas: string; textOnCanvasMuted: string; textOnCard: string;
  textOnCardMuted: string; textHeading: string; textSecondary: string; textOnInput: string;
  modalText: string; modalTextMuted: string;
  border: string; borderSoft: string;
  accent: string; accentBg: string; accentRing: string; accentWarm: string; accentWarmBg: string;
  success: string; danger: string; dangerBg: string; infoBg: string; brandDark: string; brandLight: string;
  bookCardBg: string; shadowSm: string; shadowMd: string; shadowLg: string;
  overlayLight: string; overlayDark: string; highlight: string; currentLineBg: string;
  /** Accent, danger and success as text on cards and inputs; ink on accent and danger fills; text on the book card. */
  accentText: string; dangerText: string; successText: string; accentInk: string; dangerInk: string; bookCardText: string;
}

export const PRESETS: readonly Preset[] = [
  { key: 'parchment', label: '羊皮米色', canvasFrom: '#e8e2d6', canvasTo: '#dbd3c6' },
  { key: 'white', label: '素白', canvasFrom: '#f5f5f2', canvasTo: '#ececea' },
  { key: 'sage', label: '灰绿', canvasFrom: '#e4ebe0', canvasTo: '#d5dfd4' },
  { key: 'dusk', label: '夜间墨', canvasFrom: '#242018', canvasTo: '#1a1612' },
];

export function presetByKey(key: unknown): Preset | undefined {
  return PRESETS.find((p) => p.key === key);
}

export const PARCHMENT: Preset = PRESETS[0]!;

export const DEFAULT_CHROME: ChromePalette = {
  chrome: 'rgba(22, 18, 14, 0.92)',
  chromeBorder: 'rgba(140, 110, 80, 0.35)',
  chromeDivider: 'rgba(210, 180, 140, 0.3)',
  chromeText: '#ece2d4',
  chromeTextMuted: '#e2c6a3',
  chromeLogoSub: '#b8a27b',
  chromeLogoGrad: 'linear-gradient(135deg, #f5e7d3, #e2c6a3)',
  chromeControlBg: 'rgba(255, 255, 255, 0.06)',
  chromeControlBorder: 'rgba(200, 170, 130, 0.22)',
  navActiveBg: 'rgba(235, 205, 167, 0.25)',
  navActiveText: '#ffefcf',
  navActiveAccent: '#e8bc7e',
  navHoverBg: 'rgba(255, 240, 210, 0.15)',
  navHoverText: '#f7e5cc',
};

/** The colour the default chrome is drawn in. */
export const DEFAULT_CHROME_COLOR = '#16120e';

export const PALETTE_PROPERTIES: Readonly<Record<Exclude<keyof Palette, 'dark'>, string>> = {
  canvas: '--vl-canvas-bg', body: '--vl-body-bg', border: '--vl-border', borderSoft: '--vl-border-soft',
  muted: '--vl-surface-muted', paper: '--vl-surface-paper', card: '--vl-surface-card', soft: '--vl-surface-soft',
  headerTint: '--vl-surface-header-tint', input: '--vl-surface-input', toolbar: '--vl-surface-toolbar',
  settings: '--vl-surface-settings', text: '--vl-text-primary', textMuted: '--vl-text-muted',
  textOnCanvas: '--vl-text-on-canvas', textOnCanvasMuted: '--vl-text-on-canvas-muted',
  textOnCard: '--vl-text-on-card', textOnCardMuted: '--vl-text-on-card-muted', textHeading: '--vl-text-heading',
  textSecondary: '--vl-text-secondary', textOnInput: '--vl-text-on-input', accent: '--vl-accent',
  accentBg: '--vl-accent-bg', accentRing: '--vl-accent-ring', accentWarm: '--vl-accent-warm',
  accentWarmBg: '--vl-accent-warm-bg', success: '--vl-success', danger: '--vl-danger', dangerBg: '--vl-danger-bg',
  brandDark: '--vl-brand-dark', brandLight: '--vl-brand-light', surfaceCardSolid: '--vl-surface-card-solid',
  shadowMd: '--vl-shadow-md', overlayLight: '--vl-overlay-light', highlight: '--vl-highlight',
  chrome: '--vl-chrome-bg', chromeBorder: '--vl-chrome-border', chromeDivider: '--vl-chrome-divider',
  chromeText: '--vl-chrome-text', chromeTextMuted: '--vl-chrome-text-muted', chromeLogoSub: '--vl-chrome-logo-sub',
  chromeLogoGrad: '--vl-chrome-logo-grad', chromeControlBg: '--vl-chrome-control-bg',
  chromeControlBorder: '--vl-chrome-control-border', navActiveBg: '--vl-nav-active-bg',
  navActiveText: '--vl-nav-active-text', navActiveAccent: '--vl-nav-active-accent', navHoverBg: '--vl-nav-hover-bg',
  navHoverText: '--vl-nav-hover-text', shell: '--vl-shell-bg', shellGlow: '--vl-shell-glow', modal: '--vl-modal-bg',
  modalText: '--vl-modal-text', modalTextMuted: '--vl-modal-text-muted', currentLineBg: '--vl-current-line-bg',
  bookCardBg: '--vl-book-card-bg', shadowSm: '--vl-shadow-sm', shadowLg: '--vl-shadow-lg',
  overlayDark: '--vl-overlay-dark', infoBg: '--vl-info-bg',
  accentText: '--vl-accent-text', dangerText: '--vl-danger-text', successText: '--vl-success-text',
  accentInk: '--vl-accent-ink', dangerInk: '--vl-danger-ink', bookCardText: '--vl-book-card-text',
};

const BOOK_CARD_BG = '#3d3228';

/** The gradient stops of a card surface. */
const cardStops = (c: string) => [adjust(c, 0.02), adjust(c, -0.02)];

export interface CardTexts {
  text: string; textMuted: string; accentText: string; dangerText: string; successText: string;
}

/**
 * The texts on a card surface, each moved in lightness until it reads at 4.5:1 on the card's
 * gradient and on the card tinted by its own colour (selected rows, badges, notes).
 */
export function cardTexts(cardBase: string, accent: string, danger: string, success: string, dark: boolean): CardTexts {
  const stops = cardStops(cardBase);
  const text = readableText(contrastText(cardBase), stops);
  const tinted = (c: string, a: number) => [...stops, mix(stops[1]!, c, a)];
  // a colour that has to move is saturated first, so that a lightened red still reads as red
  const coloured = (c: string, grounds: string[]) => {
    const plain = readableText(c, grounds);
    return plain === c ? c : readableText(adjust(c, 0, 0.3), grounds);
  };
  return {
    text,
    textMuted: readableText(mutedText(cardBase, text), stops),
    accentText: coloured(accent, tinted(accent, dark ? 0.18 : 0.12)),
    dangerText: coloured(danger, tinted(danger, dark ? 0.18 : 0.1)),
    successText: coloured(success, tinted(success, 0.3)),
  };
}

export function canvasGradient(from: string, to: string): string {
  return `linear-gradient(145deg, ${from} 0%, ${to} 100%)`;
}

/** The full palette of a canvas pair (chrome fields: the default chrome). */
export function computePalette(from: string, to: string): Palette {
  const mid = mix(from, to, 0.5);
  const dark = isDark(mid);
  const pick = (d: number, l: number) => (dark ? d : l);
  const canvas = canvasGradient(from, to);

  // surfaces in the middle greys, where no text colour reads well, are moved out of them
  const muted = settleSurface(adjust(mid, pick(0.18, -0.08)), dark);
  const cardBase = settleSurface(adjust(mid, pick(0.35, 0.05)), dark);
  const input = settleSurface(adjust(mid, pick(0.45, 0.1)), dark, 0);
  const card = verticalGradient(cardBase);

  const canvasStops = [from, to, mid];
  const textOnCanvas = readableText(contrastText(mid), canvasStops);
  const headingBase = adjust(muted, 0.02);
  const toolbarStops = [headingBase, adjust(muted, -0.02), muted];
  const textHeading = readableText(contrastText(headingBase), toolbarStops);

  const glow = dark
    ? [alpha(adjust(mid, 0.08), 0.22), alpha(adjust(mid, 0.04), 0.16)]
    : [alpha(adjust(mid, -0.06), 0.14), alpha(adjust(mid, -0.1), 0.1)];

  const { h, s } = rgbToHsl(parseHex(mid));
  const accent = hsl((h + 0.55) % 1, s + 0.25, pick(0.58, 0.48));
  const accentWarm = hsl((h + 0.08) % 1, s + 0.3, pick(0.55, 0.5));
  const danger = hsl(0, 0.6, pick(0.52, 0.46));
  const success = hsl(0.35, 0.55, pick(0.52, 0.44));
  const texts = cardTexts(cardBase, accent, danger, success, dark);
  const { text, textMuted } = texts;

  return {
    dark,
    canvas, body: canvas, shell: canvas,
    shellGlow: `radial-gradient(circle at 20% 30%, ${glow[0]} 0%, transparent 38%), radial-gradient(circle at 80% 70%, ${glow[1]} 0%, transparent 42%)`,
    muted, card, paper: card, modal: card, toolbar: verticalGradient(muted),
    soft: alpha(muted, 0.45), headerTint: alpha(cardBase, 0.42), settings: adjust(muted, 0.02),
    input, surfaceCardSolid: cardBase,
    textOnCanvas, textOnCanvasMuted: readableText(mutedText(mid, textOnCanvas), canvasStops),
    text, textOnCard: text, modalText: text,
    textMuted, textOnCardMuted: textMuted, modalTextMuted: textMuted,
    textOnInput: readableText(contrastText(input), [input]),
    textHeading, textSecondary: readableText(mutedText(headingBase, textHeading), toolbarStops),
    border: adjust(mid, pick(0.25, -0.15)), borderSoft: adjust(mid, pick(0.15, -0.08)),
    accent, accentBg: alpha(accent, pick(0.18, 0.12)), accentRing: alpha(accent, 0.45),
    accentWarm, accentWarmBg: alpha(accentWarm, pick(0.18, 0.12)),
    success,
    danger, dangerBg: alpha(danger, pick(0.18, 0.1)),
    infoBg: alpha(accent, pick(0.15, 0.08)),
    brandDark: adjust(mid, pick(0.08, -0.12), 0.1), brandLight: adjust(mid, pick(0.18, 0.08), 0.05),
    bookCardBg: BOOK_CARD_BG,
    shadowSm: dark ? alpha('#000000', 0.25) : alpha(mid, 0.08),
    shadowMd: dark ? alpha('#000000', 0.35) : alpha(mid, 0.12),
    shadowLg: dark ? alpha('#000000', 0.45) : alpha(mid, 0.18),
    overlayLight: alpha('#ffffff', pick(0.08, 0.5)),
    overlayDark: alpha('#000000', pick(0.6, 0.25)),
    highlight: alpha('#ffd866', pick(0.25, 0.35)),
    currentLineBg: currentLineColor(cardBase),
    accentText: texts.accentText, dangerText: texts.dangerText, successText: texts.successText,
    accentInk: inkOn(accent), dangerInk: inkOn(danger),
    bookCardText: readableText('#e2c6a3', [BOOK_CARD_BG, mix(BOOK_CARD_BG, '#ffffff', 0.2)]),
    ...DEFAULT_CHROME,
  };
}

/** The chrome palette of a chrome colour; anything but "#rrggbb" gives the default chrome. */
export function chromePalette(t: unknown): ChromePalette {
  if (!isHexColor(t)) return { ...DEFAULT_CHROME };
  const dark = isDark(t);
  const pick = (d: number, l: number) => (dark ? d : l);
  // the sidebar's texts read on its colour, on its active and hover rows, and where the canvas
  // shows a little through it
  const activeBase = adjust(t, pick(0.15, -0.05));
  const hoverBase = adjust(t, pick(0.2, -0.03));
  const grounds = [t, mix(t, '#000000', 0.08), mix(t, '#ffffff', 0.08), mix(t, activeBase, pick(0.25, 0.18)), mix(t, hoverBase, 0.15)];
  const text = readableText(contrastText(t), grounds);
  const textMuted = readableText(mutedText(t, text), grounds);
  const a = adjust(t, pick(0.22, -0.12));
  return {
    chrome: alpha(t, 0.92),
    chromeBorder: alpha(a, 0.35),
    chromeDivider: alpha(adjust(t, pick(0.35, 0.15)), 0.3),
    chromeText: text,
    chromeTextMuted: textMuted,
    chromeLogoSub: adjust(text, pick(-0.08, 0.1)),
    chromeLogoGrad: `linear-gradient(135deg, ${adjust(text, 0.05)}, ${textMuted})`,
    chromeControlBg: dark ? 'rgba(255, 255, 255, 0.06)' : 'rgba(0, 0, 0, 0.04)',
    chromeControlBorder: alpha(a, 0.22),
    navActiveBg: alpha(activeBase, pick(0.25, 0.18)),
    navActiveText: readableText(adjust(text, pick(0.05, -0.05)), grounds),
    navActiveAccent: readableText(adjust(textMuted, pick(0.08, -0.08)), grounds, 3),
    navHoverBg: alpha(hoverBase, 0.15),
    navHoverText: readableText(adjust(text, pick(0.03, -0.03)), grounds),
  };
}

/**
 * The translucent chrome used over a background image. `chromeColor` is the colour the palette
 * was made from; a chrome palette stores its colour only in rgba() form, which has no hex to find.
 */
export function glassChrome(p: ChromePalette, chromeColor?: string | null): ChromePalette {
  const t = isHexColor(chromeColor) ? chromeColor : hexOf(p.chrome, DEFAULT_CHROME_COLOR);
  const dark = isDark(t);
  const pick = (d: number, l: number) => (dark ? d : l);
  const r = adjust(t, pick(0.22, -0.12));
  const i = adjust(t, pick(0.35, 0.15));
  return {
    ...p,
    chrome: alpha(t, 0.58),
    chromeBorder: alpha(r, 0.28),
    chromeDivider: alpha(i, 0.22),
    chromeControlBg: dark ? 'rgba(255, 255, 255, 0.08)' : 'rgba(0, 0, 0, 0.06)',
    chromeControlBorder: alpha(r, 0.18),
    navActiveBg: alpha(adjust(t, pick(0.15, -0.05)), pick(0.32, 0.24)),
    navHoverBg: alpha(adjust(t, pick(0.2, -0.03)), 0.22),
  };
}

// ---- derivation cache ----

const derived = new Map<string, Palette>();

/** The palette of a theme key, computed once per key and pair. */
export function derivePalette(key: string, pair: CanvasPair): Palette {
  const cacheKey = key === 'custom' ? `custom:${pair.canvasFrom}:${pair.canvasTo}` : key;
  let p = derived.get(cacheKey);
  if (!p) {
    // keep one custom pair: a colour picker being dragged would otherwise fill the cache
    if (key === 'custom') for (const k of derived.keys()) if (k.startsWith('custom:')) derived.delete(k);
    p = computePalette(pair.canvasFrom, pair.canvasTo);
    derived.set(cacheKey, p);
  }
  return p;
}

/** Forgets every derived palette (the settings screen's cache clearing). */
export function clearThemeDerivationCache(): void {
  derived.clear();
}

export function derivationCacheSize(): number {
  return derived.size;
}
