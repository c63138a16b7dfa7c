import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject } from '../../../../src/core/model';
import { buildChart, SAMPLE_VALUES } from '../../../../src/features/cloud/statistics/chart';
import {
  countQueued, countTyped, mergeServerFigures, QUEUE_MS, queueTyped, WriteTracker,
} from '../../../../src/features/cloud/statistics/counting';
import { dayKey, dayStart, lastDays } from '../../../../src/features/cloud/statistics/day';
import { bodyLength, MILESTONES, recordReached } from '../../../../src/features/cloud/statistics/milestones';
import { DAILY_KEY, normaliseTarget, readDaily, readHistory } from '../../../../src/features/cloud/statistics/records';

/** A moment given as Beijing wall-clock time. */
const beijing = (iso: string) => Date.parse(`${iso}+08:00`);

beforeEach(() => localStorage.clear());

describe('writing days turn at 04:00 in Beijing whatever the machine zone', () => {
  const zone = process.env.TZ;
  afterEach(() => { process.env.TZ = zone; });

  it.each(['UTC', 'America/Los_Angeles', 'Asia/Shanghai', 'Pacific/Kiritimati'])('in %s', (tz) => {
    process.env.TZ = tz;
    expect(dayKey(beijing('2026-03-07T03:59:00'))).toBe('2026-03-06');
    expect(dayKey(beijing('2026-03-07T04:01:00'))).toBe('2026-03-07');
    expect(dayKey(beijing('2026-03-07T23:00:00'))).toBe(dayKey(beijing('2026-03-08T01:00:00')));
    expect(dayStart('2026-03-07')).toBe(beijing('2026-03-07T04:00:00'));
    expect(lastDays(3, beijing('2026-03-01T05:00:00'))).toEqual(['2026-02-27', '2026-02-28', '2026-03-01']);
  });

  it('a new writing day starts a fresh record', () => {
    countTyped(120, beijing('2026-03-07T03:58:00'));
    expect(readDaily(beijing('2026-03-07T03:59:00')).typedNet).toBe(120);
    expect(readDaily(beijing('2026-03-07T04:01:00'))).toMatchObject({ day: '2026-03-07', typedNet: 0 });
  });
});

describe('the write tracker', () => {
  it('counts typing, not pasting; deleting pasted text lowers the count, floored at 0', () => {
    const t = new WriteTracker();
    const now = beijing('2026-03-07T10:00:00');
    let count = 0;
    const feed = (delta: number, opts?: { program?: boolean; pasted?: number }) => {
      count = countTyped(t.input(delta, opts), now).typedNet;
    };
    feed(30);
    expect(count).toBe(30);
    feed(500, { pasted: 500 });
    expect(count).toBe(30);
    feed(-200);
    expect(count).toBe(0);
    // a paste announced, then a program-made change cancels the pending amount
    t.input(0, { pasted: 40 });
    feed(10, { program: true });
    expect(t.pending).toBe(0);
    feed(5);
    expect(count).toBe(5);
    // a paste replacing more than it inserts counts only the typed rest
    feed(12, { pasted: 8 });
    expect(count).toBe(9);
  });
});

describe('figures from the service', () => {
  it('a larger count for today replaces the local one, a smaller one is ignored; history keeps maxima', () => {
    const now = beijing('2026-03-07T10:00:00');
    countTyped(300, now);
    mergeServerFigures({ day: '2026-03-07', dailyNetChars: 200, writeHistory: [{ key: '2026-03-06', chars: 50 }] }, now);
    expect(readDaily(now).typedNet).toBe(300);
    mergeServerFigures({ day: '2026-03-07', dailyNetChars: 900, writeHistory: [{ key: '2026-03-06', chars: 20 }, { key: '', chars: 9 }] }, now);
    expect(readDaily(now).typedNet).toBe(900);
    expect(readHistory()).toEqual({ '2026-03-06': 50, '2026-03-07': 900 });
  });

  it('this device keeps reporting its own typing, not the account total', () => {
    const now = beijing('2026-03-07T10:00:00');
    countTyped(100, now);
    mergeServerFigures({ day: '2026-03-07', dailyNetChars: 400 }, now); // another device wrote 300
    countTyped(10, now);
    const r = JSON.parse(localStorage.getItem(DAILY_KEY)!);
    expect([r.typedNet, r.deviceNet]).toEqual([410, 110]);
  });
});

