// Contrast of text against its real background, measured in the page. `probeContrast` runs inside
// the page (page.evaluate): it finds every visible text, input value and icon, works out the colour
// behind it by walking up its ancestors and compositing their backgrounds (every colour stop of a
// gradient counts, so the worst stop decides), and marks the ones that sit on an image, a canvas or
// the window's background picture for sampling. `measureScreen` samples those from a screenshot
// taken with all text made transparent, and returns every measured pair with its ratio and the
// ratio it needs (4.5, or 3 for large text and icons).

/** Runs in the page. Returns { items, needsSample }. Must not use anything from this module's scope. */
export function probeContrast() {
  const W = innerWidth;
  const H = innerHeight;
  const COLOR = /rgba?\([^)]*\)|color\(srgb[^)]*\)/g;

  const parse = (s) => {
    let m = /^rgba?\(([^)]*)\)$/.exec(s);
    if (m) {
      const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
    }
    m = /^color\(srgb ([^)]*)\)$/.exec(s);
    if (m) {
      const p = m[1].split(/[\s/]+/).filter(Boolean).map(Number);
      return { r: p[0] * 255, g: p[1] * 255, b: p[2] * 255, a: p.length > 3 ? p[3] : 1 };
    }
    return null;
  };
  const over = (top, below) => {
    const a = top.a + below.a * (1 - top.a);
    if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
    const ch = (k) => (top[k] * top.a + below[k] * below.a * (1 - top.a)) / a;
    return { r: ch('r'), g: ch('g'), b: ch('b'), a };
  };
  const key = (c) => `${Math.round(c.r)},${Math.round(c.g)},${Math.round(c.b)},${c.a.toFixed(2)}`;
  const uniq = (list) => [...new Map(list.map((c) => [key(c), c])).values()];

  /** Splits a computed background-image into its layers (top first). */
  const layers = (img) => {
    if (!img || img === 'none') return [];
    const out = [];
    let depth = 0;
    let start = 0;
    for (let i = 0; i < img.length; i++) {
      const ch = img[i];
      if (ch === '(') depth++;
      else if (ch === ')') depth--;
      else if (ch === ',' && depth === 0) {
        out.push(img.slice(start, i).trim());
        start = i + 1;
      }
    }
    out.push(img.slice(start).trim());
    return out;
  };

  const opacityCache = new Map();
  const opacityOf = (el) => {
    if (!el || el.nodeType !== 1) return 1;
    if (opacityCache.has(el)) return opacityCache.get(el);
    const v = Number(getComputedStyle(el).opacity) * opacityOf(el.parentElement);
    opacityCache.set(el, v);
    return v;
  };

  /**
   * The colours that can be behind content of `el` (its own background included unless `skipOwn`).
   * Returns { colors, sample } where sample means an image or the page's background picture is
   * behind and only a screenshot can tell.
   */
  const behind = (el, skipOwn = false) => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.push(e);
    // from the element outwards, collect backgrounds until one is opaque
    const stack = [];
    let opaque = false;
    for (let i = 0; i < chain.length && !opaque; i++) {
      const e = chain[i];
      if (i === 0 && skipOwn) continue;
      const cs = getComputedStyle(e);
      const op = opacityOf(e);
      if (e.tagName === 'IMG' || e.tagName === 'CANVAS' || e.tagName === 'VIDEO') return { colors: [], sample: true };
      const ls = layers(cs.backgroundImage);
      if (ls.some((l) => l.startsWith('url(') || l.startsWith('image-set('))) return { colors: [], sample: true };
      const bg = parse(cs.backgroundColor) ?? { r: 0, g: 0, b: 0, a: 0 };
      const entry = { color: { ...bg, a: bg.a * op }, layers: [] };
      for (const l of ls) {
        const stops = (l.match(COLOR) ?? []).map(parse).filter(Boolean).map((c) => ({ ...c, a: c.a * op }));
        if (stops.length) entry.layers.push(stops);
      }
      stack.push(entry);
      if (entry.color.a >= 0.999) opaque = true;
      // a gradient layer whose every stop is opaque hides everything below it
      if (entry.layers.some((st) => st.every((c) => c.a >= 0.999))) opaque = true;
    }
    if (!opaque) {
      if (document.documentElement.classList.contains('vl-theme-has-bg')) return { colors: [], sample: true };
      stack.push({ color: { r: 255, g: 255, b: 255, a: 1 }, layers: [] });
    }
    // composite from the bottom up: each element's colour, then its layers bottom to top
    let colors = [{ r: 0, g: 0, b: 0, a: 0 }];
    for (let i = stack.length - 1; i >= 0; i--) {
      const { color, layers: ls } = stack[i];
      colors = colors.map((c) => over(color, c));
      for (let j = ls.length - 1; j >= 0; j--) colors = uniq(ls[j].flatMap((stop) => colors.map((c) => over(stop, c))));
    }
    return { colors: uniq(colors), sample: false };
  };

  /** True when something that paints lies above `el` at (x, y), other than el's own content. */
  const covered = (el, x, y) => {
    const hits = document.elementsFromPoint(x, y);
    for (const h of hits) {
      if (h === el || h.contains(el) || el.contains(h)) return false;
      const cs = getComputedStyle(h);
      const paints = (parse(cs.backgroundColor)?.a ?? 0) > 0 || cs.backgroundImage !== 'none'
        || ['IMG', 'CANVAS', 'VIDEO', 'IFRAME'].includes(h.tagName);
      if (paints) return true;
    }
    return false;
  };

  const describe = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 4; e = e.parentElement) {
      let s = e.tagName.toLowerCase();
      if (e.id) s += `#${e.id}`;
      else if (typeof e.className === 'string' && e.className.trim()) s += '.' + e.className.trim().split(/\s+/).slice(0, 2).join('.');
      parts.unshift(s);
      if (e.id) break;
    }
    return parts.join(' > ');
  };

  const TEXT_INPUTS = new Set(['', 'text', 'password', 'email', 'search', 'number', 'tel', 'url']);
  const items = [];
  let needsSample = false;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
  for (let el = walker.nextNode(); el; el = walker.nextNode()) {
    if (['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT', 'OPTION', 'OPTGROUP'].includes(el.tagName)) continue;
    if (el.closest('svg')) continue;
    let kind = null;
    let text = '';
    let rect = null;
    if (el.tagName === 'INPUT' && TEXT_INPUTS.has(el.getAttribute('type') ?? '')) {
      if (!el.value) continue;
      kind = 'input';
      text = el.type === 'password' ? '••••' : el.value;
    } else if (el.tagName === 'TEXTAREA') {
      if (!el.value) continue;
      kind = 'input';
      text = el.value;
    } else if (el.tagName === 'SELECT') {
      kind = 'input';
      text = el.selectedOptions[0]?.textContent ?? '';
    } else if (el.tagName === 'I' && /\bfa-/.test(el.className)) {
      kind = 'icon';
    } else {
      const node = [...el.childNodes].find((n) => n.nodeType === 3 && n.textContent.trim());
      if (!node) continue;
      kind = 'text';
      text = el.textContent.trim();
      const range = document.createRange();
      range.selectNodeContents(node);
      rect = [...range.getClientRects()].find((r) => r.width > 0 && r.height > 0) ?? null;
      if (!rect) continue;
    }
    if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
    if (el.closest(':disabled, [aria-disabled="true"], [inert]')) continue;
    const cs = getComputedStyle(el);
    if (!rect) {
      const r = el.getBoundingClientRect();
      const pl = parseFloat(cs.paddingLeft) || 0;
      const pt = parseFloat(cs.paddingTop) || 0;
      rect = { left: r.left + pl, top: r.top + pt, width: Math.max(0, r.width - pl - (parseFloat(cs.paddingRight) || 0)),
        height: Math.max(0, r.height - pt - (parseFloat(cs.paddingBottom) || 0)) };
    }
    if (rect.width < 1 || rect.height < 1) continue;
    const x = rect.left + Math.min(rect.width / 2, 6);
    const y = rect.top + rect.height / 2;
    if (x < 0 || y < 0 || x >= W || y >= H) continue;
    if (covered(el, x, y)) continue;
    if (opacityOf(el) < 0.01) continue;

    // the text's colour(s): a gradient clipped to the text counts stop by stop
    const clipText = /text/.test(cs.backgroundClip) || /text/.test(cs.webkitBackgroundClip ?? '');
    let fgs;
    if (clipText) {
      fgs = (cs.backgroundImage.match(COLOR) ?? []).map(parse).filter(Boolean);
    } else {
      const fill = parse(cs.webkitTextFillColor);
      fgs = [fill && fill.a > 0 ? fill : parse(cs.color)];
    }
    const op = opacityOf(el);
    fgs = fgs.filter(Boolean).map((c) => ({ ...c, a: c.a * op })).filter((c) => c.a > 0.02);
    if (fgs.length === 0) continue;
    const bg = behind(el, clipText);
    const size = parseFloat(cs.fontSize);
    const weight = Number(cs.fontWeight) || 400;
    const large = size >= 24 || (size >= 18.66 && weight >= 700);
    const need = kind === 'icon' || large ? 3 : 4.5;
    if (bg.sample) needsSample = true;
    items.push({
      kind, need, text: text.slice(0, 40), where: describe(el), fg: fgs, bg: bg.colors, sample: bg.sample,
      rect: { x: rect.left, y: rect.top, w: Math.min(rect.width, W - rect.left), h: Math.min(rect.height, H - rect.top) },
    });
  }
  return { items, needsSample };
}

