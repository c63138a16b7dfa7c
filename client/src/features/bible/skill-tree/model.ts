/**
 * Read-only questions the page asks of the tree the engine last wrote: which nodes are placed,
 * drafts, cards or endpoints, the hub centre and its main spokes, and the flat route list in
 * a per-edge form. All edits go through the engine.
 */
import type { SkillEdge, SkillNode } from '../../../core/model';
import type { EngineTree } from './engine';

export const isDraft = (n: SkillNode | undefined): boolean => n?.status === 'draft';
export const isPlaced = (n: SkillNode | undefined): boolean => n !== undefined && !isDraft(n);
export const isEndpoint = (n: SkillNode | undefined): boolean => n?.kind === 'endpoint';
export const isCard = (n: SkillNode | undefined): boolean => n !== undefined && n.kind !== 'endpoint';
export const nodeX = (n: SkillNode): number => (typeof n.x === 'number' ? n.x : 0);
export const nodeY = (n: SkillNode): number => (typeof n.y === 'number' ? n.y : 0);
export const nodeName = (n: SkillNode): string => (typeof n.name === 'string' ? n.name : '');
export const edgeEnds = (e: SkillEdge): { from: string; to: string } => ({ from: String(e.from ?? ''), to: String(e.to ?? '') });

/** Index of every node by id. */
export function indexById(tree: EngineTree): Map<string, number> {
  const m = new Map<string, number>();
  tree.nodes.forEach((n, i) => m.set(n.id, i));
  return m;
}

/** The hub centre: the first placed card marked `hubCenter`, else the first placed root card named "中枢". */
export function hubCentre(tree: EngineTree): number {
  if (tree.layoutKind !== 'hub-neural') return -1;
  const placedCard = (n: SkillNode) => isPlaced(n) && isCard(n);
  const marked = tree.nodes.findIndex((n) => placedCard(n) && n.hubCenter === true);
  if (marked >= 0) return marked;
  return tree.nodes.findIndex((n) => placedCard(n) && !n.parentId && nodeName(n) === '中枢');
}

/** Whether the edge runs from the hub centre to one of its spoke endpoints. */
export function isMainSpoke(tree: EngineTree, edge: number): boolean {
  const e = tree.edges[edge];
  const centre = hubCentre(tree);
  if (!e || centre < 0) return false;
  const ids = indexById(tree);
  const { from, to } = edgeEnds(e);
  const target = tree.nodes[ids.get(to) ?? -1];
  return ids.get(from) === centre && isPlaced(target) && isEndpoint(target);
}

/** Route points per edge index from the engine's flat list [edge, count, x0, y0, …]. */
export function parseRoutes(flat: ArrayLike<number>, into = new Map<number, number[]>()): Map<number, number[]> {
  let i = 0;
  while (i + 1 < flat.length) {
    const edge = flat[i];
    const count = flat[i + 1];
    const end = i + 2 + count * 2;
    if (!(count >= 0) || end > flat.length) break;
    const pts: number[] = [];
    for (let k = i + 2; k < end; k++) pts.push(flat[k]);
    into.set(edge, pts);
    i = end;
  }
  return into;
}
