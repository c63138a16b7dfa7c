// The induction run after a smart import: outline, settings and characters are induced one after
// the other from the imported chapters, segment by segment, so the whole import is read however
// long it is. A large run is asked about first; a failed segment is recorded and the run goes on;
// finished segments stay written and the failed ones can be run again from the final panel.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { nowIso, type Project } from '../../../core/model';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { homeScreen, showConfirm } from '../../../core/shell';
import { store } from '../../../core/store';
import { addFeedLine, newProgress, progressBlock, type ProgressState } from '../extraction';
import { assistantChapters } from '../knowledge';
import { aiGate, askAssistant, isCancelled, type SmartSummaryAction } from '../pipeline';
import { DEFAULT_PROMPTS } from './prompts';
import { inductionSegments, MSG_INDUCTION_CANCELLED, NO_SCOPES, segmentQuestion, type Segment } from './segments';
import { writeInduction } from './write';

export const RUN_ACTIONS: { action: SmartSummaryAction; label: string }[] = [
  { action: 'outline', label: '大纲与细纲' }, { action: 'world', label: '世界观设定' }, { action: 'characters', label: '角色卡' },
];
/** Runs of more requests than this are asked about before they start. */
export const LARGE_RUN_REQUESTS = 9;
export const MSG_AI_UNAVAILABLE = 'AI 功能暂不可用';

export interface ImportRunOutcome {
  chapterCount: number;
  inducedCount: number;
  failedCount: number;
  declined?: boolean;
}

interface Job {
  action: SmartSummaryAction;
  label: string;
  actionIndex: number;
  segment: Segment;
  segmentIndex: number;
  done: boolean;
  message: string;
}

interface RunState {
  jobs: Job[];
  segmentCount: number;
  chapterCount: number;
  scopeLabel: string;
  progress: ProgressState;
  title: string;
  busy: boolean;
  finished: boolean;
  abort: AbortController;
  host: HTMLElement;
  undismiss: () => void;
  resolve: (o: ImportRunOutcome) => void;
  reject: (e: unknown) => void;
}

const pctOf = (j: number, total: number, part: number) => Math.round(((j + part) / total) * 100);

function scopeLabelOf(chapters: readonly { title?: unknown }[]): string {
  if (!chapters.length) return '导入正文';
  const first = String(chapters[0].title ?? '');
  if (chapters.length === 1) return first || '导入章节';
  return `${first}等${chapters.length}章`;
}

/** The jobs of a run: each action over each segment, actions in order. */
export function planJobs(segments: readonly Segment[]): Job[] {
  return RUN_ACTIONS.flatMap((a, k) => segments.map((segment, i) => ({
    action: a.action, label: a.label, actionIndex: k, segment, segmentIndex: i, done: false, message: '',
  })));
}

/** What each action achieved: "已完成" when every segment was written, else how many were. */
export function actionResults(jobs: readonly Job[], segmentCount: number): { label: string; ok: boolean; message: string }[] {
  return RUN_ACTIONS.map((a) => {
    const mine = jobs.filter((j) => j.action === a.action);
    const done = mine.filter((j) => j.done);
    const failed = mine.find((j) => !j.done);
    const last = [...done].reverse().find((j) => j.message)?.message ?? '';
    if (!failed) return { label: a.label, ok: true, message: segmentCount > 1 ? `${segmentCount} 段均已写入。${last}` : last || '已完成' };
    const lead = segmentCount > 1 ? `${done.length}/${segmentCount} 段已写入；` : '';
    return { label: a.label, ok: false, message: `${lead}${failed.message || '未成功'}` };
  });
}

function phaseLabel(s: RunState, job: Job): string {
  const seg = s.segmentCount > 1 ? ` · 第 ${job.segmentIndex + 1}/${s.segmentCount} 段` : '';
  return `小栖归纳 · ${job.label}（${job.actionIndex + 1}/${RUN_ACTIONS.length}）${seg}`;
}

