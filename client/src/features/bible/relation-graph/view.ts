/**
 * The geometry of the relation graph, free of the page: the view transform with its zoom limits,
 * fitting the view, hit tests of cards and lines, the lines to draw (one per pair), focus sets,
 * the recent-chapters filter and the placement of the quick popup.
 */
import type { Character, OutlineItem, Relation } from '../../../core/model';
import { latestChapterMentioned } from '../../assistant/identity';

export const CARD_W = 160;
export const CARD_H = 60;
export const CARD_RADIUS = 10;
export const GRID = 40;
export const DRAG_THRESHOLD = 4;
export const CLICK_DELAY_MS = 180;
export const LINK_HOVER_PX = 100;
export const LINK_HOLD_MS = 600;
export const RELATION_HIT_PX = 16;
export const POPUP_GAP = 14;
export const MIN_SCALE = 0.2;
export const MAX_SCALE = 5;

export interface View { scale: number; panX: number; panY: number }
export interface Pt { x: number; y: number }
export interface Rect { left: number; top: number; width: number; height: number }

export const toScreen = (v: View, p: Pt): Pt => ({ x: p.x * v.scale + v.panX, y: p.y * v.scale + v.panY });
export const toGraph = (v: View, p: Pt): Pt => ({ x: (p.x - v.panX) / v.scale, y: (p.y - v.panY) / v.scale });

/**
 * Zooms by `factor` around the screen point `at`. A step that would pass a limit stops at the
 * limit; at the limit itself the view stays as it is.
 */
export function zoomAt(v: View, factor: number, at: Pt): View {
  const scale = Math.min(MAX_SCALE, Math.max(MIN_SCALE, v.scale * factor));
  if (scale === v.scale || !Number.isFinite(scale)) return v;
  const g = toGraph(v, at);
  return { scale, panX: at.x - g.x * scale, panY: at.y - g.y * scale };
}

export const hasPosition = (c: Character): boolean => Number.isFinite(c.x) && Number.isFinite(c.y);
export const centreOf = (c: Character): Pt => ({ x: Number(c.x), y: Number(c.y) });

/** The view that shows every card: centres widened by 80 / 30, a margin of 80, at most scale 2. */
export function fitView(cards: readonly Character[], width: number, height: number): View | null {
  const placed = cards.filter(hasPosition);
  if (placed.length === 0 || !(width > 0) || !(height > 0)) return null;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const c of placed) {
    x0 = Math.min(x0, Number(c.x) - 80);
    x1 = Math.max(x1, Number(c.x) + 80);
    y0 = Math.min(y0, Number(c.y) - 30);
    y1 = Math.max(y1, Number(c.y) + 30);
  }
  x0 -= 80;
  y0 -= 80;
  x1 += 80;
  y1 += 80;
  const bw = x1 - x0;
  const bh = y1 - y0;
  const scale = Math.max(MIN_SCALE, Math.min(width / bw, height / bh, 2));
  return { scale, panX: (width - bw * scale) / 2 - x0 * scale, panY: (height - bh * scale) / 2 - y0 * scale };
}

/** The card's box on screen (constant size at any zoom). */
export function cardBox(v: View, c: Character): Rect {
  const s = toScreen(v, centreOf(c));
  return { left: s.x - CARD_W / 2, top: s.y - CARD_H / 2, width: CARD_W, height: CARD_H };
}

const inside = (r: Rect, p: Pt) => p.x >= r.left && p.x <= r.left + r.width && p.y >= r.top && p.y <= r.top + r.height;
export const overlaps = (a: Rect, b: Rect) =>
  a.left <= b.left + b.width && b.left <= a.left + a.width && a.top <= b.top + b.height && b.top <= a.top + a.height;

/** The topmost card under a screen point (cards later in the list lie on top). */
export function cardAt(v: View, cards: readonly Character[], p: Pt): Character | null {
  for (let i = cards.length - 1; i >= 0; i -= 1) {
    if (hasPosition(cards[i]) && inside(cardBox(v, cards[i]), p)) return cards[i];
  }
  return null;
}

export interface Line { a: Character; b: Character; relation: Relation }

