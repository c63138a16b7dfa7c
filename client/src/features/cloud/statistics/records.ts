// The statistics records in local storage: today's count, the history of 30 days, the daily
// target, milestone dates, the chosen project and the chart range. Unreadable records read as
// missing; failed writes are ignored.
//
// Today's record keeps two counts: `typedNet`, shown (this device's typing, raised to the
// account's total when the service reports a larger one), and `deviceNet`, this device's own
// typing, which is what it reports: the service adds the devices up, so a device that reported
// the account's total would count the others twice.

import { isRecord, readJson, readKey, writeKey } from '../../../core/storage';
import { dayKey, dayStart } from './day';

export const DAILY_KEY = 'vellam_task_daily_write_v1';
export const HISTORY_KEY = 'vellam_task_write_history_v1';
export const PLAN_KEY = 'vellam_task_writing_plan_v1';
export const MILESTONES_KEY = 'vellam_task_milestone_records_v1';
export const PROJECT_KEY = 'vellam_task_center_project_v1';
export const RANGE_KEY = 'vellam_task_write_chart_range_v1';

export interface DailyRecord {
  day: string;
  startedAt: number;
  typedNet: number;
  deviceNet: number;
}

const nonNegative = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? Math.max(0, Math.round(v)) : null);

export function saveDaily(r: DailyRecord): void {
  writeKey(DAILY_KEY, JSON.stringify(r));
}

/** Today's record; a missing one, or one of another day, is replaced by a fresh one and saved. */
export function readDaily(now: number = Date.now()): DailyRecord {
  const today = dayKey(now);
  const raw = readJson(DAILY_KEY);
  if (!isRecord(raw) || raw.day !== today) {
    const fresh: DailyRecord = { day: today, startedAt: now, typedNet: 0, deviceNet: 0 };
    saveDaily(fresh);
    return fresh;
  }
  const typed = nonNegative(raw.typedNet);
  const device = nonNegative(raw.deviceNet);
  const started = typeof raw.startedAt === 'number' && Number.isFinite(raw.startedAt) ? raw.startedAt : null;
  const r: DailyRecord = { day: today, startedAt: started ?? now, typedNet: typed ?? 0, deviceNet: device ?? typed ?? 0 };
  if (typed === null || started === null || device === null) saveDaily(r);
  return r;
}

export type History = Record<string, number>;

export function readHistory(): History {
  const raw = readJson(HISTORY_KEY);
  const out: History = {};
  if (!isRecord(raw)) return out;
  for (const [k, v] of Object.entries(raw)) {
    const n = nonNegative(v);
    if (n !== null && Number.isFinite(dayStart(k))) out[k] = n;
  }
  return out;
}

export function saveHistory(h: History): void {
  writeKey(HISTORY_KEY, JSON.stringify(h));
}

export const DEFAULT_TARGET = 4000;

/** Rounded to the nearest thousand (halves up), within 1,000 to 100,000; 0 or nothing is 4,000. */
export function normaliseTarget(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : 0;
  if (!Number.isFinite(n) || n === 0) return DEFAULT_TARGET;
  return Math.min(100000, Math.max(1000, Math.floor(n / 1000 + 0.5) * 1000));
}

export function readTarget(): number {
  const raw = readJson(PLAN_KEY);
  return isRecord(raw) ? normaliseTarget(raw.targetChars) : DEFAULT_TARGET;
}

export function saveTarget(v: unknown): number {
  const target = normaliseTarget(v);
  writeKey(PLAN_KEY, JSON.stringify({ targetChars: target, updatedAt: new Date().toISOString() }));
  return target;
}

export function readMilestoneRecords(): Record<string, string> {
  const raw = readJson(MILESTONES_KEY);
  const out: Record<string, string> = {};
  if (isRecord(raw)) for (const [k, v] of Object.entries(raw)) if (typeof v === 'string') out[k] = v;
  return out;
}

export function saveMilestoneRecords(r: Record<string, string>): void {
  writeKey(MILESTONES_KEY, JSON.stringify(r));
}

export type ChartRange = 7 | 15 | 30;

export function readRange(): ChartRange {
  const v = Number(readKey(RANGE_KEY));
  return v === 15 || v === 30 ? v : 7;
}

export function saveRange(r: ChartRange): void {
  writeKey(RANGE_KEY, String(r));
}

/** Characters per hour today: at least five minutes as divisor, rounded, never negative. */
export function typingSpeed(r: DailyRecord, now: number = Date.now()): number {
  const hours = Math.max(1 / 12, (now - r.startedAt) / 3600000);
  return Math.max(0, Math.round(r.typedNet / hours));
}
