/**
 * The colours the two canvases draw with. They come from the theme: skilltree.css defines one
 * custom property per role (`--skilltree-card-fill` …) in terms of the theme's properties, and
 * this module resolves them through the style system, so a dark preset gives dark cards with
 * light names and a light one the parchment look. Canvas needs plain colours, so each role is
 * read from a hidden probe element's computed `color` and written as rgb()/rgba().
 */

export const PALETTE_ROLES = [
  'stage', 'grid', 'line', 'line-hot', 'endpoint', 'endpoint-pinned', 'endpoint-selected', 'endpoint-rim',
  'endpoint-inner', 'endpoint-inner-selected', 'card-fill', 'card-fill-strong', 'card-border', 'card-border-strong',
  'card-text', 'card-shadow', 'ring', 'ring-fill', 'marquee', 'muted-text',
] as const;
export type PaletteRole = (typeof PALETTE_ROLES)[number];
export type Palette = Record<PaletteRole, string>;

/** The parchment colours, used where the style system gives nothing (no theme loaded). */
export const PARCHMENT: Palette = {
  stage: '#fffcf5', grid: '#d6cfc0', line: '#b3926c', 'line-hot': '#8a5a28', endpoint: '#d9a066',
  'endpoint-pinned': '#b8863a', 'endpoint-selected': '#c07a2a', 'endpoint-rim': '#8a5a28', 'endpoint-inner': '#fcf3e0',
  'endpoint-inner-selected': '#fff8eb', 'card-fill': '#fffcf5', 'card-fill-strong': '#fff8eb', 'card-border': '#e2b87a',
  'card-border-strong': '#c07a2a', 'card-text': '#5a3d1e', 'card-shadow': 'rgba(0,0,0,0.12)', ring: '#c29a6b',
  'ring-fill': 'rgba(180,130,90,0.25)', marquee: '#c07a2a', 'muted-text': '#9a8468',
};

const clamp255 = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 255);

/** A computed colour as canvas takes it everywhere: rgb()/rgba() stay, color(srgb …) is converted. */
export function canvasColour(computed: string): string | null {
  const text = computed.trim();
  if (/^rgba?\(/.test(text)) return text;
  const m = /^color\(srgb\s+([\d.e+-]+)\s+([\d.e+-]+)\s+([\d.e+-]+)(?:\s*\/\s*([\d.e+-]+%?))?\)$/.exec(text);
  if (!m) return null;
  const [r, g, b] = [m[1], m[2], m[3]].map((v) => clamp255(Number(v)));
  if (m[4] === undefined) return `rgb(${r}, ${g}, ${b})`;
  const a = m[4].endsWith('%') ? Number(m[4].slice(0, -1)) / 100 : Number(m[4]);
  return `rgba(${r}, ${g}, ${b}, ${Math.min(1, Math.max(0, a))})`;
}

const probes = new WeakMap<HTMLElement, Map<PaletteRole, HTMLElement>>();

function probesFor(host: HTMLElement): Map<PaletteRole, HTMLElement> {
  let map = probes.get(host);
  if (map && [...map.values()].every((p) => p.isConnected)) return map;
  const box = document.createElement('span');
  box.setAttribute('aria-hidden', 'true');
  map = new Map();
  for (const role of PALETTE_ROLES) {
    const p = document.createElement('span');
    p.style.color = `var(--skilltree-${role}, ${PARCHMENT[role]})`;
    box.append(p);
    map.set(role, p);
  }
  host.append(box);
  probes.set(host, map);
  return map;
}

/**
 * The palette in force for `host`, a canvas: the probes live in its fallback content, which is
 * never drawn but styled like any element and left alone by the template that made the canvas.
 */
export function readPalette(host: HTMLElement | null): Palette {
  if (!host || !host.isConnected) return PARCHMENT;
  const out = { ...PARCHMENT };
  for (const [role, probe] of probesFor(host)) {
    const colour = canvasColour(getComputedStyle(probe).color);
    if (colour) out[role] = colour;
  }
  return out;
}
