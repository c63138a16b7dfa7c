/**
 * The project's list of skill trees: the legacy single tree turned into the first entry, broken
 * entries made usable, the current tree resolved, and new trees made. Pure functions over the
 * project record; the caller saves.
 */
import { emptySkillTree, newEntityId, type Project, type SkillTree } from '../../../core/model';
import type { LayoutKind } from './engine';

export const UNNAMED_TREE = '未命名技能树';

export const TEMPLATES: readonly { kind: LayoutKind; name: string }[] = [
  { kind: 'classic-tree', name: '技能树' },
  { kind: 'hub-neural', name: '技能中枢' },
  { kind: 'horizontal-mind-tree', name: '横向导图' },
];

/** The template name of a layout kind ("hybrid-mind-tree" is the older name of the horizontal kind). */
export function templateName(kind: unknown): string | null {
  const k = kind === 'hybrid-mind-tree' ? 'horizontal-mind-tree' : kind;
  return TEMPLATES.find((t) => t.kind === k)?.name ?? null;
}

export function treeLabel(tree: SkillTree): string {
  return typeof tree.label === 'string' && tree.label !== '' ? tree.label : UNNAMED_TREE;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A tree built from the legacy `skillTree` body: its nodes, edges, view and layout kind. */
function fromLegacy(body: Record<string, unknown>): SkillTree {
  const tree = emptySkillTree();
  tree.label = typeof body.label === 'string' && body.label.trim() !== '' ? body.label : templateName(body.layoutKind) ?? '技能树';
  if (Array.isArray(body.nodes)) tree.nodes = body.nodes as SkillTree['nodes'];
  if (Array.isArray(body.edges)) tree.edges = body.edges as SkillTree['edges'];
  for (const key of ['viewScale', 'viewOffsetX', 'viewOffsetY'] as const)
    if (typeof body[key] === 'number' && Number.isFinite(body[key])) tree[key] = body[key] as number;
  if (typeof body.layoutKind === 'string') tree.layoutKind = body.layoutKind;
  if (typeof body.schemaVersion === 'number') tree.schemaVersion = body.schemaVersion;
  return tree;
}

/**
 * Makes `skillTrees` a non-empty list of usable trees and `currentSkillTreeId` name one of them.
 * A project without trees gets one from its legacy `skillTree` (which it then loses), else an
 * empty one. Entries that are not objects are dropped; a missing id or label is filled in.
 * Returns whether anything changed.
 */
export function ensureSkillTrees(project: Project): boolean {
  let changed = false;
  const raw: unknown[] = Array.isArray(project.skillTrees) ? project.skillTrees : [];
  const trees = raw.filter(isRecord) as SkillTree[];
  if (trees.length !== raw.length || !Array.isArray(project.skillTrees)) changed = true;
  if (trees.length === 0) {
    const legacy = project.skillTree as unknown;
    trees.push(isRecord(legacy) ? fromLegacy(legacy) : emptySkillTree());
    delete project.skillTree;
    changed = true;
  }
  const ids = new Set<string>();
  for (const tree of trees) {
    if (typeof tree.id !== 'string' || tree.id === '' || ids.has(tree.id)) {
      tree.id = newEntityId();
      changed = true;
    }
    ids.add(tree.id);
    if (typeof tree.label !== 'string') {
      tree.label = templateName(tree.layoutKind) ?? '技能树';
      changed = true;
    }
  }
  if (changed) project.skillTrees = trees;
  if (!trees.some((t) => t.id === project.currentSkillTreeId)) {
    project.currentSkillTreeId = trees[0].id;
    changed = true;
  }
  return changed;
}

export function currentTree(project: Project): SkillTree {
  return project.skillTrees.find((t) => t.id === project.currentSkillTreeId) ?? project.skillTrees[0];
}

/** A new empty tree with the given label (the engine fills a template in). */
export function newTree(label: string): SkillTree {
  const tree = emptySkillTree();
  tree.label = label;
  return tree;
}

/** The label a rename dialog's answer gives: trimmed, else the old label, else the unnamed label. */
export function renamedLabel(answer: string, old: string): string {
  return answer.trim() || old || UNNAMED_TREE;
}
