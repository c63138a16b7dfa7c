// The three routes of an answer, chosen by the amount of material: one small pack is answered
// directly; otherwise a local excerpt is answered (normal mode) or the first packs are scanned
// first (deep read).

export type RouteName = 'fast' | 'local' | 'slow';

export interface Route {
  route: RouteName;
  label: string;
  /** Packs to scan (slow route only; 0 otherwise). */
  scanCount: number;
}

export const FAST_ROUTE_MAX_CHARS = 12000;
export const MAX_SCANNED_PACKS = 3;

export function selectRoute(input: { packCount: number; totalChars: number; deepRead?: boolean }): Route {
  const deep = Boolean(input.deepRead);
  if (input.packCount === 1 && input.totalChars <= FAST_ROUTE_MAX_CHARS) {
    return { route: 'fast', label: deep ? '超频 · 单包直答' : '快路径（常规模式）', scanCount: 0 };
  }
  if (deep) return { route: 'slow', label: '超频模式', scanCount: Math.min(MAX_SCANNED_PACKS, Math.max(0, input.packCount)) };
  return { route: 'local', label: '常规模式', scanCount: 0 };
}
