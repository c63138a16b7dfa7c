// The 任务中心 page: the project card with its milestones, the writing chart and the daily plan.

import { html, nothing, render } from 'lit-html';
import { showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { isRecord, readJson, readKey, removeKey, writeKey } from '../../../core/storage';
import type { Project } from '../../../core/model';
import { ApiClient } from '../../../services';
import { buildChart } from './chart';
import { countQueued, fetchTaskCenterState, historyForChart } from './counting';
import { MILESTONES, bodyLength, progress, recordReached, shown, type Milestone, type MilestoneCategory } from './milestones';
import {
  PROJECT_KEY, readDaily, readMilestoneRecords, readRange, readTarget, saveMilestoneRecords, saveRange, saveTarget,
  typingSpeed, type ChartRange,
} from './records';

const pad = (n: number) => String(n).padStart(2, '0');

function ymd(iso: string | undefined): string {
  const ms = iso ? Date.parse(iso) : Number.NaN;
  if (!Number.isFinite(ms)) return '';
  const d = new Date(ms);
  return `${d.getFullYear()}/${pad(d.getMonth() + 1)}/${pad(d.getDate())}`;
}

function stamp(p: { modifiedAt?: string; createdAt?: string }): string {
  return p.modifiedAt || p.createdAt || '';
}

/** The loaded list, or the stored one when nothing is loaded; newest first. */
export function projectList(): Project[] {
  let list: Project[] = store.projects;
  if (!list.length) {
    const raw = readJson('vellam_projects_v2');
    const arr = Array.isArray(raw) ? raw : isRecord(raw) && Array.isArray(raw.projects) ? raw.projects : [];
    list = arr.filter((p): p is Project => isRecord(p) && typeof p.id === 'string');
  }
  return [...list].sort((a, b) => (stamp(a) < stamp(b) ? 1 : stamp(a) > stamp(b) ? -1 : 0));
}

export function pageProject(list: Project[] = projectList()): Project | null {
  const chosen = readKey(PROJECT_KEY);
  return list.find((p) => p.id === chosen)
    ?? list.find((p) => p.id === store.currentProjectId)
    ?? list.find((p) => p.id === store.lastProjectId())
    ?? list[0]
    ?? null;
}

interface View {
  host: HTMLElement;
  menu: 'project' | 'range' | null;
  dialog: boolean;
}

let view: View | null = null;

const ICONS: Record<MilestoneCategory, string> = { 正文: 'fa-solid fa-book-open', 设定: 'fa-solid fa-glasses', 时速: 'fa-solid fa-gauge-high' };

function milestoneRow(m: Milestone, records: Record<string, string>, project: Project | null, speed: number, full = false) {
  const reached = records[m.key];
  const pct = reached ? 100 : progress(m, project, speed);
  return html`<li class="tc-milestone ${reached ? 'is-reached' : ''}">
    <i class=${ICONS[m.category]} aria-hidden="true"></i>
    <div class="tc-milestone__body">
      <div class="tc-milestone__title">${m.title}</div>
      <div class="tc-bar"><span style="width:${full || reached ? 100 : pct}%"></span></div>
      <div class="tc-milestone__meta">${reached ? `达成日期：${ymd(reached)}` : `当前进度：${pct}%`}</div>
    </div>
  </li>`;
}

function chartTemplate(range: ChartRange, now: number) {
  const chart = buildChart(historyForChart(now), range, now);
  return html`<div class="tc-chart" id="taskWriteChart">
    <div class="tc-chart__axis">${chart.axis.map((v) => html`<span>${v}</span>`)}</div>
    <div class="tc-chart__bars tc-chart__bars--${chart.bars.length}">
      ${chart.bars.map((b) => html`<div class="tc-chart__col ${b.today ? 'is-today' : ''} ${b.sample ? 'is-sample' : ''}"
          title=${`${b.label} ${b.value} 字`}>
        <span class="tc-chart__value">${b.value ? b.value : ''}</span>
        <div class="tc-chart__track"><div class="tc-chart__bar" style="height:${b.height}%"></div></div>
        <span class="tc-chart__label">${b.label}</span>
      </div>`)}
    </div>
  </div>`;
}

function draw(): void {
  if (!view?.host.isConnected) return;
  countQueued();
  const v = view;
  const now = Date.now();
  const list = projectList();
  const project = pageProject(list);
  const today = readDaily(now);
  const speed = typingSpeed(today, now);
  const records = readMilestoneRecords();
  if (recordReached(records, project, speed, new Date(now).toISOString())) saveMilestoneRecords(records);
  const reached = MILESTONES.filter((m) => records[m.key]).sort((a, b) => (records[b.key] < records[a.key] ? -1 : records[b.key] > records[a.key] ? 1 : 0));
  const target = readTarget();
  const steps = Math.ceil(target / 1000);
  const done = Math.min(steps, Math.floor(today.typedNet / 1000));
  const range = readRange();
  const rerender = () => draw();
  const toggle = (menu: 'project' | 'range') => (e: Event) => {
    e.stopPropagation();
    v.menu = v.menu === menu ? null : menu;
    rerender();
  };
  render(html`<div class="task-center" @click=${() => { if (v.menu) { v.menu = null; rerender(); } }}>
    <section class="tc-card tc-project">
      <div class="tc-eyebrow">当前项目</div>
      <div class="tc-project__row">
        <div class="tc-project__cover">${project?.coverImage ? html`<img src=${project.coverImage} alt="" />` : html`<span>书封</span>`}</div>
        <div class="tc-project__info">
          ${list.length > 1
            ? html`<button type="button" class="tc-project__name tc-project__pick" id="taskProjectPickBtn" aria-haspopup="listbox"
                @click=${toggle('project')}>${project?.name || '未命名项目'} <i class="fa-solid fa-chevron-down" aria-hidden="true"></i></button>`
            : html`<div class="tc-project__name">${project ? project.name || '未命名项目' : '尚未进入项目'}</div>`}
          ${v.menu === 'project' ? html`<ul class="tc-menu" role="listbox" aria-label="选择项目" @click=${(e: Event) => e.stopPropagation()}>
            ${list.map((p) => html`<li role="option" aria-selected=${p.id === project?.id} class="tc-menu__item"
                @click=${() => { writeKey(PROJECT_KEY, p.id); v.menu = null; rerender(); }}>
              <span class="tc-menu__thumb">${p.coverImage ? html`<img src=${p.coverImage} alt="" />` : nothing}</span>
              <span>${p.name || '未命名项目'}</span>${p.id === project?.id ? html`<i class="fa-solid fa-check" aria-hidden="true"></i>` : nothing}
            </li>`)}</ul>` : nothing}
          <dl class="tc-facts">
            <div><dt>创建</dt><dd>${project ? ymd(project.createdAt) || '未记录' : '选择项目后显示'}</dd></div>
            <div><dt>正文</dt><dd>${bodyLength(project)} 字</dd></div>
            <div><dt>条目</dt><dd>${project ? `${project.outlines?.length ?? 0} 章 · ${project.settings?.length ?? 0} 设定 · ${project.characters?.length ?? 0} 角色` : '—'}</dd></div>
          </dl>
        </div>
      </div>
      <div class="tc-achievements">
        <button type="button" class="vl-btn tc-achievements__btn" id="taskMilestoneBtn" @click=${() => { v.dialog = true; rerender(); }}>
          <i class="fa-solid fa-trophy" aria-hidden="true"></i> 里程碑 ${reached.length}/${MILESTONES.length}</button>
        ${reached.length
          ? html`<ul class="tc-milestones">${reached.map((m) => milestoneRow(m, records, project, speed, true))}</ul>`
          : html`<p class="tc-empty">暂无已达成成就</p>`}
        <p class="tc-more">或许还可以变得更强...</p>
      </div>
    </section>
    <section class="tc-card tc-chart-card">
      <header class="tc-card__head"><h3>码字情况</h3>
        <button type="button" class="vl-btn tc-range" id="taskRangeBtn" aria-haspopup="menu" @click=${toggle('range')}>近 ${range} 日
          <i class="fa-solid fa-chevron-down" aria-hidden="true"></i></button>
        ${v.menu === 'range' ? html`<ul class="tc-menu tc-menu--range" role="menu" aria-label="码字统计范围" @click=${(e: Event) => e.stopPropagation()}>
          ${([7, 15, 30] as ChartRange[]).map((r) => html`<li role="menuitemradio" aria-checked=${r === range} class="tc-menu__item"
              @click=${() => { saveRange(r); v.menu = null; rerender(); }}>近 ${r} 日 ${r === range ? html`<i class="fa-solid fa-check" aria-hidden="true"></i>` : nothing}</li>`)}
        </ul>` : nothing}
      </header>
      ${chartTemplate(range, now)}
    </section>
    <section class="tc-card tc-plan">
      <div class="tc-eyebrow">码字计划</div>
      <div class="tc-plan__head"><strong id="taskTodayCount">今日 ${today.typedNet} / ${target} 字</strong>
        <span class="tc-pill">${done}/${steps}</span></div>
      <div class="tc-bar tc-bar--plan"><span style="width:${Math.min(100, Math.floor((today.typedNet / target) * 100))}%"></span></div>
      <form class="tc-plan__form" @submit=${(e: Event) => {
        e.preventDefault();
        const input = (e.currentTarget as HTMLFormElement).querySelector('input');
        const saved = saveTarget(input?.value ?? '');
        showToast(`已保存每日码字计划：${saved} 字`);
        rerender();
      }}>
        <label>每日目标 <input type="number" id="taskTargetInput" min="1000" max="100000" step="1000" .value=${String(target)} /></label>
        <button type="submit" class="vl-btn vl-btn--primary">保存</button>
      </form>
      <ol class="tc-steps">${Array.from({ length: steps }, (_, i) => {
        const ok = today.typedNet >= (i + 1) * 1000;
        return html`<li class=${ok ? 'is-done' : ''}><span>${(i + 1) * 1000} 字</span><span>${ok ? '已完成' : '未达成'}</span></li>`;
      })}</ol>
    </section>
    ${v.dialog ? html`<div class="tc-dialog" @click=${(e: Event) => { if (e.target === e.currentTarget) { v.dialog = false; rerender(); } }}>
      <div class="tc-dialog__panel" role="dialog" aria-modal="true" aria-labelledby="taskMilestoneTitle">
        <header><div class="tc-eyebrow">成就档案</div><h3 id="taskMilestoneTitle">里程碑</h3>
          <button type="button" class="vl-btn" @click=${() => { v.dialog = false; rerender(); }}>关闭</button></header>
        ${(['正文', '设定', '时速'] as MilestoneCategory[]).map((c) => html`<section class="tc-group"><h4>${c}</h4>
          <ul class="tc-milestones">${MILESTONES.filter((m) => m.category === c && shown(m, records)).map((m) => milestoneRow(m, records, project, speed))}</ul>
          ${c === '时速' ? html`<p class="tc-more">或许还可以变得更强...</p>` : nothing}</section>`)}
      </div></div>` : nothing}
  </div>`, v.host);
}

/** Draws the page into a container (fetching the account's figures first when signed in). */
export async function renderTaskCenter(host: HTMLElement): Promise<void> {
  view = { host, menu: null, dialog: false };
  render(html`<p class="tc-loading">正在加载任务…</p>`, host);
  if (ApiClient.token()) await fetchTaskCenterState().catch((e) => console.warn('[statistics] 任务列表加载失败', e));
  if (view?.host === host) draw();
}

export function redrawTaskCenter(): void {
  draw();
}

/** Escape closes the menus and the dialog; true when it closed something. */
export function escapeTaskCenter(): boolean {
  if (!view || (!view.menu && !view.dialog)) return false;
  view.menu = null;
  view.dialog = false;
  draw();
  return true;
}

export function clearTaskCenterView(host: HTMLElement): void {
  if (view?.host === host) view = null;
}

export function forgetChosenProjectIfGone(): void {
  const chosen = readKey(PROJECT_KEY);
  if (chosen && !projectList().some((p) => p.id === chosen)) removeKey(PROJECT_KEY);
}
