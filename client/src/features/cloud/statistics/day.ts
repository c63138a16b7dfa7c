// Writing days: a day runs from 04:00 to 04:00 at UTC+8 (Asia/Shanghai, which keeps no summer
// time), whatever the machine's own zone. Everything here works on epoch milliseconds.

const HOUR = 3600 * 1000;
const SHIFT = 8 * HOUR - 4 * HOUR; // to UTC+8, then back to the day's 04:00 start

const pad = (n: number) => String(n).padStart(2, '0');

/** The day key ("2026-03-07") of the writing day holding `ms`. */
export function dayKey(ms: number): string {
  const d = new Date(ms + SHIFT);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

/** The first millisecond of a day key's writing day (04:00 that date at UTC+8); NaN when unreadable. */
export function dayStart(key: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!m) return Number.NaN;
  return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) - SHIFT;
}

/** Today's key and the n − 1 keys before it, oldest first. */
export function lastDays(n: number, now: number): string[] {
  const keys = [dayKey(now)];
  for (let i = 1; i < n; i += 1) keys.unshift(dayKey(dayStart(keys[0]) - 1));
  return keys;
}

/** "3/7" for 2026-03-07. */
export function dayLabel(key: string): string {
  const [, m, d] = key.split('-');
  return `${Number(m)}/${Number(d)}`;
}
