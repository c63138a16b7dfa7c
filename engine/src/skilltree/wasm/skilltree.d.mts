// Types of the skill-tree engine's WebAssembly module (copied next to skilltree.mjs by the build).
//
// Indices address the `nodes` / `edges` lists of the tree as last read with treeJson(); they
// change only after a result with `structure: true`. Canvas units throughout; `scale` is screen
// pixels per unit. Flat route lists repeat [edgeIndex, pointCount, x0, y0, x1, y1, …].

export type EditResult =
  | { ok: true; structure: boolean; select: number[]; line?: { from: number; to: number }; deleted?: number }
  | { ok: false; error: string };

export type LoadResult = { ok: true; changed: boolean; warnings: string[] } | { ok: false; error: string };

export interface RouteEntry {
  edge: number;
  key: string;
  cached: boolean;
  points: number[];
}

export interface SkillTreeSession {
  /** Loads a stored SkillTree (JSON text); snaps, migrates and repairs. */
  load(treeJson: string): string; // LoadResult
  /** Replaces nodes and edges with a template around (cx, cy); keeps the tree's other fields. */
  applyTemplate(kind: 'classic-tree' | 'hub-neural' | 'horizontal-mind-tree', cx: number, cy: number): string;
  /** The whole tree to store. */
  treeJson(): string;
  /** Clock and random seed for new entity ids ("{ms}-{six base-36}"). */
  setIdSource(nowMs: number, seed: number): void;

  routesJson(): string; // RouteEntry[]
  routesFlat(): Float64Array;
  rerouteAll(): void;

  hitNode(x: number, y: number): number; // node index or -1
  hitLine(x: number, y: number, scale: number): Float64Array; // [edge, gridX, gridY] or [-1]
  marquee(x0: number, y0: number, x1: number, y1: number): Int32Array;
  lineGroup(edge: number): Int32Array;

  beginDrag(nodes: ArrayLike<number>): boolean;
  /** Moves the dragged nodes by the snapped offset; returns the live routes of their lines. */
  dragTo(dx: number, dy: number): Float64Array;
  dragLinkTarget(scale: number): number;
  endDrag(mode: 'cancel' | 'move' | 'group' | 'link', target: number): string; // EditResult

  addRootCard(x: number, y: number): string;
  addChild(node: number): string;
  extendEndpoint(node: number): string;
  insertBranch(edge: number, x: number, y: number): string;
  breakLine(edge: number, x: number, y: number): string;
  deleteNodes(nodes: ArrayLike<number>): string;
  copyNodes(nodes: ArrayLike<number>): string;
  tidy(full: boolean, viewCx: number, viewCy: number): string;
  placeDraft(node: number, x: number, y: number): string;
  setPinned(node: number, pinned: boolean): string;
  rename(node: number, name: string): string;
  /** { ok: true, view: { scale, offsetX, offsetY } | null } with screen = canvas × scale + offset. */
  fit(width: number, height: number): string;
  /** { ok, parent, siblings, children: [{ node, children }], descendants, pathEndpoints } for the info panel. */
  nodeInfo(node: number): string;

  delete(): void;
}

export interface SkillTreeEngine {
  SkillTreeSession: new () => SkillTreeSession;
  compareRouteKeys(a: string, b: string): number;
  collationOrder(): string;
}

export default function createSkillTreeEngine(options?: Record<string, unknown>): Promise<SkillTreeEngine>;
