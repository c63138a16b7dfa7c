// Types of the relation-graph arrangement module (copied next to relgraph.mjs by the build).
// Positions are flat: x0, y0, x1, y1, … in graph units (card centres).

export interface RelGraphEngine {
  /**
   * Arranges `cards` cards; `links` is flat (s0, t0, s1, t1, …) card indices. The view is the
   * canvas size in pixels and its zoom (width 0: no canvas). Same seed, same positions.
   */
  arrange(cards: number, links: ArrayLike<number>, width: number, height: number, scale: number, seed: number): Float64Array;
  /** Places the cards whose x or y is not finite; the others keep their positions. */
  placeMissing(positions: ArrayLike<number>, width: number, height: number, scale: number, seed: number): Float64Array;
  readonly spacing: number;
}

declare const createRelGraphEngine: (options?: { locateFile?: (file: string) => string; wasmBinary?: ArrayBuffer | Uint8Array }) => Promise<RelGraphEngine>;
export default createRelGraphEngine;
