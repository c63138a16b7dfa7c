/**
 * Highlighter marks (`novelMarkers` of a chapter): plain UTF-16 offsets that editing does not
 * move; they are only clipped to the text length whenever the text changes. Also the segment
 * builders of the marker layer and the find layer (rendered with lit-html, never as raw HTML).
 */
import type { Marker, MarkerColor } from './types';

export const MARKER_COLORS: readonly MarkerColor[] = ['yellow', 'green', 'pink', 'cyan'];
export const MARKER_COLOR_LABELS: Record<MarkerColor, string> = { yellow: '黄色', green: '绿色', pink: '粉色', cyan: '青色' };
export const NEED_SELECTION_TO_MARK = '请先拖选要高亮的正文';
export const NEED_SELECTION_TO_CLEAR = '请先框选要清除马克笔的正文范围';
export const NOTHING_TO_CLEAR = '选区内没有可清除的马克笔';

export function markerColor(value: unknown): MarkerColor {
  return MARKER_COLORS.includes(value as MarkerColor) ? (value as MarkerColor) : 'yellow';
}

/** Keeps entries with numeric bounds, as non-negative integers, with a valid colour, non-empty. */
export function normaliseMarkers(list: unknown): Marker[] {
  if (!Array.isArray(list)) return [];
  const out: Marker[] = [];
  for (const item of list) {
    if (!item || typeof item !== 'object') continue;
    const { start, end, colorKey } = item as Record<string, unknown>;
    if (typeof start !== 'number' || typeof end !== 'number' || !Number.isFinite(start) || !Number.isFinite(end)) continue;
    const s = Math.max(0, Math.trunc(start));
    const e = Math.max(0, Math.trunc(end));
    if (e > s) out.push({ start: s, end: e, colorKey: markerColor(colorKey) });
  }
  return out;
}

/** Limits every end to `length` and drops ranges that became empty. */
export function clipMarkers(markers: readonly Marker[], length: number): Marker[] {
  const out: Marker[] = [];
  for (const m of markers) {
    const start = Math.min(m.start, length);
    const end = Math.min(m.end, length);
    if (end > start) out.push({ ...m, start, end });
  }
  return out;
}

export function addMarker(markers: readonly Marker[], start: number, end: number, color: MarkerColor): Marker[] {
  const s = Math.min(start, end);
  const e = Math.max(start, end);
  return e > s ? [...markers, { start: s, end: e, colorKey: color }] : [...markers];
}

/** Removes, whole, every mark overlapping [start, end). */
export function removeMarkersOverlapping(
  markers: readonly Marker[],
  start: number,
  end: number,
): { markers: Marker[]; removed: number } {
  const kept = markers.filter((m) => m.end <= start || m.start >= end);
  return { markers: kept, removed: markers.length - kept.length };
}

export interface MarkerSegment {
  text: string;
  color: MarkerColor | null;
}

/**
 * The text cut at every mark boundary; a covered piece takes the colour of the last mark in the
 * list covering it. Marks are clipped to the text first.
 */
export function markerSegments(text: string, markers: readonly Marker[]): MarkerSegment[] {
  const clipped = clipMarkers(markers, text.length);
  if (!clipped.length) return [{ text, color: null }];
  const cuts = new Set<number>([0, text.length]);
  for (const m of clipped) {
    cuts.add(m.start);
    cuts.add(m.end);
  }
  const points = [...cuts].sort((a, b) => a - b);
  const segments: MarkerSegment[] = [];
  for (let i = 0; i + 1 < points.length; i++) {
    const from = points[i];
    const to = points[i + 1];
    let color: MarkerColor | null = null;
    for (const m of clipped) if (m.start <= from && m.end >= to) color = m.colorKey;
    const last = segments[segments.length - 1];
    if (last && last.color === color) last.text += text.slice(from, to);
    else segments.push({ text: text.slice(from, to), color });
  }
  return segments;
}

export interface FindSegment {
  text: string;
  match: boolean;
  active: boolean;
}

/** The text with every exact occurrence of `term` marked; the one equal to the selection is active. */
export function findSegments(text: string, term: string, selectionStart: number, selectionEnd: number): FindSegment[] {
  if (!term) return [{ text, match: false, active: false }];
  const segments: FindSegment[] = [];
  let from = 0;
  for (let at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + term.length)) {
    if (at > from) segments.push({ text: text.slice(from, at), match: false, active: false });
    const end = at + term.length;
    segments.push({ text: term, match: true, active: at === selectionStart && end === selectionEnd });
    from = end;
  }
  if (from < text.length || segments.length === 0) segments.push({ text: text.slice(from), match: false, active: false });
  return segments;
}
