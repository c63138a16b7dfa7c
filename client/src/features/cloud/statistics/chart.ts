// The bars of the writing chart: the last n writing days with their counts.

import { dayLabel, lastDays } from './day';

export const SAMPLE_VALUES = [320, 860, 1240, 560, 1780, 2380, 1520];

export interface Bar {
  key: string;
  label: string;
  value: number;
  sample: boolean;
  today: boolean;
  /** Height in whole per cent of the scale's top. */
  height: number;
}

export interface Chart {
  bars: Bar[];
  top: number;
  axis: number[];
}

export function buildChart(history: Record<string, number>, range: number, now: number): Chart {
  const n = Math.min(30, Math.max(1, Math.floor(range) || 7));
  const keys = lastDays(n, now);
  const bars: Bar[] = keys.map((key, i) => {
    const count = history[key] ?? 0;
    const sample = n === 7 && count === 0;
    return { key, label: dayLabel(key), value: sample ? SAMPLE_VALUES[i] : count, sample, today: i === keys.length - 1, height: 0 };
  });
  const top = Math.max(1000, Math.ceil(Math.max(0, ...bars.map((b) => b.value)) / 500) * 500);
  for (const b of bars) b.height = Math.round((b.value / top) * 100);
  return { bars, top, axis: [1, 0.75, 0.5, 0.25, 0].map((f) => Math.round(top * f)) };
}
