// Names and dates as the project manager shows them.

export const NEW_PROJECT_NAME = '我的小说';
export const UNNAMED_PROJECT = '未命名项目';
export const PROJECT_NAME_MAX = 48;

/** The local date of a timestamp; "—" when unreadable, or today when `todayWhenMissing`. */
export function localDate(iso: string | undefined, todayWhenMissing = false): string {
  const d = iso ? new Date(iso) : todayWhenMissing ? new Date() : null;
  return d && !Number.isNaN(d.getTime()) ? d.toLocaleDateString('zh-CN') : '—';
}
