// Display order of the project grid: local projects paired with a cloud copy first, then the
// others, each newest first (modifiedAt, else createdAt), ties by id ascending.

export interface OrderedProject { id: string; modifiedAt?: string; createdAt?: string }

const ZONELESS = /^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(\.\d+)?$/;

/** Milliseconds of a timestamp; zone-less date-times are UTC, unreadable ones give 0. */
export function timestampMs(value: unknown): number {
  if (typeof value !== 'string' || !value.trim()) return 0;
  const text = value.trim();
  const ms = Date.parse(ZONELESS.test(text) ? `${text.replace(' ', 'T')}Z` : text);
  return Number.isFinite(ms) ? ms : 0;
}

function newestFirst<T extends OrderedProject>(a: T, b: T): number {
  const d = timestampMs(b.modifiedAt || b.createdAt) - timestampMs(a.modifiedAt || a.createdAt);
  if (d !== 0) return d;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function orderLocalProjects<T extends OrderedProject>(projects: readonly T[], isPaired: (p: T) => boolean = () => false): T[] {
  const paired = projects.filter(isPaired).sort(newestFirst);
  const rest = projects.filter((p) => !isPaired(p)).sort(newestFirst);
  return [...paired, ...rest];
}
