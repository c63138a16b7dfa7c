// Counting what the writer types into the manuscript body, and keeping the count in step with
// the account's count on the service.

import { ApiClient } from '../../../services';
import { dayKey, dayStart } from './day';
import { readDaily, readHistory, saveDaily, saveHistory, type DailyRecord } from './records';

/**
 * The write tracker of one text area: length changes are counted as typed, except what was
 * announced as pasted or dropped (pending) and changes made by the program.
 */
export class WriteTracker {
  pending = 0;

  /** One input notification: `delta` is the change of the text's length. Returns the typed amount. */
  input(delta: number, opts: { program?: boolean; pasted?: number } = {}): number {
    if (opts.pasted && opts.pasted > 0) this.pending += opts.pasted;
    if (delta === 0) return 0;
    if (opts.program) {
      this.pending = 0;
      return 0;
    }
    if (delta > 0 && this.pending > 0) {
      const p = Math.min(delta, this.pending);
      this.pending -= p;
      return delta - p;
    }
    this.pending = 0;
    return delta;
  }
}

export const SYNC_DELAY_MS = 1200;
let syncTimer: ReturnType<typeof setTimeout> | null = null;

/** Adds a typed amount (negative removes, floored at 0) to today's counts and saves them. */
export function countTyped(amount: number, now: number = Date.now()): DailyRecord {
  return countTypedInTurn([amount], now);
}

/** Adds typed amounts one after the other (each floored at 0, as if counted one by one) and saves once. */
function countTypedInTurn(amounts: readonly number[], now: number): DailyRecord {
  const r = readDaily(now);
  for (const amount of amounts) {
    if (amount === 0) continue;
    r.typedNet = Math.max(0, r.typedNet + amount);
    r.deviceNet = Math.max(0, r.deviceNet + amount);
  }
  saveDaily(r);
  if (ApiClient.token()) {
    if (syncTimer !== null) clearTimeout(syncTimer);
    syncTimer = setTimeout(() => {
      syncTimer = null;
      void syncDailyWriteToServer(r).catch((e) => console.warn('[statistics] 码字同步失败', e));
    }, SYNC_DELAY_MS);
  }
  return r;
}

/**
 * Amounts typed but not yet counted: typing queues them (a write of the stored record on every key
 * press would cost each key press its time) and they are counted together a moment later, before
 * anything reads the counts, and when the page is hidden or closed.
 */
export const QUEUE_MS = 400;
let queued: { amounts: number[]; at: number } | null = null;
let queueTimer: ReturnType<typeof setTimeout> | null = null;

/** Queues a typed amount for `countTyped`; amounts of another writing day are counted first. */
export function queueTyped(amount: number, now: number = Date.now()): void {
  if (queued && dayKey(queued.at) !== dayKey(now)) countQueued();
  if (queued) queued.amounts.push(amount);
  else queued = { amounts: [amount], at: now };
  if (queueTimer === null) queueTimer = setTimeout(countQueued, QUEUE_MS);
}

/** Counts the queued amounts now (on the writing day they were typed). */
export function countQueued(): void {
  if (queueTimer !== null) clearTimeout(queueTimer);
  queueTimer = null;
  const q = queued;
  queued = null;
  if (q) countTypedInTurn(q.amounts, q.at);
}

/** Takes the service's figures: today's count only grows, each history day keeps its larger value. */
export function mergeServerFigures(data: Record<string, unknown>, now: number = Date.now()): void {
  countQueued();
  const r = readDaily(now);
  if (typeof data.day === 'string' && data.day !== r.day) return;
  if (typeof data.dailyNetChars === 'number' && Number.isFinite(data.dailyNetChars)) {
    const next = Math.max(r.typedNet, Math.max(0, Math.round(data.dailyNetChars)));
    if (next !== r.typedNet) {
      r.typedNet = next;
      saveDaily(r);
    }
  }
  const history = readHistory();
  if (Array.isArray(data.writeHistory)) {
    for (const item of data.writeHistory) {
      if (!item || typeof item !== 'object') continue;
      const { key, chars } = item as { key?: unknown; chars?: unknown };
      if (typeof key !== 'string' || !key || !Number.isFinite(dayStart(key))) continue;
      const n = typeof chars === 'number' && Number.isFinite(chars) ? Math.max(0, Math.round(chars)) : 0;
      history[key] = Math.max(history[key] ?? 0, n);
    }
  }
  history[r.day] = Math.max(history[r.day] ?? 0, r.typedNet);
  saveHistory(history);
}

function failure(data: Record<string, unknown>, error: string, fallback: string): string {
  return (typeof data.error === 'string' && data.error) || (typeof data.message === 'string' && data.message) || error || fallback;
}

/**
 * Reports this device's count with the writing day it belongs to (a report sent just after 04:00
 * still names the day it counted); the reply carries the account's figures.
 */
export async function syncDailyWriteToServer(counted?: DailyRecord, now: number = Date.now()): Promise<void> {
  if (!counted) countQueued();
  const r = counted ?? readDaily(now);
  const res = await ApiClient.request('/api/v1/client/tasks/write-sync', {
    method: 'POST',
    body: { typedChars: r.deviceNet, day: r.day },
    headers: { 'X-Client-Id': ApiClient.deviceId() },
    timeoutMs: 12000,
  });
  if (!res.ok) throw new Error(failure(res.data, res.error, '码字同步失败'));
  mergeServerFigures(res.data, now);
}

export async function fetchTaskCenterState(now: number = Date.now()): Promise<void> {
  countQueued();
  const r = readDaily(now);
  const res = await ApiClient.request(`/api/v1/client/tasks?dailyNetChars=${r.typedNet}&historyDays=30`, {
    headers: { 'X-Client-Id': ApiClient.deviceId() },
    timeoutMs: 12000,
    noStore: true,
  });
  if (!res.ok) throw new Error(failure(res.data, res.error, '任务列表加载失败'));
  mergeServerFigures(res.data, now);
}

/** The history as the chart uses it: today set to today's count, days older than 30 dropped. */
export function historyForChart(now: number = Date.now()): Record<string, number> {
  countQueued();
  const r = readDaily(now);
  const h = readHistory();
  h[r.day] = r.typedNet;
  const cutoff = now - 30 * 24 * 3600 * 1000;
  for (const k of Object.keys(h)) if (dayStart(k) < cutoff) delete h[k];
  saveHistory(h);
  return h;
}
