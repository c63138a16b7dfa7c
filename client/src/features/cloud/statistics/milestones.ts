// The 32 milestones: body length of the page's project (chapters only), its setting entries,
// and today's typing speed. A milestone reached once keeps its date for good.

import { isChapterEntry, type Project } from '../../../core/model';

export type MilestoneCategory = '正文' | '设定' | '时速';

export interface Milestone {
  key: string;
  category: MilestoneCategory;
  target: number;
  title: string;
  icon: string;
}

const BODY = [30000, 50000, 100000, 200000, 300000, 500000, 700000, 1000000];
const SETTINGS = [10, 30, 60, 100];
const SPEEDS = Array.from({ length: 20 }, (_, i) => (i + 1) * 1000);

export const MILESTONES: readonly Milestone[] = [
  ...BODY.map((n) => ({ key: `body_${n}`, category: '正文' as const, target: n, title: `正文 ${n / 10000}w 字`, icon: 'fa-solid fa-book-open' })),
  ...SETTINGS.map((n) => ({ key: `setting_${n}`, category: '设定' as const, target: n, title: `设定条目 ${n} 条`, icon: 'fa-solid fa-glasses' })),
  ...SPEEDS.map((n) => ({
    key: `speed_${n}`, category: '时速' as const, target: n, title: `打字时速 ${n.toLocaleString('en-US')} 字/小时`, icon: 'fa-solid fa-gauge-high',
  })),
];

/** The manuscript's length: the text of its chapters (outline-board cards do not count). */
export function bodyLength(p: Project | null): number {
  if (!p || !Array.isArray(p.outlines)) return 0;
  return p.outlines.reduce((sum, e) => sum + (isChapterEntry(e) && typeof e.content === 'string' ? e.content.length : 0), 0);
}

export function measure(m: Milestone, project: Project | null, speed: number): number {
  if (m.category === '正文') return bodyLength(project);
  if (m.category === '设定') return Array.isArray(project?.settings) ? project!.settings.length : 0;
  return speed;
}

/** Records the milestones reached now that have no date yet; returns whether any was added. */
export function recordReached(records: Record<string, string>, project: Project | null, speed: number, nowIso: string): boolean {
  let added = false;
  for (const m of MILESTONES) {
    if (!records[m.key] && measure(m, project, speed) >= m.target) {
      records[m.key] = nowIso;
      added = true;
    }
  }
  return added;
}

export function progress(m: Milestone, project: Project | null, speed: number): number {
  return Math.min(100, Math.floor((measure(m, project, speed) / m.target) * 100));
}

/** Speed milestones above 4,000 per hour are shown only once reached. */
export function shown(m: Milestone, records: Record<string, string>): boolean {
  return !(m.category === '时速' && m.target > 4000 && !records[m.key]);
}