function draw(s: RunState): void {
  const results = s.finished ? actionResults(s.jobs, s.segmentCount) : [];
  const failed = s.jobs.filter((j) => !j.done).length;
  const body: TemplateResult = s.finished
    ? html`<div class="xq-import-run__final">
        <h3>${failed ? '智能归纳未全部完成' : '智能归纳完成'}</h3>
        <p>${failed
          ? `已对导入的 ${s.chapterCount} 章完成 ${s.jobs.length - failed}/${s.jobs.length} 次归纳，${failed} 次未成功；已完成的部分已写入，可继续归纳未完成的部分。`
          : `已对导入的 ${s.chapterCount} 章完成小栖同源归纳（${results.filter((r) => r.ok).length} 项成功）`}</p>
        <ul class="xq-import-run__results">${results.length ? results.map((r) => html`<li class=${r.ok ? 'is-ok' : 'is-failed'}>
          <i class="fa-solid ${r.ok ? 'fa-circle-check' : 'fa-triangle-exclamation'}" aria-hidden="true"></i>
          <span>${r.label} — ${r.message || (r.ok ? '已完成' : '未成功')}</span></li>`) : html`<li>无归纳结果</li>`}</ul>
        <div class="xq-import-run__actions">
          ${failed ? html`<button type="button" class="vl-btn" id="smartImportInductionResume" @click=${() => void resume(s)}>继续未完成的归纳（${failed} 次）</button>` : nothing}
          <button type="button" class="vl-btn vl-btn--primary" id="smartImportInductionDone" @click=${() => finish(s)}>继续创作</button>
        </div></div>`
    : html`${progressBlock(s.progress, s.title, 'fa-wand-magic-sparkles')}
        <div class="xq-import-run__actions"><button type="button" class="vl-btn" id="smartImportInductionStop" @click=${() => s.abort.abort()}>停止归纳</button></div>`;
  render(html`<div class="xq-import-run" role="dialog" aria-modal="true" aria-labelledby="smartImportExtractTitle" aria-busy=${s.busy ? 'true' : 'false'}>
    <header class="xq-import-run__head"><h2 id="smartImportExtractTitle">小栖归纳</h2>
      <p>导入 ${s.chapterCount} 章 · 将依次归纳大纲、设定、角色（${RUN_ACTIONS.length} 步）${s.segmentCount > 1 ? ` · 分 ${s.segmentCount} 段，共 ${s.jobs.length} 次请求` : ''}</p></header>
    ${body}</div>`, s.host);
}

function report(s: RunState, job: Job, p: { pct: number; step: number; line: string; phase?: string }): void {
  s.progress.pct = p.pct;
  s.progress.step = p.step;
  s.progress.sub = p.phase ?? phaseLabel(s, job);
  s.title = phaseLabel(s, job);
  addFeedLine(s.progress, p.line);
  draw(s);
}

async function runJob(s: RunState, job: Job, j: number, total: number): Promise<void> {
  const scope = s.segmentCount > 1 ? job.segment.label : s.scopeLabel;
  report(s, job, { pct: pctOf(j, total, 0), step: 0, line: `正在阅读【${scope}】，准备归纳${job.label}…` });
  const base = DEFAULT_PROMPTS[job.action];
  const question = s.segmentCount > 1 ? segmentQuestion(base, job.segmentIndex + 1, s.segmentCount, job.segment.label) : base;
  const options = {
    scopes: NO_SCOPES, bodyChapterIds: job.segment.chapterIds, qualityCheck: false, featureOverride: 'ai.smart_import',
    smartSummaryAction: job.action, internalQuestion: base, skipSegmentation: true,
  };
  try {
    let answering = false;
    const r = await askAssistant({
      question, options, signal: s.abort.signal,
      onProgress: (p) => {
        if (p.streamPhase === 'answer' && !answering) {
          answering = true;
          report(s, job, { pct: pctOf(j, total, 0.55), step: 1, line: '归纳结果已生成，准备写入…' });
        } else if (p.streamPhase === 'thinking' && !answering) {
          report(s, job, { pct: pctOf(j, total, 0.35), step: 1, line: '小栖正在阅读正文并整理…' });
        }
      },
    });
    if (r.stats.route === 'tiered') {
      job.message = r.reply;
      return;
    }
    report(s, job, { pct: pctOf(j, total, 0.65), step: 2, line: `正在写入${job.label}…`, phase: `写入 · ${job.label}` });
    const w = await writeInduction(job.action, r.reply, options, {
      signal: s.abort.signal,
      onItem: (i) => report(s, job, {
        pct: pctOf(j, total, 0.65 + (0.3 * i.current) / Math.max(1, i.total)), step: 3, line: i.label ? `写入 ${i.label}` : `正在写入${job.label}…`,
        phase: `写入 · ${job.label}`,
      }),
    });
    job.done = w.ok;
    job.message = w.ok ? w.message || `${job.label}已写入` : w.message || `${job.label}写入失败`;
    if (w.ok) store.touchProject();
    else report(s, job, { pct: pctOf(j, total, 1), step: 2, line: `⚠ ${job.message}`, phase: `${job.label}未成功` });
  } catch (e) {
    if (isCancelled(e) || s.abort.signal.aborted) throw Object.assign(new Error(MSG_INDUCTION_CANCELLED), { code: 'CANCELLED' });
    job.message = (e instanceof Error && e.message) || `${job.label}归纳失败`;
    report(s, job, { pct: pctOf(j, total, 1), step: 2, line: `⚠ ${job.message}`, phase: `${job.label}未成功` });
  }
}

