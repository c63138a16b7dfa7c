// Turns the stored theme into root style properties and classes, and applies them to the document.
// `computeThemeStyle` is pure; `applyTheme` writes it to the root and fires `vellam:theme-bg`.

import { DARK_TEXT, LIGHT_TEXT, alpha, contrastRatio, currentLineColor, hexOf, mix, readableText, settleSurface, verticalGradient } from './color';
import { PALETTE_PROPERTIES, PARCHMENT, cardTexts, chromePalette, derivePalette, glassChrome, presetByKey, type CanvasPair, type ChromePalette } from './palette';
import { THEME_KEYS, readThemeSettings, writeThemeValue, type KeyValueStorage, type ThemeKey, type ThemeSettings } from './settings';

export interface ThemeStyle {
  key: ThemeKey;
  dark: boolean;
  hasImage: boolean;
  /** The stored key named a custom pair that is missing: the theme fell back to parchment. */
  fellBack: boolean;
  props: Record<string, string>;
}

export const THEME_EVENT = 'vellam:theme-bg';
export const THEME_CLASSES = { dark: 'vl-theme-dark', hasBg: 'vl-theme-has-bg', transparency: 'vl-theme-transparency' } as const;

const CHROME_FIELDS: readonly (keyof ChromePalette)[] = [
  'chrome', 'chromeBorder', 'chromeDivider', 'chromeText', 'chromeTextMuted', 'chromeLogoSub', 'chromeLogoGrad',
  'chromeControlBg', 'chromeControlBorder', 'navActiveBg', 'navActiveText', 'navActiveAccent', 'navHoverBg', 'navHoverText',
];

export function themePair(s: Pick<ThemeSettings, 'key' | 'custom'>): { key: ThemeKey; pair: CanvasPair; fellBack: boolean } {
  if (s.key === 'custom') {
    if (s.custom) return { key: 'custom', pair: s.custom, fellBack: false };
    return { key: 'parchment', pair: PARCHMENT, fellBack: true };
  }
  return { key: s.key, pair: presetByKey(s.key) ?? PARCHMENT, fellBack: false };
}

export function computeThemeStyle(s: ThemeSettings, hasImage: boolean): ThemeStyle {
  const { key, pair, fellBack } = themePair(s);
  const pal = derivePalette(key, pair);
  const props: Record<string, string> = {};
  for (const [field, prop] of Object.entries(PALETTE_PROPERTIES)) props[prop] = String(pal[field as keyof typeof PALETTE_PROPERTIES]);
  props['--vl-canvas-bg'] = pal.canvas;
  props['--vl-body-bg'] = pal.canvas;
  props['--vl-text-primary'] = pal.textOnCard;
  props['--vl-text-muted'] = pal.textOnCardMuted;

  // a chosen card colour in the middle greys, where no text reads on it, is nudged to the side
  // of the text that comes closer
  const c = s.cardOverride ? settleSurface(s.cardOverride, contrastRatio(LIGHT_TEXT, s.cardOverride) > contrastRatio(DARK_TEXT, s.cardOverride)) : null;
  if (c) {
    const grad = verticalGradient(c);
    const t = cardTexts(c, pal.accent, pal.danger, pal.success, pal.dark);
    props['--vl-surface-card'] = props['--vl-surface-paper'] = props['--vl-modal-bg'] = grad;
    props['--vl-surface-card-solid'] = c;
    props['--vl-text-primary'] = props['--vl-text-on-card'] = props['--vl-text-heading'] = props['--vl-modal-text'] = t.text;
    props['--vl-text-secondary'] = props['--vl-text-muted'] = props['--vl-modal-text-muted'] = t.textMuted;
    props['--vl-accent-text'] = t.accentText;
    props['--vl-danger-text'] = t.dangerText;
    props['--vl-success-text'] = t.successText;
  }

  const chrome = chromePalette(s.chrome);
  const setChrome = (p: ChromePalette) => {
    for (const f of CHROME_FIELDS) props[PALETTE_PROPERTIES[f]] = p[f];
  };
  setChrome(chrome);

  let lineBase = c ?? pal.surfaceCardSolid;
  if (hasImage) {
    const u = hexOf(pal.muted, mix(PARCHMENT.canvasFrom, PARCHMENT.canvasTo, 0.5));
    const d = hexOf(c ?? pal.surfaceCardSolid, u);
    props['--vl-surface-muted'] = alpha(u, 0.6);
    props['--vl-surface-card'] = props['--vl-surface-paper'] = alpha(d, 0.75);
    // dialogs and menus stay opaque over the picture: what lies behind must not show through
    props['--vl-modal-bg'] = verticalGradient(d);
    props['--vl-surface-card-solid'] = alpha(d, 0.7);
    const inputHex = hexOf(pal.input, d);
    props['--vl-surface-input'] = alpha(inputHex, 0.85);
    // the translucent input lets the card or the muted surface under it through: its text must
    // read on either mixture
    props['--vl-text-on-input'] = readableText(pal.textOnInput, [inputHex, mix(d, inputHex, 0.85), mix(u, inputHex, 0.85)]);
    props['--vl-surface-toolbar'] = alpha(hexOf(pal.toolbar, u), 0.6);
    props['--vl-surface-settings'] = alpha(hexOf(pal.settings, u), 0.7);
    setChrome(glassChrome(chrome, s.chrome));
    lineBase = d;
  }
  props['--vl-current-line-bg'] = currentLineColor(lineBase);
  return { key, dark: pal.dark, hasImage, fellBack, props };
}

export interface ApplyThemeOptions {
  storage?: KeyValueStorage | null;
  /** Whether a background image is shown right now (the image layer reports it). */
  hasImage?: boolean;
  root?: HTMLElement;
}

/** Applies the stored theme to the document root and fires `vellam:theme-bg` with {key}. */
export function applyTheme(opts: ApplyThemeOptions = {}): ThemeStyle {
  const settings = readThemeSettings(opts.storage);
  const style = computeThemeStyle(settings, Boolean(opts.hasImage));
  if (style.fellBack) writeThemeValue(THEME_KEYS.bg, 'parchment', opts.storage);
  const root = opts.root ?? document.documentElement;
  root.dataset.vlTheme = style.key;
  root.classList.toggle(THEME_CLASSES.dark, style.dark);
  root.classList.toggle(THEME_CLASSES.hasBg, style.hasImage);
  root.classList.toggle(THEME_CLASSES.transparency, style.hasImage);
  for (const [prop, value] of Object.entries(style.props)) root.style.setProperty(prop, value);
  window.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: { key: style.key } }));
  return style;
}
