/**
 * What the draft tool does to a project's drafts: place them on the graph, bind one to a graph
 * card, delete them, merge every bound draft into its card, and the rows the list shows. Pure
 * functions over a project; the main window runs them and saves.
 */
import type { Character, Project, Relation } from '../../../core/model';
import { applyRevealedName, mergeText, normaliseCharacterEntry, repairDraftName } from '../../assistant/identity';
import { charactersOf, isDraft, mergeChangelog, nameOf, relationsOf, removeCharacter } from '../../bible/characters';

/** Values that stand for "nothing known yet": a merge treats them as empty. */
const PLACEHOLDER_VALUES = new Set(['未知', '无', '暂无', '待补充', '不详', '未详', '-', '—']);
const meaningful = (v: unknown): string => {
  const s = typeof v === 'string' ? v.trim() : '';
  return PLACEHOLDER_VALUES.has(s) ? '' : s;
};

/** The text merge of a kept value and an incoming one, placeholders counting as empty. */
export function mergeField(kept: unknown, incoming: unknown): string {
  const merged = mergeText(meaningful(kept), meaningful(incoming));
  return merged || (typeof kept === 'string' ? kept.trim() : '');
}

export interface DraftRow { id: string; name: string; target: string | null }

/** A draft's binding counts while its target exists and is a graph card. */
export function validTarget(project: Project, draft: Character): Character | null {
  if (!draft.mergeTargetId) return null;
  const t = charactersOf(project).find((c) => c.id === draft.mergeTargetId);
  return t && !isDraft(t) ? t : null;
}

export function draftRows(project: Project): DraftRow[] {
  return charactersOf(project).filter(isDraft).map((d) => ({
    id: d.id, name: nameOf(d) || '未命名', target: validTarget(project, d) ? nameOf(validTarget(project, d)!) || '未命名' : null,
  }));
}

/** Repairs draft names (label remnants, revealed names); true when one changed. */
export function repairDraftNames(project: Project): boolean {
  let changed = false;
  for (const d of charactersOf(project).filter(isDraft)) if (repairDraftName(d)) changed = true;
  return changed;
}

function draftById(project: Project, id: unknown): Character | null {
  const c = typeof id === 'string' ? charactersOf(project).find((x) => x.id === id) : undefined;
  return c && isDraft(c) ? c : null;
}

function makeCard(d: Character, x: number, y: number): void {
  delete d.status;
  delete d.mergeTargetId;
  d.x = x;
  d.y = y;
}

/** Places drafts near the top left of the graph, each a little further on; returns those placed. */
export function placeDrafts(project: Project, ids: readonly unknown[], random: () => number = Math.random): Character[] {
  const placed: Character[] = [];
  for (const id of ids) {
    const d = draftById(project, id);
    if (!d) continue;
    const i = placed.length;
    makeCard(d, 280 + random() * 240 + 18 * i, 280 + random() * 200 + 12 * i);
    placed.push(d);
  }
  return placed;
}

/** Makes a draft a graph card exactly at `at`. */
export function dropDraftAsCard(project: Project, id: unknown, at: { x: number; y: number }): Character | null {
  const d = draftById(project, id);
  if (!d || !Number.isFinite(at.x) || !Number.isFinite(at.y)) return null;
  makeCard(d, at.x, at.y);
  return d;
}

export function bindDraft(project: Project, id: unknown, targetId: string): { draft: Character; target: Character } | null {
  const d = draftById(project, id);
  const t = charactersOf(project).find((c) => c.id === targetId);
  if (!d || !t || isDraft(t)) return null;
  d.mergeTargetId = t.id;
  return { draft: d, target: t };
}

const pairKey = (r: Relation) => (r.sourceId < r.targetId ? `${r.sourceId}\u0000${r.targetId}` : `${r.targetId}\u0000${r.sourceId}`);

/**
 * Moves the relations of `from` onto `to`: a relation that would join `to` with itself goes, and
 * so does one whose pair `to` already has.
 */
export function repointRelations(project: Project, from: string, to: string): void {
  const kept: Relation[] = [];
  const pairs = new Set<string>();
  for (const r of relationsOf(project)) if (r.sourceId !== from && r.targetId !== from) pairs.add(pairKey(r));
  for (const r of relationsOf(project)) {
    if (r.sourceId !== from && r.targetId !== from) {
      kept.push(r);
      continue;
    }
    const moved = { ...r, sourceId: r.sourceId === from ? to : r.sourceId, targetId: r.targetId === from ? to : r.targetId };
    if (moved.sourceId === moved.targetId || pairs.has(pairKey(moved))) continue;
    pairs.add(pairKey(moved));
    kept.push(Object.assign(r, moved));
  }
  project.relations = kept;
}

/** Deletes drafts; a bound draft's relations go to its card first. Returns how many went. */
export function deleteDrafts(project: Project, ids: readonly unknown[]): number {
  let n = 0;
  for (const id of ids) {
    const d = draftById(project, id);
    if (!d) continue;
    const target = validTarget(project, d);
    if (target) repointRelations(project, d.id, target.id);
    removeCharacter(project, d.id);
    n += 1;
  }
  return n;
}

export interface MergeResult { merged: number; failed: number; removed: string[] }

/** Merges every bound draft into its card, in list order. */
export function mergeBoundDrafts(project: Project): MergeResult {
  const result: MergeResult = { merged: 0, failed: 0, removed: [] };
  const bound = charactersOf(project).filter((c) => isDraft(c) && c.mergeTargetId);
  for (const d of bound) {
    const t = validTarget(project, d);
    if (!t) {
      delete d.mergeTargetId;
      result.failed += 1;
      continue;
    }
    const entry = normaliseCharacterEntry({ name: nameOf(d), description: String(d.description ?? '') }, charactersOf(project));
    applyRevealedName(t, { ...entry, description: String(d.description ?? '') });
    t.affiliation = mergeField(t.affiliation, d.affiliation);
    t.abilities = mergeField(t.abilities, d.abilities);
    t.description = mergeField(t.description, d.description);
    if (Array.isArray(d.changelog) && d.changelog.length > 0) mergeChangelog(t, [...d.changelog].reverse());
    repointRelations(project, d.id, t.id);
    removeCharacter(project, d.id);
    result.removed.push(d.id);
    result.merged += 1;
  }
  return result;
}

export function mergeMessage(r: MergeResult): string {
  if (r.merged > 0 && r.failed > 0) return `已合并 ${r.merged} 张角色卡，${r.failed} 张绑定已失效`;
  if (r.merged > 0) return `已合并 ${r.merged} 张角色卡`;
  return '合并失败：目标角色不存在';
}
