/** The status line after a run, and the analysis log in local storage. */
import type { CorrectionIssue } from './issues';

export const STATUS_NONE = '未发现明显可疑处；专有设定词通常应保留。';
export const STATUS_RUNNING = '正在分析当前章…';

export function countedStatus(count: number): string {
  return `共 ${count} 处参考标记：点击卡片定位；「修改」一键替换该处（勿盲信误伤专有词）。`;
}

export function unlocatedStatus(reported: number, unlocated: number): string {
  return `AI 标出 ${reported} 处，其中 ${unlocated} 处未能在正文中定位`;
}

export function windowsNote(windows: number): string {
  return `正文较长，已分 ${windows} 段逐段分析。`;
}

export function runningStatus(part: number, parts: number): string {
  return parts > 1 ? `${STATUS_RUNNING} 正文较长，分 ${parts} 段分析（第 ${part}/${parts} 段）` : STATUS_RUNNING;
}

/**
 * The status after a run: the count of located findings, or "nothing found" only when the model
 * reported nothing that could not be placed; findings that could not be placed are always told.
 */
export function finishedStatus(r: { located: number; reported: number; unlocated: number; windows: number }): string {
  let s = r.located > 0 ? countedStatus(r.located) : r.unlocated > 0 ? '' : STATUS_NONE;
  if (r.unlocated > 0) {
    const note = `${unlocatedStatus(r.reported, r.unlocated)}${r.located > 0 ? '。' : '；正文可能已改动，可点击「重新分析」。'}`;
    s = s ? `${s}${note}` : note;
  }
  return r.windows > 1 ? `${windowsNote(r.windows)}${s}` : s;
}

// ---- the analysis log ----

export const LOG_KEY = 'vellam_novel_correct_log';
export const LOG_LIMIT = 200;
const PREVIEWS = 10;

export interface LogEntry {
  projectId: string;
  projectName: string;
  chapterId: string;
  chapterTitle: string;
  issueCount: number;
  previews: string[];
  ts: number;
}

export function readLog(storage: Storage = localStorage): LogEntry[] {
  try {
    const v: unknown = JSON.parse(storage.getItem(LOG_KEY) ?? '[]');
    return Array.isArray(v) ? (v as LogEntry[]) : [];
  } catch {
    return [];
  }
}

/** Appends one run, keeping the newest 200; a failed read or write is ignored. */
export function appendLog(entry: Omit<LogEntry, 'previews' | 'issueCount' | 'ts'>, issues: CorrectionIssue[], storage: Storage = localStorage, now = Date.now()): void {
  try {
    const log = readLog(storage);
    log.push({
      ...entry,
      issueCount: issues.length,
      previews: issues.slice(0, PREVIEWS).map((i) => i.replacement || i.wrong),
      ts: now,
    });
    storage.setItem(LOG_KEY, JSON.stringify(log.slice(-LOG_LIMIT)));
  } catch {
    /* the log is a convenience: storage refused, nothing lost */
  }
}
