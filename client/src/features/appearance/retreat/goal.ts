// The retreat goal: the record of a running retreat, the goal-met rule, progress and the texts of
// the progress display. Pure functions over the record, the clock and the book length.

import type { GoalType, RetreatPrefs } from './prefs';

export interface RetreatRecord {
  goalType: GoalType;
  targetChars: number;
  targetMinutes: number;
  /** Epoch milliseconds. */
  startedAt: number;
  /** Book length when the retreat started. */
  bookCharsStart: number;
}

export interface GoalMode { min: number; step: number; label: string; unit: string; modeLabel: string }

export const GOAL_MODES: Readonly<Record<GoalType, GoalMode>> = {
  minutes: { min: 5, step: 5, label: '目标时长', unit: '分钟', modeLabel: '时长' },
  chars: { min: 100, step: 100, label: '目标字数（全书正文净增）', unit: '字', modeLabel: '字数' },
};

/** Refresh period of the progress display. */
export function refreshIntervalMs(t: GoalType): number {
  return t === 'minutes' ? 1000 : 2000;
}

/** The target the dialog starts: the input as an integer (else the stored target), at least the minimum. */
export function chooseTarget(mode: GoalType, input: string, prefs: RetreatPrefs): number {
  const n = parseInt(String(input ?? '').trim(), 10);
  const stored = mode === 'minutes' ? prefs.targetMinutes : prefs.targetChars;
  return Math.max(GOAL_MODES[mode].min, Number.isNaN(n) ? stored : n);
}

export interface Progress {
  goalType: GoalType;
  /** Minutes elapsed (time goal) or net characters added (character goal). */
  elapsed: number;
  target: number;
  percent: number;
  met: boolean;
}

export function progressOf(r: RetreatRecord, now: number, bookLength: number): Progress {
  const minutes = r.goalType === 'minutes';
  const elapsed = minutes ? (now - r.startedAt) / 60000 : bookLength - r.bookCharsStart;
  const target = minutes ? r.targetMinutes : r.targetChars;
  const met = minutes ? now - r.startedAt >= r.targetMinutes * 60000 : elapsed >= r.targetChars;
  const percent = target > 0 ? Math.max(0, Math.min(100, (elapsed / target) * 100)) : 0;
  return { goalType: r.goalType, elapsed, target, percent, met };
}

/** Without a running retreat the goal counts as met. */
export function goalMet(r: RetreatRecord | null, now: number, bookLength: number): boolean {
  return r === null || progressOf(r, now, bookLength).met;
}

export const GOAL_MET_TEXT = '目标已达成，可安全退出闭关';

/** The status line after "闭关 · ". */
export function progressText(p: Progress): string {
  if (p.met) return GOAL_MET_TEXT;
  if (p.goalType === 'minutes') return `时间 ${(Math.floor(p.elapsed * 10) / 10).toFixed(1)} / ${p.target} 分钟`;
  return `本书净增字数 ${p.elapsed} / ${p.target}（含各章正文）`;
}