/** One line per unordered pair of visible cards: the first relation of the pair in list order. */
export function graphLines(cards: readonly Character[], relations: readonly Relation[]): Line[] {
  const byId = new Map(cards.map((c) => [c.id, c]));
  const seen = new Set<string>();
  const out: Line[] = [];
  for (const r of relations) {
    const a = byId.get(r.sourceId);
    const b = byId.get(r.targetId);
    if (!a || !b || a === b) continue;
    const key = a.id < b.id ? `${a.id}\u0000${b.id}` : `${b.id}\u0000${a.id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ a, b, relation: r });
  }
  return out;
}

function segmentDistance(p: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** The nearest line within 16 screen pixels of `p`. */
export function lineAt(v: View, lines: readonly Line[], p: Pt): Line | null {
  let best: Line | null = null;
  let bestD = RELATION_HIT_PX;
  for (const l of lines) {
    if (!hasPosition(l.a) || !hasPosition(l.b)) continue;
    const d = segmentDistance(p, toScreen(v, centreOf(l.a)), toScreen(v, centreOf(l.b)));
    if (d < bestD) {
      best = l;
      bestD = d;
    }
  }
  return best;
}

/** The card and every card linked to it. */
export function relatedSet(id: string, lines: readonly Line[]): Set<string> {
  const set = new Set([id]);
  for (const l of lines) {
    if (l.a.id === id) set.add(l.b.id);
    if (l.b.id === id) set.add(l.a.id);
  }
  return set;
}

export type RecentRange = 'all' | '5' | '10' | '20';
export const RECENT_FILTER_KEY = 'vellam_char_graph_recent_filter';
export const RANGES: readonly { value: RecentRange; label: string }[] = [
  { value: 'all', label: '全部角色卡' },
  { value: '5', label: '近5章角色卡' },
  { value: '10', label: '近10章角色卡' },
  { value: '20', label: '近20章角色卡' },
];

export function readRange(storage: Pick<Storage, 'getItem'> | null): RecentRange {
  let v: string | null = null;
  try { v = storage?.getItem(RECENT_FILTER_KEY) ?? null; } catch { v = null; }
  return RANGES.some((r) => r.value === v) ? (v as RecentRange) : 'all';
}

/** The graph cards the display range shows. */
export function visibleCards(cards: readonly Character[], range: RecentRange, chapters: readonly OutlineItem[]): Character[] {
  const graph = cards.filter((c) => c.status !== 'draft');
  if (range === 'all' || chapters.length === 0) return graph;
  const r = Number(range);
  return graph.filter((c) => {
    const latest = latestChapterMentioned(c, chapters);
    return latest !== 0 && chapters.length - latest < r;
  });
}

/** Where the quick popup goes: the best of right, left, above and below the card, clamped into the area. */
export function placePopup(card: Rect, size: { width: number; height: number }, area: { width: number; height: number }): Pt {
  const cx = card.left + card.width / 2;
  const cy = card.top + card.height / 2;
  const spots: Pt[] = [
    { x: card.left + card.width + POPUP_GAP, y: cy - size.height / 2 },
    { x: card.left - POPUP_GAP - size.width, y: cy - size.height / 2 },
    { x: cx - size.width / 2, y: card.top - POPUP_GAP - size.height },
    { x: cx - size.width / 2, y: card.top + card.height + POPUP_GAP },
  ];
  let best = spots[0];
  let bestScore = -Infinity;
  for (const s of spots) {
    const box: Rect = { left: s.x, top: s.y, width: size.width, height: size.height };
    let score = 0;
    if (s.x >= 0 && s.x + size.width <= area.width) score += 2;
    if (s.y >= 0 && s.y + size.height <= area.height) score += 2;
    score += overlaps(box, card) ? -5 : 3;
    if (s.x < card.left + card.width + POPUP_GAP && s.x + size.width > card.left - POPUP_GAP) score -= 1;
    if (score > bestScore) {
      best = s;
      bestScore = score;
    }
  }
  return {
    x: Math.max(0, Math.min(best.x, area.width - size.width)),
    y: Math.max(0, Math.min(best.y, area.height - size.height)),
  };
}

/** The point nearest `at` where a new card covers no placed card: `at` itself when it is free,
 * else the first free point on rings of card-sized steps around it (at most 12 rings out). */
export function freeSpot(cards: readonly Character[], at: Pt): Pt {
  const placed = cards.filter(hasPosition).map(centreOf);
  const gapX = CARD_W + 16;
  const gapY = CARD_H + 16;
  const free = (p: Pt) => placed.every((c) => Math.abs(c.x - p.x) >= gapX || Math.abs(c.y - p.y) >= gapY);
  if (free(at)) return at;
  for (let ring = 1; ring <= 12; ring += 1) {
    const spots: Pt[] = [];
    for (let i = -ring; i <= ring; i += 1) {
      spots.push({ x: at.x + i * gapX, y: at.y - ring * gapY }, { x: at.x + i * gapX, y: at.y + ring * gapY });
      if (Math.abs(i) < ring) spots.push({ x: at.x - ring * gapX, y: at.y + i * gapY }, { x: at.x + ring * gapX, y: at.y + i * gapY });
    }
    spots.sort((a, b) => Math.hypot(a.x - at.x, a.y - at.y) - Math.hypot(b.x - at.x, b.y - at.y));
    const found = spots.find(free);
    if (found) return found;
  }
  return at;
}
