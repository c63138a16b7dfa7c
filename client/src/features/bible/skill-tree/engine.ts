/**
 * The page's side of the skill-tree engine (C++ compiled to WebAssembly). The module is fetched
 * once, on first use, and shared; a failed load is remembered as a Chinese message and tried
 * again on the next request. `TreeEngine` wraps one engine session: JSON results become typed
 * values, failures come back as `{ ok: false, error }`, never as exceptions.
 */
import wasmUrl from '@engine-wasm/skilltree.wasm?url';
import type { SkillTreeEngine, SkillTreeSession } from '@engine-wasm/skilltree.mjs';
import type { SkillEdge, SkillNode } from '../../../core/model';

export type LayoutKind = 'classic-tree' | 'hub-neural' | 'horizontal-mind-tree';

export type EditOk = { ok: true; structure: boolean; select: number[]; line?: { from: number; to: number }; deleted?: number };
export type EditResult = EditOk | { ok: false; error: string };
export type LoadResult = { ok: true; changed: boolean; warnings: string[] } | { ok: false; error: string };
export interface ViewFit { scale: number; offsetX: number; offsetY: number }
export interface NodeInfo {
  parent: number;
  siblings: number[];
  children: { node: number; children: number }[];
  descendants: number;
  pathEndpoints: number[];
}

/** The stored tree as the engine writes it (nodes and edges in index order). */
export interface EngineTree {
  nodes: SkillNode[];
  edges: SkillEdge[];
  layoutKind: LayoutKind | null;
  schemaVersion: number;
  [field: string]: unknown;
}

export const ENGINE_LOAD_FAILED = '技能树引擎加载失败，无法显示技能树';

let loading: Promise<SkillTreeEngine> | null = null;

/** The engine module, loaded once. Resolves to a message instead of throwing. */
export async function loadEngine(): Promise<{ ok: true; engine: SkillTreeEngine } | { ok: false; error: string }> {
  loading ??= import('@engine-wasm/skilltree.mjs').then((m) =>
    m.default({ locateFile: (file: string) => (file.endsWith('.wasm') ? wasmUrl : file) }),
  );
  try {
    return { ok: true, engine: await loading };
  } catch (e) {
    loading = null;
    console.error('[skilltree] 引擎加载失败', e);
    return { ok: false, error: `${ENGINE_LOAD_FAILED}（${e instanceof Error ? e.message : String(e)}）` };
  }
}

function parse<T>(text: string, fallback: T): T {
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

const BROKEN: EditResult = { ok: false, error: '技能树引擎返回了无法识别的结果' };

/** One open tree inside the engine. Indices address the lists of the last `tree()`. */
export class TreeEngine {
  private readonly s: SkillTreeSession;

  constructor(engine: SkillTreeEngine) {
    this.s = new engine.SkillTreeSession();
    this.s.setIdSource(Date.now(), Math.floor(Math.random() * 2 ** 52));
  }

  dispose(): void {
    this.s.delete();
  }

  load(tree: unknown): LoadResult {
    let text: string;
    try {
      text = JSON.stringify(tree);
    } catch {
      return { ok: false, error: '技能树数据无法读取' };
    }
    return parse<LoadResult>(this.s.load(text), { ok: false, error: '技能树数据无法读取' });
  }

  applyTemplate(kind: LayoutKind, cx: number, cy: number): EditResult {
    return parse(this.s.applyTemplate(kind, cx, cy), BROKEN);
  }

  /** The tree as stored (JSON text) and parsed. */
  tree(): { text: string; tree: EngineTree } {
    const text = this.s.treeJson();
    return { text, tree: parse<EngineTree>(text, { nodes: [], edges: [], layoutKind: null, schemaVersion: 2 }) };
  }

  routes(): Float64Array { return this.s.routesFlat(); }

  hitNode(x: number, y: number): number { return this.s.hitNode(x, y); }
  /** The line under (x, y) and the grid point of its path nearest to it. */
  hitLine(x: number, y: number, scale: number): { edge: number; x: number; y: number } | null {
    const r = this.s.hitLine(x, y, scale);
    return r.length >= 3 && r[0] >= 0 ? { edge: r[0], x: r[1], y: r[2] } : null;
  }
  marquee(x0: number, y0: number, x1: number, y1: number): number[] { return [...this.s.marquee(x0, y0, x1, y1)]; }
  lineGroup(edge: number): number[] { return [...this.s.lineGroup(edge)]; }

  beginDrag(nodes: number[]): boolean { return this.s.beginDrag(nodes); }
  dragTo(dx: number, dy: number): Float64Array { return this.s.dragTo(dx, dy); }
  dragLinkTarget(scale: number): number { return this.s.dragLinkTarget(scale); }
  endDrag(mode: 'cancel' | 'move' | 'group' | 'link', target = -1): EditResult { return parse(this.s.endDrag(mode, target), BROKEN); }

  addRootCard(x: number, y: number): EditResult { return parse(this.s.addRootCard(x, y), BROKEN); }
  addChild(node: number): EditResult { return parse(this.s.addChild(node), BROKEN); }
  extendEndpoint(node: number): EditResult { return parse(this.s.extendEndpoint(node), BROKEN); }
  insertBranch(edge: number, x: number, y: number): EditResult { return parse(this.s.insertBranch(edge, x, y), BROKEN); }
  breakLine(edge: number, x: number, y: number): EditResult { return parse(this.s.breakLine(edge, x, y), BROKEN); }
  deleteNodes(nodes: number[]): EditResult { return parse(this.s.deleteNodes(nodes), BROKEN); }
  copyNodes(nodes: number[]): EditResult { return parse(this.s.copyNodes(nodes), BROKEN); }
  tidy(full: boolean, cx: number, cy: number): EditResult { return parse(this.s.tidy(full, cx, cy), BROKEN); }
  placeDraft(node: number, x: number, y: number): EditResult { return parse(this.s.placeDraft(node, x, y), BROKEN); }
  setPinned(node: number, pinned: boolean): EditResult { return parse(this.s.setPinned(node, pinned), BROKEN); }
  rename(node: number, name: string): EditResult { return parse(this.s.rename(node, name), BROKEN); }

  fit(width: number, height: number): ViewFit | null {
    const r = parse<{ ok: boolean; view?: ViewFit | null }>(this.s.fit(width, height), { ok: false });
    return r.ok && r.view ? r.view : null;
  }

  nodeInfo(node: number): NodeInfo | null {
    const r = parse<({ ok: true } & NodeInfo) | { ok: false }>(this.s.nodeInfo(node), { ok: false });
    return r.ok ? r : null;
  }
}
