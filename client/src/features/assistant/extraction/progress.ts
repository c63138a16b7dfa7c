/**
 * The progress of a long AI run: a bar, the four steps, and a feed of short lines, plus the
 * animation that keeps the bar moving while the request runs. The animation only shows activity:
 * it stops wherever it stands when the reply arrives.
 */
import { html, type TemplateResult } from 'lit-html';

export const PROGRESS_STEPS = ['读取章节正文', 'AI 深度分析', '解析归纳结构', '写入各功能模块'] as const;
const FEED_KEEP = 8;
const FEED_SHOW = 6;

export interface ProgressState { pct: number; step: number; sub: string; feed: string[] }

export const newProgress = (): ProgressState => ({ pct: 0, step: 0, sub: '', feed: [] });

/** Adds a feed line (not when it repeats the last one); at most 8 are kept. */
export function addFeedLine(state: ProgressState, line: string): void {
  if (!line || state.feed[state.feed.length - 1] === line) return;
  state.feed.push(line);
  if (state.feed.length > FEED_KEEP) state.feed.splice(0, state.feed.length - FEED_KEEP);
}

export function progressBlock(state: ProgressState, title: string, icon = 'fa-brain'): TemplateResult {
  const pct = Math.max(0, Math.min(100, Math.round(state.pct)));
  const shown = state.feed.slice(-FEED_SHOW);
  return html`<div class="xq-run-progress">
    <h3 class="xq-run-progress__title"><i class="fa-solid ${icon}" aria-hidden="true"></i> ${title}</h3>
    ${state.sub ? html`<p class="xq-run-progress__sub">${state.sub}</p>` : ''}
    <div class="xq-run-progress__bar" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow=${pct}>
      <span style=${`width:${pct}%`}></span></div>
    <span class="xq-run-progress__pct">${pct}%</span>
    <ol class="xq-run-progress__steps">${PROGRESS_STEPS.map((label, i) => html`<li
      class=${i < state.step ? 'is-done' : i === state.step ? 'is-active' : 'is-pending'}>${label}</li>`)}</ol>
    <ul class="xq-run-progress__feed">${shown.length
      ? shown.map((l) => html`<li>${l}</li>`)
      : html`<li class="is-empty">等待 AI 返回结果…</li>`}</ul>
  </div>`;
}

interface Phase { from: number; to: number; step: number; label: string; pool: string[]; hold?: number; creep?: number }

export const PHASES: readonly Phase[] = [
  { from: 12, to: 20, step: 0, label: '读取章节正文', hold: 700, pool: ['分段扫描章节结构…', '标记段落与场景切换…', '统计本章字数与节奏…', '对齐章节标题与序号…'] },
  { from: 20, to: 34, step: 1, label: 'AI 深度分析', creep: 0.35, pool: ['通读情节因果链…', '提取称谓与人名指代…', '比对项目已有角色库…', '识别冲突与转折节点…'] },
  { from: 34, to: 42, step: 1, label: '识别出场角色', hold: 1100, pool: ['核对角色首次出场…', '合并同名与简称…', '归纳势力归属线索…', '整理角色本章动态…'] },
  { from: 42, to: 48, step: 1, label: '梳理世界观设定', hold: 1000, pool: ['筛选世界观词条…', '区分设定与剧情事件…', '归类势力与地理词条…', '去重相似设定标题…'] },
  { from: 48, to: 54, step: 1, label: '标记疆域地标', hold: 900, pool: ['提取地名与疆域…', '区分已放置与待编辑…', '归纳场景发生地…'] },
  { from: 54, to: 62, step: 1, label: '推断人物关系', hold: 1200, pool: ['梳理人物对关系…', '标注敌对与冲突关系…', '从细纲提取对抗双方…', '匹配角色卡姓名…', '标注亲属与社交关系…'] },
  { from: 62, to: 73, step: 1, label: '正在整理大纲', hold: 3400, pool: ['归纳主线事件脉络…', '提炼章节级主线节点…', '合并重复剧情线…', '标注因果与时间顺序…', '正在整理大纲…'] },
  { from: 73, to: 84, step: 1, label: '正在整理细纲', hold: 3600, pool: ['拆分场景级细纲…', '对齐本章细纲层级…', '核对情节先后顺序…', '补充场景转场说明…', '正在整理细纲…'] },
];

export const TICK_MS = 120;
export const FEED_MS = 820;

/** 2g² below one half, else 1 − (−2g + 2)² / 2. */
export const easeInOut = (g: number): number => (g < 0.5 ? 2 * g * g : 1 - (-2 * g + 2) ** 2 / 2);

/**
 * The animation over a progress state. `timeScale` stretches the held phases (1 by default); a
 * creeping phase creeps 1.35 times faster when the scale is below 0.5. `onChange` redraws.
 */
export class ProgressAnimation {
  private phase = 0;
  private elapsed = 0;
  private poolIndex = 0;
  private tickTimer: ReturnType<typeof setInterval> | null = null;
  private feedTimer: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly state: ProgressState, private readonly onChange: () => void, private readonly timeScale = 1) {}

  start(): void {
    this.stop();
    this.phase = 0;
    this.enter(0);
    this.tickTimer = setInterval(() => this.tick(), TICK_MS);
    this.feedTimer = setInterval(() => this.feed(), FEED_MS);
  }

  stop(): void {
    if (this.tickTimer) clearInterval(this.tickTimer);
    if (this.feedTimer) clearInterval(this.feedTimer);
    this.tickTimer = null;
    this.feedTimer = null;
  }

  get running(): boolean {
    return this.tickTimer !== null;
  }

  private enter(i: number): void {
    const p = PHASES[i];
    this.phase = i;
    this.elapsed = 0;
    this.poolIndex = 0;
    this.state.step = p.step;
    this.state.sub = p.label;
    this.state.pct = Math.max(this.state.pct, p.from);
    this.feed();
  }

  private feed(): void {
    const pool = PHASES[this.phase].pool;
    addFeedLine(this.state, pool[this.poolIndex % pool.length]);
    this.poolIndex += 1;
    this.onChange();
  }

  /** One step of the bar (public for tests that drive the clock). */
  tick(): void {
    const p = PHASES[this.phase];
    if (p.creep !== undefined) {
      const creep = p.creep * (this.timeScale < 0.5 ? 1.35 : 1);
      this.state.pct = Math.min(p.to, this.state.pct + creep);
      if (this.state.pct >= p.to) this.next();
    } else {
      this.elapsed += TICK_MS;
      const span = (p.hold ?? 1) * this.timeScale;
      const g = Math.min(1, this.elapsed / span);
      this.state.pct = Math.max(this.state.pct, p.from + (p.to - p.from) * easeInOut(g));
      if (g >= 1) this.next();
    }
    this.onChange();
  }

  private next(): void {
    if (this.phase < PHASES.length - 1) this.enter(this.phase + 1);
  }
}
