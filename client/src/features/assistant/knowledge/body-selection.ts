// The workbench's choice of chapter bodies: whole five-chapter groups or single chapters, and the
// request scope derived from the live selection.

import type { Project } from '../../../core/model';
import { assistantChapters, bodyGroups } from './entries';
import type { AssistantScopeState, BodyGroup, KnowledgeScope } from './types';

export function createScopeState(): AssistantScopeState {
  return {
    kb: { settings: true, outline: true, locations: true, characters: true, skillTrees: true },
    bodyScopeMode: 'group',
    bodyGroups: new Set(),
    bodyChapters: new Set(),
    chipIds: [],
    deepRead: false,
    qualityCheck: false,
    includeDraft: false,
  };
}

/** Selected chapter ids in chapter order: selected groups' chapters and single chapters that exist. */
export function selectedChapterIds(state: AssistantScopeState, project: Project | null | undefined): string[] {
  const chosen = new Set<string>();
  for (const g of bodyGroups(project)) if (state.bodyGroups.has(g.id)) for (const id of g.chapterIds) chosen.add(id);
  for (const id of state.bodyChapters) chosen.add(id);
  return assistantChapters(project).map((c) => c.id).filter((id) => chosen.has(id));
}

/** The request scope of the live selection. */
export function scopeFromState(state: AssistantScopeState, project: Project | null | undefined): KnowledgeScope {
  return {
    scopes: {
      settings: state.kb.settings,
      characters: state.kb.characters,
      relations: state.kb.characters,
      outlineMain: state.kb.outline,
      outlineDetail: state.kb.outline,
      skillTrees: state.kb.skillTrees,
      locations: state.kb.locations,
    },
    includeDraftSettings: state.includeDraft,
    bodyChapterIds: selectedChapterIds(state, project),
    deepRead: state.deepRead,
  };
}

export function selectBodyGroup(state: AssistantScopeState, project: Project | null | undefined, groupId: string): void {
  const g = bodyGroups(project).find((x) => x.id === groupId);
  if (!g) return;
  state.bodyGroups.add(g.id);
  for (const id of g.chapterIds) state.bodyChapters.delete(id);
}

export function unselectBodyGroup(state: AssistantScopeState, project: Project | null | undefined, groupId: string): void {
  state.bodyGroups.delete(groupId);
  const g = bodyGroups(project).find((x) => x.id === groupId);
  for (const id of g?.chapterIds ?? []) state.bodyChapters.delete(id);
}

/** Promotes every group whose chapters are all selected one by one. */
function promoteFullGroups(state: AssistantScopeState, groups: BodyGroup[]): void {
  const selected = (id: string) => state.bodyChapters.has(id) || groups.some((g) => state.bodyGroups.has(g.id) && g.chapterIds.includes(id));
  for (const g of groups) {
    if (state.bodyGroups.has(g.id) || g.chapterIds.length === 0 || !g.chapterIds.every(selected)) continue;
    state.bodyGroups.add(g.id);
    for (const id of g.chapterIds) state.bodyChapters.delete(id);
  }
}

export function selectBodyChapter(state: AssistantScopeState, project: Project | null | undefined, chapterId: string): void {
  state.bodyChapters.add(chapterId);
  promoteFullGroups(state, bodyGroups(project));
}

export function unselectBodyChapter(state: AssistantScopeState, project: Project | null | undefined, chapterId: string): void {
  const holder = bodyGroups(project).find((g) => state.bodyGroups.has(g.id) && g.chapterIds.includes(chapterId));
  if (holder) {
    state.bodyGroups.delete(holder.id);
    for (const id of holder.chapterIds) if (id !== chapterId) state.bodyChapters.add(id);
  }
  state.bodyChapters.delete(chapterId);
}

/** Selects by 1-based positions: whole groups where all their positions are given, the rest singly. */
export function selectBodyPositions(state: AssistantScopeState, project: Project | null | undefined, positions: Iterable<number>): void {
  const chapters = assistantChapters(project);
  const wanted = new Set([...positions].filter((p) => Number.isInteger(p) && p >= 1 && p <= chapters.length));
  state.bodyGroups.clear();
  state.bodyChapters.clear();
  const covered = new Set<number>();
  bodyGroups(project).forEach((g, k) => {
    const pos = g.chapterIds.map((_, j) => k * 5 + j + 1);
    if (pos.length > 0 && pos.every((p) => wanted.has(p))) {
      state.bodyGroups.add(g.id);
      for (const p of pos) covered.add(p);
    }
  });
  for (const p of wanted) if (!covered.has(p)) state.bodyChapters.add(chapters[p - 1].id);
}

/** "正文1~3，5，7，8": sorted positions, runs of three or more as a~b, pairs as a，b. */
export function positionsRangeText(positions: Iterable<number>): string {
  return `正文${rangeBody([...positions])}`;
}

function rangeBody(positions: number[]): string {
  const sorted = [...new Set(positions)].sort((a, b) => a - b);
  const parts: string[] = [];
  for (let i = 0; i < sorted.length;) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
    const run = j - i + 1;
    if (run >= 3) parts.push(`${sorted[i]}~${sorted[j]}`);
    else if (run === 2) parts.push(`${sorted[i]}，${sorted[j]}`);
    else parts.push(`${sorted[i]}`);
    i = j + 1;
  }
  return parts.join('，');
}

/** The selection as induction texts name it: group labels, then the other chapters' ranges. */
export function selectionRangeLabel(state: AssistantScopeState, project: Project | null | undefined): string {
  if (!project) return '所选正文';
  const chapters = assistantChapters(project);
  const ids = selectedChapterIds(state, project);
  if (ids.length === 0) return '所选正文';
  const groups = bodyGroups(project).filter((g) => state.bodyGroups.has(g.id));
  const covered = new Set(groups.flatMap((g) => g.chapterIds));
  const position = new Map(chapters.map((c, i) => [c.id, i + 1]));
  const loose = ids.filter((id) => !covered.has(id)).map((id) => position.get(id)!);
  const parts = [...groups.map((g) => g.label)];
  if (loose.length > 0) parts.push(rangeBody(loose));
  const joined = parts.join('、');
  if (joined) return joined;
  const all = ids.map((id) => position.get(id)!);
  return all.length === 1 ? `第${all[0]}章` : `${all[0]}~${all[all.length - 1]}章`;
}
