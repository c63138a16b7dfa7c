// Which automatic backups a project keeps: its newest KEEP_LATEST and, beyond those, the newest
// of each of the last DAILY_DAYS days (days end at midnight UTC+8). The desktop host applies the
// same rule to its backup folder.

export const KEEP_LATEST = 10;
export const DAILY_DAYS = 7;

const DAY_MS = 86_400_000;
const DAY_OFFSET_MS = 8 * 3_600_000;

const dayOf = (ms: number) => Math.floor((ms + DAY_OFFSET_MS) / DAY_MS);

export interface Dated { id: string; savedAt: string }

/** The entries the rotation drops (any order in, newest first out). */
export function backupsToDrop<T extends Dated>(entries: readonly T[], now: Date): T[] {
  const time = (e: T) => Date.parse(e.savedAt) || 0;
  const newest = [...entries].sort((a, b) => time(b) - time(a) || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
  const today = dayOf(now.getTime());
  const covered = new Set<number>();
  const drop: T[] = [];
  newest.forEach((e, i) => {
    const day = dayOf(time(e));
    if (i < KEEP_LATEST || (day > today - DAILY_DAYS && !covered.has(day))) covered.add(day);
    else drop.push(e);
  });
  return drop;
}
