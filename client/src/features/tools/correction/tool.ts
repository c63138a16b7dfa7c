/**
 * The correction tool window: the panel with its description, the run button, the status line
 * and the findings as cards. It owns no data: it shows the state the main window sends and asks
 * the main window to run, locate and apply.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { scheduleLayoutPass } from '../../../platform';
import { fixText, type CorrectionIssue } from './issues';
import { CHANNEL, STATE_POLL_MS, readMainMessage, type ToolMessage, type ToolState } from './protocol';
import './correction.css';

export const LIST_RUNNING = '正在分析本章可疑语病、标点与错字…';
export const LIST_EMPTY = '未发现明显可疑处。若仍不放心，可点击「重新分析」。';
export const APPLIED_TAG = '已按建议修改';
export const NO_FIX_TITLE = '暂无自动替换方案，请在正文内手改';
export const FIX_TITLE = '用建议内容替换对应原文';
const WAITING = '正在等待主窗口…';

const DESCRIPTION = [
  '仅扫描当前打开的这一章；可疑处以卡片列出，正文不标色。',
  '点击卡片在正文中定位选区，「修改」一键替换为建议内容。',
  '本窗口可拖到任意位置，位置与尺寸仅保存在本机。',
  '点击「开始纠错」开始分析；只有标题栏的关闭按钮会关闭本窗口，编辑正文不会关闭它。',
  '专有名词与自创设定词请自行判断是否保留。',
];

export class CorrectionToolWindow {
  private root: HTMLElement | null = null;
  private channel: BroadcastChannel | null = null;
  private state: ToolState | null = null;
  private projectId: string | null = null;

  render(root: HTMLElement, projectId: string): void {
    const first = this.root === null;
    this.root = root;
    if (this.projectId !== projectId) {
      this.projectId = projectId;
      this.state = null;
    }
    if (first) this.start();
    this.draw();
    this.send({ type: 'requestState' });
  }

  private start(): void {
    if (typeof BroadcastChannel === 'function') {
      this.channel = new BroadcastChannel(CHANNEL);
      this.channel.onmessage = (e) => {
        const m = readMainMessage(e.data);
        if (!m) return;
        this.state = m.payload;
        this.draw();
      };
    }
    setInterval(() => this.send({ type: 'requestState' }), STATE_POLL_MS);
  }

  private send(message: ToolMessage): void {
    try { this.channel?.postMessage(message); } catch (e) { console.warn('[correct] 发送失败', e); }
  }

  private runLabel(): string {
    return this.state?.pack ? '重新分析' : '开始纠错';
  }

  private draw(): void {
    if (!this.root) return;
    const s = this.state;
    const busy = !s || s.analysisInFlight;
    render(html`<div class="ct-tool">
      <header class="ct-header">
        <div id="novelCorrectToolDragHandle" class="ct-handle"><h1 class="ct-title">标点与病句纠错</h1></div>
        <button type="button" class="ct-icon-btn ct-own-control float-tool-pin-btn" title="置顶显示" aria-pressed="false">
          <i class="fa-solid fa-thumbtack" aria-hidden="true"></i></button>
        <div id="novelCorrectChromeSlot" class="desktop-window-chrome-slot"></div>
        <button type="button" class="ct-icon-btn ct-own-control" id="novelCorrectToolClose" title="关闭" aria-label="关闭">
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <div class="ct-body">
        <ul class="ct-desc">${DESCRIPTION.map((line) => html`<li>${line}</li>`)}</ul>
        ${s?.chapterTitle ? html`<p class="ct-chapter">当前章节：<strong>${s.chapterTitle}</strong></p>` : nothing}
        <button type="button" class="vl-btn vl-btn--primary ct-run" id="novelCorrectRunBtn" ?disabled=${busy}
          @click=${() => this.send({ type: 'runAnalysis', force: this.runLabel() === '重新分析' })}>
          <i class="fa-solid fa-spell-check" aria-hidden="true"></i> ${this.runLabel()}</button>
        <p id="novelCorrectStatus" class="ct-status ${s?.status?.tone === 'error' ? 'novel-correct-tool-err' : ''}" aria-live="polite">
          ${s?.status?.tone === 'busy' ? html`<i class="fa-solid fa-spinner fa-spin" aria-hidden="true"></i> ` : nothing}${s?.status?.text ?? ''}</p>
        <div id="novelCorrectList" class="ct-list">${this.list()}</div>
      </div>
    </div>`, this.root);
    scheduleLayoutPass();
  }

  private list(): TemplateResult {
    const s = this.state;
    if (!s) return html`<p class="ct-empty">${WAITING}</p>`;
    if (s.analysisInFlight) return html`<p class="ct-empty">${LIST_RUNNING}</p>`;
    const pack = s.pack;
    if (!pack) {
      return html`<p class="ct-empty">点击上方「开始纠错」扫描当前章；已有结果会保留至您点击「重新分析」。可疑处仅在<strong>本列表</strong>展示，正文不标色；点击条目可定位选区。</p>`;
    }
    // Findings that could not be placed are said in the status line; "nothing found" is said only when there were none.
    if (pack.issues.length === 0) return pack.unlocated > 0 ? html`` : html`<p class="ct-empty">${LIST_EMPTY}</p>`;
    return html`<ol class="ct-cards">${pack.issues.map((issue, index) => this.card(issue, index, pack.generation))}</ol>`;
  }

  private card(issue: CorrectionIssue, index: number, generation: number): TemplateResult {
    const hit = this.state?.lastHit;
    const active = hit !== null && hit !== undefined && hit.start === issue.start && hit.end === issue.end && !issue.applied;
    const fix = fixText(issue);
    const sn = issue.snippet;
    const locate = () => {
      if (!issue.applied) this.send({ type: 'locate', start: issue.start, end: issue.end });
    };
    return html`<li class="ct-card ${active ? 'is-active' : ''} ${issue.applied ? 'is-applied' : ''}" data-index=${index}
        tabindex=${issue.applied ? -1 : 0} @click=${locate}
        @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter') locate(); }}>
      <div class="ct-reason">${issue.reason}</div>
      <div class="ct-snippet">${sn.cutBefore ? '…' : ''}${sn.before}<mark class="novel-correct-issue-wrong">${sn.wrong}</mark>${sn.after}${sn.cutAfter ? '…' : ''}</div>
      ${issue.applied
        ? html`<div class="ct-applied">${APPLIED_TAG}</div>`
        : html`<div class="ct-fix-row">
            <span class="ct-fix">建议：<span class="ct-fix-text">${fix || '—'}</span></span>
            <button type="button" class="vl-btn ct-apply" ?disabled=${!fix} title=${fix ? FIX_TITLE : NO_FIX_TITLE}
              @click=${(e: Event) => {
                e.stopPropagation();
                this.send({ type: 'apply', index, generation, issue: { start: issue.start, end: issue.end, wrong: issue.wrong, fix } });
              }}>修改</button>
          </div>`}
    </li>`;
  }
}
