import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { applyTheme, computeThemeStyle, THEME_EVENT } from '../../../../../src/features/appearance/theme/apply';
import {
  PALETTE_PROPERTIES, PARCHMENT, chromePalette, clearThemeDerivationCache, computePalette, derivationCacheSize,
  derivePalette, glassChrome, DEFAULT_CHROME,
} from '../../../../../src/features/appearance/theme/palette';
import { readThemeSettings, THEME_KEYS, type ThemeSettings } from '../../../../../src/features/appearance/theme/settings';

const settings = (patch: Partial<ThemeSettings> = {}): ThemeSettings => ({
  key: 'parchment', custom: null, cardOverride: null, chrome: null, image: null,
  opacity: 1, zoom: 1, panX: 0, panY: 0, transparency: null, ...patch,
});

describe('palette from a canvas pair', () => {
  it('parchment is light, dusk is dark', () => {
    const light = computePalette('#e8e2d6', '#dbd3c6');
    expect(light.dark).toBe(false);
    expect(light.canvas).toBe('linear-gradient(145deg, #e8e2d6 0%, #dbd3c6 100%)');
    expect(light.textOnCanvas).toBe('#1a1610');
    expect(light.shadowSm).toBe('rgba(226, 219, 206, 0.08)'); // mid = #e2dbce
    expect(light.overlayLight).toBe('rgba(255, 255, 255, 0.5)');

    const dark = computePalette('#242018', '#1a1612');
    expect(dark.dark).toBe(true);
    expect(dark.textOnCanvas).toBe('#f2ebe4');
    expect(dark.shadowLg).toBe('rgba(0, 0, 0, 0.45)');
    expect(dark.overlayDark).toBe('rgba(0, 0, 0, 0.6)');
  });

  it('accents on a grey, dark mid', () => {
    const p = computePalette('#808080', '#808080');
    expect(p.dark).toBe(true);
    expect(p.accent).toBe('#799faf'); // HSL(0.55, 0.25, 0.58)
    expect(p.accentRing).toBe('rgba(121, 159, 175, 0.45)');
    expect(p.success).toBe('#41c84f'); // HSL(0.35, 0.55, 0.52)
    expect(p.danger).toBe('#ce3b3b'); // HSL(0, 0.6, 0.52)
    expect(p.dangerBg).toBe('rgba(206, 59, 59, 0.18)');
    expect(p.bookCardBg).toBe('#3d3228');
  });

  it('card, paper and modal share the card gradient; the chrome is the default', () => {
    const p = computePalette('#e4ebe0', '#d5dfd4');
    expect(p.paper).toBe(p.card);
    expect(p.modal).toBe(p.card);
    expect(p.card).toMatch(/^linear-gradient\(180deg, #[0-9a-f]{6} 0%, #[0-9a-f]{6} 100%\)$/);
    expect(p.chrome).toBe(DEFAULT_CHROME.chrome);
  });
});

describe('chrome palettes', () => {
  it.each([[null], ['#fff'], ['white'], ['#12345']])('%s gives the default chrome', (c) => {
    expect(chromePalette(c)).toEqual(DEFAULT_CHROME);
  });

  it('a light chrome colour gets dark text and light controls', () => {
    const p = chromePalette('#ffffff');
    expect(p.chrome).toBe('rgba(255, 255, 255, 0.92)');
    expect(p.chromeText).toBe('#1a1610');
    expect(p.chromeControlBg).toBe('rgba(0, 0, 0, 0.04)');
  });

  it('glass chrome keeps the chosen colour (the rgba form holds no hex to find)', () => {
    expect(glassChrome(chromePalette(null)).chrome).toBe('rgba(22, 18, 14, 0.58)');
    const light = glassChrome(chromePalette('#ffffff'), '#ffffff');
    expect(light.chrome).toBe('rgba(255, 255, 255, 0.58)');
    expect(light.chromeText).toBe('#1a1610');
    expect(light.chromeControlBg).toBe('rgba(0, 0, 0, 0.06)');
  });
});

describe('derivation cache', () => {
  it('keeps one palette per preset and the latest custom pair, and clears', () => {
    clearThemeDerivationCache();
    const a = derivePalette('parchment', PARCHMENT);
    expect(derivePalette('parchment', PARCHMENT)).toBe(a);
    const c1 = derivePalette('custom', { canvasFrom: '#000000', canvasTo: '#111111' });
    const c2 = derivePalette('custom', { canvasFrom: '#ffffff', canvasTo: '#eeeeee' });
    expect(c2).not.toEqual(c1); // a changed custom pair is not served from the cache
    expect(derivationCacheSize()).toBe(2);
    clearThemeDerivationCache();
    expect(derivationCacheSize()).toBe(0);
    expect(derivePalette('parchment', PARCHMENT)).not.toBe(a);
  });

  it('the style sheet defaults equal the parchment palette', async () => {
    // CSS imports are stubbed in unit tests, so the file is read from disk
    const { readFileSync } = (await import('node:fs' as string)) as { readFileSync(p: string, enc: 'utf8'): string };
    const css = readFileSync('src/features/appearance/theme/parchment-defaults.css', 'utf8'); // tests run in client/
    const p = computePalette(PARCHMENT.canvasFrom, PARCHMENT.canvasTo);
    for (const [field, prop] of Object.entries(PALETTE_PROPERTIES)) {
      expect(css).toContain(`${prop}: ${(p as unknown as Record<string, string>)[field]};`);
    }
  });
});

describe('root style of the stored theme', () => {
  it('sets every property and the text aliases', () => {
    const s = computeThemeStyle(settings(), false);
    expect(Object.keys(s.props)).toHaveLength(Object.keys(PALETTE_PROPERTIES).length);
    expect(Object.values(s.props).every((v) => typeof v === 'string' && v && !v.includes('undefined'))).toBe(true);
    expect(s.props['--vl-text-primary']).toBe(s.props['--vl-text-on-card']);
  });

  it('a card override replaces the card surfaces and their texts', () => {
    const s = computeThemeStyle(settings({ cardOverride: '#202020' }), false);
    expect(s.props['--vl-surface-card-solid']).toBe('#202020');
    expect(s.props['--vl-surface-card']).toMatch(/^linear-gradient\(180deg/);
    expect(s.props['--vl-modal-bg']).toBe(s.props['--vl-surface-card']);
    for (const p of ['--vl-text-on-card', '--vl-text-heading', '--vl-modal-text', '--vl-text-primary']) expect(s.props[p]).toBe('#f2ebe4');
    expect(s.props['--vl-current-line-bg']).toBe('rgba(255, 216, 102, 0.16)');
  });

  it('with an image the surfaces turn translucent and the chrome to glass', () => {
    const s = computeThemeStyle(settings({ cardOverride: '#ffffff' }), true);
    expect(s.props['--vl-surface-card']).toBe('rgba(255, 255, 255, 0.75)');
    expect(s.props['--vl-surface-card-solid']).toBe('rgba(255, 255, 255, 0.7)');
    expect(s.props['--vl-surface-input']).toMatch(/^rgba\(\d+, \d+, \d+, 0\.85\)$/);
    expect(s.props['--vl-surface-muted']).toBe('rgba(211, 200, 180, 0.6)');
    expect(s.props['--vl-chrome-bg']).toBe('rgba(22, 18, 14, 0.58)');
    expect(s.props['--vl-current-line-bg']).toBe('rgba(26, 22, 16, 0.09)');
  });
});

describe('applying to the document', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    document.documentElement.className = '';
    document.documentElement.removeAttribute('style');
  });

  it('dusk marks the root dark and fires the theme event with its key', () => {
    localStorage.setItem(THEME_KEYS.bg, 'dusk');
    const seen: unknown[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(THEME_EVENT, on);
    applyTheme({ storage: localStorage });
    window.removeEventListener(THEME_EVENT, on);
    const root = document.documentElement;
    expect(root.dataset.vlTheme).toBe('dusk');
    expect(root.classList.contains('vl-theme-dark')).toBe(true);
    expect(root.style.getPropertyValue('--vl-text-on-canvas')).toBe('#f2ebe4');
    expect(seen).toEqual([{ key: 'dusk' }]);

    localStorage.setItem(THEME_KEYS.bg, 'white');
    applyTheme({ storage: localStorage, hasImage: true });
    expect(root.classList.contains('vl-theme-dark')).toBe(false);
    expect(root.classList.contains('vl-theme-has-bg')).toBe(true);
    expect(root.classList.contains('vl-theme-transparency')).toBe(true);
  });

  it('custom without its pair falls back to parchment and stores it', () => {
    localStorage.setItem(THEME_KEYS.bg, 'custom');
    expect(applyTheme({ storage: localStorage }).key).toBe('parchment');
    expect(localStorage.getItem(THEME_KEYS.bg)).toBe('parchment');
  });

  it('a custom pair is applied', () => {
    localStorage.setItem(THEME_KEYS.bg, 'custom');
    localStorage.setItem(THEME_KEYS.custom, JSON.stringify({ canvasFrom: '#000000', canvasTo: '#101010' }));
    applyTheme({ storage: localStorage });
    expect(document.documentElement.style.getPropertyValue('--vl-canvas-bg')).toBe('linear-gradient(145deg, #000000 0%, #101010 100%)');
    expect(readThemeSettings(localStorage).key).toBe('custom');
  });
});
