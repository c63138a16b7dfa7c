/**
 * The operations other features use on the open project's skill trees: the tree that receives
 * new drafts (a project without trees gets one) and draft nodes added or updated. Each change
 * saves through the store and raises `vellam:skilltree-drafts-changed` with the number of drafts
 * over all trees, on which an open skill-tree view reads the record again.
 */
import { emptySkillTree, newEntityId, type SkillNode, type SkillTree } from '../../../core/model';
import { store } from '../../../core/store';
import { currentTree } from './trees';

export const SKILL_DRAFTS_EVENT = 'vellam:skilltree-drafts-changed';

const isRemoved = (n: SkillNode) => n.status === 'removed';

/** The open project's trees (empty without an open project). */
export function listSkillTrees(): SkillTree[] {
  const p = store.currentProject();
  return p && Array.isArray(p.skillTrees) ? p.skillTrees : [];
}

/** The nodes of every tree except removed ones, with their tree. */
export function listSkillNodes(): { tree: SkillTree; node: SkillNode }[] {
  const out: { tree: SkillTree; node: SkillNode }[] = [];
  for (const tree of listSkillTrees()) {
    for (const node of Array.isArray(tree.nodes) ? tree.nodes : []) if (node && !isRemoved(node)) out.push({ tree, node });
  }
  return out;
}

function changed(): void {
  store.touchProject();
  const count = listSkillNodes().filter(({ node }) => node.status === 'draft').length;
  window.dispatchEvent(new CustomEvent(SKILL_DRAFTS_EVENT, { detail: { count } }));
}

/** The tree that receives drafts: the current one, else the first; a project without trees gets "技能树" (made current). */
export function draftTargetTree(): SkillTree | null {
  const p = store.currentProject();
  if (!p) return null;
  if (!Array.isArray(p.skillTrees) || p.skillTrees.length === 0) {
    const tree = emptySkillTree();
    p.skillTrees = [tree];
    p.currentSkillTreeId = tree.id;
    store.touchProject();
    return tree;
  }
  return currentTree(p) ?? p.skillTrees[0];
}

/** Adds a draft card node to a tree of the open project; null when the tree is not there. */
export function addSkillDraft(treeId: string, fields: { name: string; description: string; source?: string }): SkillNode | null {
  const tree = listSkillTrees().find((t) => t.id === treeId);
  if (!tree) return null;
  if (!Array.isArray(tree.nodes)) tree.nodes = [];
  const node: SkillNode = {
    id: newEntityId(), name: fields.name, kind: 'card', status: 'draft', parentId: null, description: fields.description,
    ...(fields.source ? { source: fields.source } : {}),
  };
  tree.nodes.push(node);
  changed();
  return node;
}

/** Writes a node's description (and a source when it has none); false for an unknown node. */
export function updateSkillNode(treeId: string, nodeId: string, patch: { description?: string; source?: string }): boolean {
  const node = listSkillTrees().find((t) => t.id === treeId)?.nodes.find((n) => n.id === nodeId);
  if (!node) return false;
  if (patch.description !== undefined) node.description = patch.description;
  if (patch.source && !node.source) node.source = patch.source;
  changed();
  return true;
}