/** Runs the jobs not yet done, in order; then the final panel. */
async function runPending(s: RunState): Promise<void> {
  s.busy = true;
  s.finished = false;
  s.abort = new AbortController();
  s.progress = newProgress();
  draw(s);
  const pending = s.jobs.filter((j) => !j.done);
  try {
    for (let j = 0; j < pending.length; j++) {
      if (s.abort.signal.aborted) throw Object.assign(new Error(MSG_INDUCTION_CANCELLED), { code: 'CANCELLED' });
      await runJob(s, pending[j], j, pending.length);
    }
  } catch (e) {
    close(s);
    s.reject(e);
    return;
  } finally {
    const p = store.currentProject();
    if (p) p.modifiedAt = nowIso();
    store.saveProjects();
    homeScreen()?.render();
  }
  s.busy = false;
  s.finished = true;
  draw(s);
}

async function resume(s: RunState): Promise<void> {
  if (s.busy) return;
  await runPending(s);
}

function close(s: RunState): void {
  s.undismiss();
  render(nothing, s.host);
  s.host.remove();
}

function finish(s: RunState): void {
  if (s.busy) return;
  close(s);
  const induced = RUN_ACTIONS.filter((a) => s.jobs.some((j) => j.action === a.action && j.done)).length;
  s.resolve({ chapterCount: s.chapterCount, inducedCount: induced, failedCount: s.jobs.filter((j) => !j.done).length });
}

/**
 * The smart-import induction run with its dialog. Resolves when the writer leaves the final panel
 * (or declines a large run); rejects when the run is stopped or cannot start.
 */
export async function runImportInduction(project: Project, opts: { chapterIds?: readonly string[] } = {}): Promise<ImportRunOutcome> {
  if (!aiGate()) throw new Error(MSG_AI_UNAVAILABLE);
  store.setCurrentProject(project.id);
  const all = assistantChapters(project);
  const wanted = new Set(opts.chapterIds ?? []);
  const chapters = wanted.size ? all.filter((c) => wanted.has(c.id)) : all;
  if (!chapters.length) return { chapterCount: 0, inducedCount: 0, failedCount: 0 };
  const segments = inductionSegments(project, chapters.map((c) => c.id));
  const jobs = planJobs(segments);
  const chars = segments.reduce((n, g) => n + g.chars, 0);
  if (jobs.length > LARGE_RUN_REQUESTS) {
    const go = await showConfirm(
      `本次导入共 ${chapters.length} 章、约 ${(chars / 10000).toFixed(1)} 万字。小栖会把正文分成 ${segments.length} 段，依次归纳大纲、设定、角色，共需发送 ${jobs.length} 次 AI 请求，耗时较长。现在开始吗？`,
      { title: '小栖归纳', confirmText: '开始归纳', cancelText: '暂不归纳' },
    ).catch(() => false);
    if (!go) return { chapterCount: chapters.length, inducedCount: 0, failedCount: 0, declined: true };
  }
  let host: HTMLElement;
  try {
    host = mountOverlay('div', { id: 'smartImportExtractBackdrop', className: 'xq-import-run-backdrop' });
  } catch {
    throw new Error('无法打开智能归纳窗口');
  }
  return new Promise<ImportRunOutcome>((resolve, reject) => {
    const s: RunState = {
      jobs, segmentCount: segments.length, chapterCount: chapters.length, scopeLabel: scopeLabelOf(chapters), progress: newProgress(),
      title: '小栖归纳', busy: true, finished: false, abort: new AbortController(), host, undismiss: () => undefined, resolve, reject,
    };
    s.undismiss = dismissOn({ escape: () => false });
    // The backdrop does nothing while the run is busy; afterwards the final panel's button closes it.
    host.addEventListener('mousedown', (e) => { if (e.target === host && !s.busy && s.finished) finish(s); });
    void runPending(s);
  });
}