/** Runs in the page: the pixel colours of a PNG (base64) at the given points. */
export async function samplePixels({ png, points }) {
  const img = new Image();
  img.src = `data:image/png;base64,${png}`;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const g = c.getContext('2d', { willReadFrequently: true });
  g.drawImage(img, 0, 0);
  const sx = img.naturalWidth / innerWidth;
  return points.map((pts) => pts.map(([x, y]) => {
    const d = g.getImageData(Math.min(c.width - 1, Math.round(x * sx)), Math.min(c.height - 1, Math.round(y * sx)), 1, 1).data;
    return { r: d[0], g: d[1], b: d[2], a: 1 };
  }));
}

const HIDE_TEXT = `*, *::before, *::after, ::placeholder { color: transparent !important; -webkit-text-fill-color: transparent !important;
  caret-color: transparent !important; text-shadow: none !important; text-decoration-color: transparent !important; }`;

function luminance(c) {
  const f = (v) => {
    const x = v / 255;
    return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
}

function over(top, below) {
  const a = top.a + below.a * (1 - top.a);
  const ch = (k) => (top[k] * top.a + below[k] * below.a * (1 - top.a)) / a;
  return { r: ch('r'), g: ch('g'), b: ch('b'), a };
}

export function ratio(fg, bg) {
  const seen = fg.a < 1 ? over(fg, bg) : fg;
  const a = luminance(seen);
  const b = luminance(bg);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

export const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')
  + (c.a < 0.999 ? `/${c.a.toFixed(2)}` : '');

/**
 * Measures the current screen: every visible text with its worst ratio over the colours that can
 * be behind it. Returns [{ where, text, kind, need, ratio, fg, bg }].
 */
export async function measureScreen(page) {
  const { items, needsSample } = await page.evaluate(probeContrast);
  if (needsSample) {
    const style = await page.addStyleTag({ content: HIDE_TEXT });
    const png = (await page.screenshot()).toString('base64');
    await style.evaluate((el) => el.remove());
    const points = items.filter((i) => i.sample).map(({ rect: r }) => {
      const pts = [];
      for (const fx of [0.15, 0.5, 0.85]) for (const fy of [0.2, 0.5, 0.8]) pts.push([r.x + r.w * fx, r.y + r.h * fy]);
      return pts;
    });
    const sampled = await page.evaluate(samplePixels, { png, points });
    items.filter((i) => i.sample).forEach((i, k) => { i.bg = sampled[k]; });
  }
  return items.map((i) => {
    let worst = null;
    for (const f of i.fg) {
      for (const b of i.bg) {
        const r = ratio(f, b);
        if (!worst || r < worst.ratio) worst = { ratio: r, fg: f, bg: b };
      }
    }
    return { where: i.where, text: i.text, kind: i.kind, need: i.need, sampled: i.sample,
      ratio: worst ? worst.ratio : Infinity, fg: worst ? hex(worst.fg) : '', bg: worst ? hex(worst.bg) : '' };
  });
}
