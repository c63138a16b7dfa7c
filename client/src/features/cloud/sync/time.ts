// Time values of the sync records: a number is epoch milliseconds; a date and time of day without
// a zone is UTC; other texts are parsed as dates; anything unreadable counts as 0.

const ZONELESS = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}:\d{2}(?:\.\d+)?)$/;

export function timeMs(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string' || !value.trim()) return 0;
  const text = value.trim();
  const m = ZONELESS.exec(text);
  const ms = Date.parse(m ? `${m[1]}T${m[2]}Z` : text);
  return Number.isFinite(ms) ? ms : 0;
}
