// Ten-chapter summaries that serve questions about the whole book: their status against the
// current text, and their generation through the model, one group after the other.

import type { Project } from '../../../core/model';
import { store } from '../../../core/store';
import { clearKnowledgeCache, currentSummaryGroups, storedSummaryGroups, type CurrentSummaryGroup } from './entries';
import type {
  ChapterSummaryGroup, ChapterSummaryStatus, ChapterSummaryStatusItem, GenerateSummariesOptions, GenerateSummariesResult,
} from './types';

export const SUMMARY_MATERIAL_CAP = 12_000;
export const SUMMARY_ABORTED = '已取消生成章节摘要';

/** The project's `xiaoqi` state, created on first use. */
function xiaoqiState(project: Project): { version: number; chapterGroups: ChapterSummaryGroup[]; [k: string]: unknown } {
  if (!project.xiaoqi || typeof project.xiaoqi !== 'object' || Array.isArray(project.xiaoqi)) project.xiaoqi = { version: 1 };
  const x = project.xiaoqi as { version?: number; chapterGroups?: unknown };
  if (typeof x.version !== 'number') x.version = 1;
  if (!Array.isArray(x.chapterGroups)) x.chapterGroups = [];
  return project.xiaoqi as { version: number; chapterGroups: ChapterSummaryGroup[] };
}

/** Ready, stale or missing, for each current group. */
export function chapterSummaryStatus(project: Project | null | undefined): ChapterSummaryStatus {
  const stored = new Map(storedSummaryGroups(project).map((g) => [g.id, g]));
  const groups: ChapterSummaryStatusItem[] = currentSummaryGroups(project).map((g) => {
    const s = stored.get(g.id);
    const has = !!s && String(s.summary ?? '').trim() !== '';
    const state = !has ? 'missing' : s!.fingerprint === g.fingerprint ? 'ready' : 'stale';
    return { id: g.id, label: g.label, chapterIds: g.chapters.map((c) => c.id), state, updatedAt: has ? String(s!.updatedAt ?? '') || null : null };
  });
  const count = (state: string) => groups.filter((g) => g.state === state).length;
  return { groups, total: groups.length, ready: count('ready'), stale: count('stale'), missing: count('missing') };
}

/** The chapters of a group as the summary prompt quotes them, within 12000 characters. */
export function summaryMaterial(group: CurrentSummaryGroup): string {
  const cut = Math.max(400, Math.floor(SUMMARY_MATERIAL_CAP / Math.max(1, group.chapters.length)));
  const parts: string[] = [];
  let total = 0;
  for (const c of group.chapters) {
    const lines = [`### ${String(c.title ?? '') || '未命名章节'}`];
    const summary = String(c.summary ?? '').trim();
    if (summary) lines.push(`摘要：${summary}`);
    const body = String(c.content ?? '').trim();
    lines.push(body ? (body.length > cut ? `${body.slice(0, cut)}…` : body) : '（正文未写入）');
    const text = lines.join('\n');
    const added = total + (parts.length > 0 ? 2 : 0) + text.length;
    if (added > SUMMARY_MATERIAL_CAP) break;
    parts.push(text);
    total = added;
  }
  return parts.join('\n\n');
}

export function summaryPrompt(project: Project, group: CurrentSummaryGroup): string {
  return [
    `你是栖文小栖的资料整理助手。请阅读以下小说章节（${group.label}），输出一份**客观情节摘要**（300~600 字），只写项目中出现的事实，不要编造，不要评价。`,
    '',
    `项目：${project.name || '未命名'}`,
    '',
    `章节内容：\n${summaryMaterial(group)}`,
    '',
    '请直接输出摘要正文，不要加标题。',
  ].join('\n');
}

/** Removes stored summaries of groups the book no longer has (their chapters were deleted). */
export function pruneChapterSummaries(project: Project): boolean {
  const x = xiaoqiState(project);
  const ids = new Set(currentSummaryGroups(project).map((g) => g.id));
  const kept = x.chapterGroups.filter((g) => g && ids.has(g.id));
  if (kept.length === x.chapterGroups.length) return false;
  x.chapterGroups = kept;
  return true;
}

/**
 * Writes a summary for every current group (or, with `onlyMissing`, the missing and stale ones).
 * Stops at the first failure, keeping the groups done so far; the error reaches the caller.
 */
export async function generateChapterSummaries(project: Project, options: GenerateSummariesOptions): Promise<GenerateSummariesResult> {
  const touch = options.touch ?? (() => store.touchProject());
  const status = new Map(chapterSummaryStatus(project).groups.map((g) => [g.id, g.state]));
  const todo = currentSummaryGroups(project).filter((g) => !options.onlyMissing || status.get(g.id) !== 'ready');
  if (pruneChapterSummaries(project)) {
    touch();
    clearKnowledgeCache();
  }
  let generated = 0;
  for (const [i, group] of todo.entries()) {
    if (options.signal?.aborted) throw new Error(SUMMARY_ABORTED);
    options.onProgress?.(`正在生成章节摘要（${i + 1}/${todo.length}）…`, i, todo.length);
    const reply = await options.request({
      feature: 'ai.assistant',
      messages: [{ role: 'user', content: summaryPrompt(project, group) }],
      temperature: 0.2,
      maxTokens: 900,
      timeoutMs: 300_000,
      signal: options.signal,
    });
    const summary = String(reply ?? '').trim();
    if (!summary) throw new Error(`章节摘要生成失败：${group.label} 的回复为空`);
    const record: ChapterSummaryGroup = {
      id: group.id, label: group.label, chapterIds: group.chapters.map((c) => c.id), fingerprint: group.fingerprint,
      summary, updatedAt: new Date().toISOString(),
    };
    const x = xiaoqiState(project);
    const at = x.chapterGroups.findIndex((g) => g.id === group.id);
    if (at >= 0) x.chapterGroups[at] = record;
    else x.chapterGroups.push(record);
    generated++;
    touch();
    clearKnowledgeCache();
  }
  return { generated, total: todo.length };
}