describe('typing queued while the writer types', () => {
  afterEach(() => {
    countQueued();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('is counted a moment later with one write, each amount floored in turn', () => {
    vi.useFakeTimers();
    const now = beijing('2026-03-07T10:00:00');
    countTyped(3, now);
    const writes = vi.spyOn(Storage.prototype, 'setItem');
    for (const amount of [-5, 4, 1]) queueTyped(amount, now);
    expect(writes).not.toHaveBeenCalled();
    vi.advanceTimersByTime(QUEUE_MS);
    // 3 − 5 floors at 0, then 4 and 1: 5 (the plain sum would give 3)
    expect(readDaily(now).typedNet).toBe(5);
    expect(writes).toHaveBeenCalledTimes(1);
  });

  it('is counted before the service\'s figures are taken, and on the writing day it was typed', () => {
    const now = beijing('2026-03-07T10:00:00');
    queueTyped(100, now);
    mergeServerFigures({ day: '2026-03-07', dailyNetChars: 400 }, now);
    expect(JSON.parse(localStorage.getItem(DAILY_KEY)!)).toMatchObject({ typedNet: 400, deviceNet: 100 });
    queueTyped(7, beijing('2026-03-08T03:59:00'));
    queueTyped(2, beijing('2026-03-08T04:01:00'));
    expect(readDaily(beijing('2026-03-08T03:59:30')).typedNet).toBe(407);
    countQueued();
    expect(readDaily(beijing('2026-03-08T04:02:00')).typedNet).toBe(2);
  });
});

describe('target, chart, milestones', () => {
  it.each([[4499, 4000], [4500, 5000], [400, 1000], [250000, 100000], [0, 4000], ['', 4000]])('target %s → %s', (v, t) => {
    expect(normaliseTarget(v)).toBe(t);
  });

  it('a 7-day chart with no writing shows samples; a 15-day chart shows empty bars', () => {
    const now = beijing('2026-03-07T10:00:00');
    const week = buildChart({}, 7, now);
    expect(week.bars.map((b) => b.value)).toEqual(SAMPLE_VALUES);
    expect(week.top).toBe(2500);
    expect(week.axis).toEqual([2500, 1875, 1250, 625, 0]);
    expect(week.bars.at(-1)).toMatchObject({ label: '3/7', today: true, height: 61 });
    const half = buildChart({ '2026-03-07': 1200 }, 15, now);
    expect(half.bars.filter((b) => b.value === 0)).toHaveLength(14);
    expect(half.top).toBe(1500);
  });

  it('the body milestone counts chapters only, and a milestone once reached stays reached', () => {
    const p = createProject('书');
    p.outlines = [
      { id: 'c1', title: '第一章', content: 'x'.repeat(20000) } as never,
      { id: 'card', title: '卡片', content: 'y'.repeat(20000), novelOnly: false } as never,
    ];
    expect(bodyLength(p)).toBe(20000);
    const records: Record<string, string> = {};
    expect(recordReached(records, p, 0, 't1')).toBe(false);
    (p.outlines[0] as { content: string }).content = 'x'.repeat(30000);
    expect(recordReached(records, p, 0, 't2')).toBe(true);
    expect(records).toEqual({ body_30000: 't2' });
    expect(recordReached(records, createProject('另一本'), 0, 't3')).toBe(false);
    expect(records.body_30000).toBe('t2');
    expect(MILESTONES).toHaveLength(32);
  });
});
