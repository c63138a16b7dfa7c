/**
 * What the scope bar says about the live selection: the knowledge-base rows and their counts, the
 * pills above the input (each with what its remove button switches off), and the hint that asks
 * the writer to tick material a question seems to need.
 */
import { isChapterEntry, type Project } from '../../../core/model';
import { positionsRangeText, type AssistantScopeState, type BodyGroup } from '../knowledge';
import { chipById } from '../pipeline';

export type KbFlag = keyof AssistantScopeState['kb'];

export const KB_ROWS: { flag: KbFlag; label: string; icon: string }[] = [
  { flag: 'settings', label: '世界观设定', icon: 'fa-glasses' },
  { flag: 'outline', label: '大纲与细纲', icon: 'fa-list' },
  { flag: 'locations', label: '疆域地图', icon: 'fa-map' },
  { flag: 'characters', label: '角色卡', icon: 'fa-users' },
  { flag: 'skillTrees', label: '技能树', icon: 'fa-sitemap' },
];

/** How many entries each knowledge-base row would offer. */
export function kbCounts(project: Project | null): Record<KbFlag, number> {
  if (!project) return { settings: 0, outline: 0, locations: 0, characters: 0, skillTrees: 0 };
  const trees = project.skillTrees ?? [];
  const skillNodes = trees.reduce((n, t) => n + (t.nodes ?? []).filter(
    (node) => node.kind !== 'endpoint' && typeof node.name === 'string' && node.name.trim() !== '',
  ).length, 0);
  return {
    settings: (project.settings ?? []).filter((s) => s.status !== 'draft').length,
    outline: (project.outlines ?? []).filter(
      (o) => !isChapterEntry(o) && (o.columnId === 'col_outline' || o.columnId === 'col_detail'),
    ).length,
    locations: (project.locations ?? []).length,
    characters: (project.characters ?? []).length,
    skillTrees: skillNodes || trees.length,
  };
}

export type Pill =
  | { kind: 'kb'; label: string; flags: KbFlag[] }
  | { kind: 'group'; label: string; groupId: string }
  | { kind: 'chapters'; label: string; chapterIds: string[] }
  | { kind: 'run'; label: string; groupIds: string[]; chapterIds: string[] }
  | { kind: 'chip'; label: string; icon: string; chipId: string };

/** Sorted 1-based positions as runs of consecutive numbers. */
export function positionRuns(positions: readonly number[]): number[][] {
  const sorted = [...new Set(positions)].sort((a, b) => a - b);
  const runs: number[][] = [];
  for (const p of sorted) {
    const last = runs.at(-1);
    if (last && p === last[last.length - 1] + 1) last.push(p);
    else runs.push([p]);
  }
  return runs;
}

const RUN_PILL_MIN = 7;

export function scopePills(state: AssistantScopeState, chapterIds: readonly string[], groups: readonly BodyGroup[]): Pill[] {
  const pills: Pill[] = [];
  const on = KB_ROWS.filter((r) => state.kb[r.flag]);
  if (on.length === KB_ROWS.length) pills.push({ kind: 'kb', label: '知识库', flags: on.map((r) => r.flag) });
  else if (on.length > 0 && on.length <= 2) for (const r of on) pills.push({ kind: 'kb', label: r.label, flags: [r.flag] });
  else if (on.length > 2) pills.push({ kind: 'kb', label: `知识库${on.length}/${KB_ROWS.length}`, flags: on.map((r) => r.flag) });

  const position = new Map(chapterIds.map((id, i) => [id, i + 1]));
  const selectedGroups = groups.filter((g) => state.bodyGroups.has(g.id));
  const covered = new Set(selectedGroups.flatMap((g) => g.chapterIds));
  const single = chapterIds.filter((id) => state.bodyChapters.has(id) && !covered.has(id));
  const bodyPills: Pill[] = selectedGroups.map((g) => ({ kind: 'group', label: `正文${g.label}`, groupId: g.id }));
  if (single.length) {
    const positions = single.map((id) => position.get(id)!);
    const runs = positionRuns(positions);
    let label = positionsRangeText(positions);
    if (!bodyPills.length && runs.length === 1) {
      const r = runs[0];
      if (r.length === 1) label = `正文第${r[0]}章`;
      else if (r.length >= RUN_PILL_MIN) label = `正文${r[0]}~${r[r.length - 1]}章`;
    }
    bodyPills.push({ kind: 'chapters', label, chapterIds: single });
  }
  // several pills that together make one unbroken run of seven or more chapters read as one range
  const all = [...covered, ...single].map((id) => position.get(id)).filter((p): p is number => p !== undefined);
  const runs = positionRuns(all);
  if (bodyPills.length > 1 && runs.length === 1 && runs[0].length >= RUN_PILL_MIN) {
    const r = runs[0];
    pills.push({ kind: 'run', label: `正文${r[0]}~${r[r.length - 1]}章`, groupIds: selectedGroups.map((g) => g.id), chapterIds: single });
  } else {
    pills.push(...bodyPills);
  }

  for (const id of state.chipIds) {
    const chip = chipById(id);
    if (chip && chip.id !== 'default') pills.push({ kind: 'chip', label: chip.label, icon: chip.icon, chipId: chip.id });
  }
  return pills;
}

const DETAIL_RE = /第\s*[\d零一二两三四五六七八九十百]+\s*章|开篇|首章|外貌|描写|穿着|相貌|样貌|长相|写了什么|有没有写|原文|片段/;
const BIBLE_RE = /角色|人物|关系|技能|设定|世界观|大纲|细纲|地图|疆域|地点/;

/** The hint under the drawer for what the writer is typing, or '' for none. */
export function scopeHint(text: string, state: AssistantScopeState): string {
  const nothingTicked = state.bodyGroups.size === 0 && state.bodyChapters.size === 0;
  if (nothingTicked && DETAIL_RE.test(text)) {
    return '检测到正文细节问题，请在「正文」中勾选正文组或自定义章节；知识库未命中时将提示补充正文';
  }
  if (BIBLE_RE.test(text) && KB_ROWS.some((r) => !state.kb[r.flag])) return '检测到可能涉及项目资料，请确认「知识库」勾选是否完整';
  return '';
}
