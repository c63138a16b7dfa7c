/**
 * What the info panel's preview shows for a selected card: the card, its parent, siblings and
 * direct children, and the nodes and lines on the shortest edge path (breadth-first, either
 * direction) from the parent to the card and to each sibling, and from the card to each child.
 * Without an edge path the parent chain stands in, with the paths between its links. The path
 * from the parent to the card is the one in focus.
 */
import type { EngineTree } from './engine';
import { edgeEnds, indexById, isPlaced } from './model';

export interface PreviewContent {
  nodes: Set<number>;
  edges: Set<number>;
  focusNodes: Set<number>;
  focusEdges: Set<number>;
}

interface Graph { adj: Map<number, { node: number; edge: number }[]> }

function graphOf(tree: EngineTree): Graph {
  const ids = indexById(tree);
  const adj = new Map<number, { node: number; edge: number }[]>();
  tree.edges.forEach((e, edge) => {
    const { from, to } = edgeEnds(e);
    const a = ids.get(from);
    const b = ids.get(to);
    if (a === undefined || b === undefined || a === b || !isPlaced(tree.nodes[a]) || !isPlaced(tree.nodes[b])) return;
    for (const [x, y] of [[a, b], [b, a]]) {
      if (!adj.has(x)) adj.set(x, []);
      adj.get(x)!.push({ node: y, edge });
    }
  });
  return { adj };
}

/** Shortest path a → b as visited nodes and edges, or null. */
function shortestPath(g: Graph, a: number, b: number): { nodes: number[]; edges: number[] } | null {
  const via = new Map<number, { prev: number; edge: number }>([[a, { prev: -1, edge: -1 }]]);
  const queue = [a];
  for (let q = 0; q < queue.length && !via.has(b); q++)
    for (const { node, edge } of g.adj.get(queue[q]) ?? [])
      if (!via.has(node)) {
        via.set(node, { prev: queue[q], edge });
        queue.push(node);
      }
  if (!via.has(b)) return null;
  const nodes: number[] = [];
  const edges: number[] = [];
  for (let n = b; n >= 0; n = via.get(n)!.prev) {
    nodes.push(n);
    const e = via.get(n)!.edge;
    if (e >= 0) edges.push(e);
  }
  return { nodes, edges };
}

/** The parent chain from `b` up to `a` (cycle-safe), as consecutive pairs. */
function chainPairs(tree: EngineTree, a: number, b: number): [number, number][] {
  const ids = indexById(tree);
  const pairs: [number, number][] = [];
  const seen = new Set<number>([b]);
  let cur = b;
  while (cur !== a) {
    const parentId = tree.nodes[cur]?.parentId;
    const up = typeof parentId === 'string' ? ids.get(parentId) : undefined;
    if (up === undefined || seen.has(up)) break;
    pairs.push([up, cur]);
    seen.add(up);
    cur = up;
  }
  return cur === a ? pairs : [[a, b]];
}

export function previewContent(
  tree: EngineTree, card: number, info: { parent: number; siblings: number[]; children: { node: number }[] },
): PreviewContent {
  const g = graphOf(tree);
  const out: PreviewContent = { nodes: new Set([card]), edges: new Set(), focusNodes: new Set([card]), focusEdges: new Set() };
  const join = (a: number, b: number, focus: boolean) => {
    out.nodes.add(a);
    out.nodes.add(b);
    const direct = shortestPath(g, a, b);
    const parts = direct ? [direct] : chainPairs(tree, a, b).map(([x, y]) => shortestPath(g, x, y) ?? { nodes: [x, y], edges: [] });
    for (const p of parts) {
      for (const n of p.nodes) {
        out.nodes.add(n);
        if (focus) out.focusNodes.add(n);
      }
      for (const e of p.edges) {
        out.edges.add(e);
        if (focus) out.focusEdges.add(e);
      }
    }
  };
  if (info.parent >= 0) {
    join(info.parent, card, true);
    for (const s of info.siblings) join(info.parent, s, false);
  }
  for (const c of info.children) join(card, c.node, false);
  return out;
}
