/**
 * The `aiAssistant` module view: sessions on the left, the top bar with the settings panel, the
 * messages, and the dock with the scope drawer, scope pills, quote bar and input. Drawn with
 * lit-html from the controller on the next animation frame after every change.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { confirmThenRun, showToast } from '../../../core/shell';
import { ApiClient, currentUser } from '../../../services';
import {
  chapterSummaryStatus, generateChapterSummaries, selectBodyChapter, selectBodyGroup, selectBodyPositions, unselectBodyChapter,
  unselectBodyGroup,
} from '../knowledge';
import { aiChat, aiGate, PERSONA_CHIPS, personaSummary, REPLY_STRATEGY, type SmartSummaryAction } from '../pipeline';
import type { ChatMessage } from './chat-store';
import { WorkbenchController } from './controller';
import { ACTION_TARGET, inductionHandler } from './induction';
import { layoutSummary, renderAssistantMarkdown } from './markdown';
import { composerHint, searchPill } from './questions-view';
import { findTemplate } from './questions';
import { KB_ROWS, kbCounts, scopePills, type Pill } from './scope';
import './workbench.css';

type Panel = 'kb' | 'body' | 'summary' | 'chips' | 'more';
const DRAWER_CLOSE_MS = 280;
const NOTICE_MS = 3200;
const NOTICE_FADE_MS = 320;
const FOLLOW_LIST_PX = 72;
const FOLLOW_TRACE_PX = 48;

const INDUCTION_BUTTONS: [SmartSummaryAction, string][] = [
  ['selectedBody', '归纳所选正文'], ['fullBody', '全文归纳'], ['outline', '归纳大纲与细纲'],
  ['world', '归纳世界观设定'], ['characters', '归纳角色卡'], ['skills', '归纳技能树'],
];
const EXTRACT_LABEL: Record<SmartSummaryAction, string> = {
  characters: '提取角色卡', fullBody: '提取大概细纲', selectedBody: '提取大概细纲', outline: '提取大概细纲',
  world: '提取世界观设定', skills: '提取技能树',
};

const collapse = (t: string) => t.replace(/\s+/g, ' ').trim();
const cut = (t: string, n: number) => (t.length > n ? `${t.slice(0, n)}…` : t);

export class WorkbenchView {
  readonly ctl: WorkbenchController;
  private host: HTMLElement | null = null;
  private frame = 0;
  private panel: Panel | null = null;
  private drawerClosing = false;
  private configOpen = false;
  private floating = { text: '', fading: false };
  private noticeTimers: ReturnType<typeof setTimeout>[] = [];
  private quoteButton: { x: number; y: number; text: string; role: 'user' | 'assistant'; id: string } | null = null;
  private summaryLine = '';
  private summaryBusy = false;
  private readonly onDocPointer = (e: PointerEvent) => this.outsideClick(e);
  private readonly onSelection = () => this.selectionChanged();
  private readonly onSession = () => this.requestRender();

  constructor() {
    this.ctl = new WorkbenchController(() => this.requestRender(), (t) => this.showNotice(t));
    this.ctl.needBody = () => { this.panel = 'body'; this.drawerClosing = false; this.requestRender(); };
  }

  mount(host: HTMLElement): void {
    this.leave();
    this.host = host;
    this.ctl.load();
    if (!this.ctl.running) this.ctl.stop(true); // a message left streaming without its answer ends here
    document.addEventListener('pointerdown', this.onDocPointer, true);
    document.addEventListener('selectionchange', this.onSelection);
    for (const ev of ['vellam:user-session', 'vellam:auth-changed', 'vellam:remote-config', 'online', 'offline']) window.addEventListener(ev, this.onSession);
    void ApiClient.fetchConfig({ silent: true }).catch(() => undefined).then(() => this.requestRender());
    this.draw();
    this.scrollToEnd();
  }

  leave(): void {
    document.removeEventListener('pointerdown', this.onDocPointer, true);
    document.removeEventListener('selectionchange', this.onSelection);
    for (const ev of ['vellam:user-session', 'vellam:auth-changed', 'vellam:remote-config', 'online', 'offline']) window.removeEventListener(ev, this.onSession);
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.host = null;
  }

  /** Another window saved the projects: draw again (the conversations of this window stay). */
  externalChange(): void {
    this.requestRender();
  }

  /** `vellam:xiaoqi-smart-summary`: selects the given chapters, then starts or prepares the action. */
  smartSummaryRequest(action: SmartSummaryAction, prompt: string | undefined, autoSend: boolean, chapterIds: readonly string[]): void {
    const ctl = this.ctl;
    if (chapterIds.length) ctl.selectIds(chapterIds);
    if (autoSend) {
      void this.startAction(action, prompt);
      return;
    }
    if (action === 'fullBody') ctl.selectAllChapters();
    else if (action === 'selectedBody' && !ctl.selectedIds().length) showToast('请先在「正文」中勾选要归纳的章节或正文组');
    ctl.pendingAction = action;
    ctl.kbOff();
    ctl.input = '';
    this.panel = 'summary';
    this.drawerClosing = false;
    this.draw();
  }

  requestRender(): void {
    if (!this.host || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (this.selectingInLiveTrace()) return; // drawn again once the selection ends
      this.draw();
    });
  }

  // ---- drawing --------------------------------------------------------------------------------

  draw(): void {
    const host = this.host;
    if (!host) return;
    const list = host.querySelector<HTMLElement>('#aiAssistantMessages');
    const follow = !list || list.scrollHeight - list.scrollTop - list.clientHeight <= FOLLOW_LIST_PX;
    const trace = host.querySelector<HTMLElement>('.xq-msg.is-live .xq-trace__narrative');
    const followTrace = !trace || trace.scrollHeight - trace.scrollTop - trace.clientHeight <= FOLLOW_TRACE_PX;
    render(this.template(), host);
    this.ctl.questions.attach(host);
    if (follow) this.scrollToEnd();
    const liveTrace = host.querySelector<HTMLElement>('.xq-msg.is-live .xq-trace__narrative');
    if (liveTrace && followTrace) liveTrace.scrollTop = liveTrace.scrollHeight;
  }

  private scrollToEnd(): void {
    const list = this.host?.querySelector<HTMLElement>('#aiAssistantMessages');
    if (list) list.scrollTop = list.scrollHeight;
  }

  private template(): TemplateResult {
    const ctl = this.ctl;
    const project = ctl.project();
    const session = ctl.active();
    const running = Boolean(ctl.running);
    return html`<div class="xq-workbench" id="aiAssistantModule">
      <aside class="xq-sessions">
        <div class="xq-sessions__head"><span>历史会话</span>
          <button type="button" class="vl-btn vl-btn--ghost" id="aiXqNewSessionBtn" @click=${() => ctl.newTopic()}>
            <i class="fa-solid fa-plus" aria-hidden="true"></i> 新建话题</button></div>
        <ul class="xq-sessions__list" id="aiXqSessionList">
          ${repeat(ctl.chat.sessions, (s) => s.id, (s) => html`<li>
            <button type="button" class="xq-session ${s.id === session.id ? 'is-active' : ''}" data-session-id=${s.id}
              aria-current=${s.id === session.id ? 'true' : 'false'} title=${s.title} @click=${() => ctl.switchTopic(s.id)}>
              <i class="fa-regular fa-comment" aria-hidden="true"></i><span>${s.title}</span></button></li>`)}
        </ul>
      </aside>
      <section class="xq-main">
        <header class="xq-top" data-vellam-drag-region>
          <h1 class="xq-top__title" id="aiXqProjectTitle">${project?.name || '未打开项目'}</h1>
          <span class="xq-badge" id="aiXqModelBadge">${modelBadge()}</span>
          <span class="module-header__spacer"></span>
          <button type="button" class="vl-btn vl-btn--ghost" id="aiXqToggleConfig" aria-expanded=${String(this.configOpen)}
            @click=${() => { this.configOpen = !this.configOpen; this.draw(); }}>${this.configOpen ? '收起设定' : '展开设定'}</button>
          <button type="button" class="vl-btn vl-btn--ghost" id="aiAssistantClearBtn" @click=${() => ctl.clearTopic()}>
            <i class="fa-solid fa-broom" aria-hidden="true"></i> 清空当前话题</button>
        </header>
        ${this.configPanel()}
        <div class="xq-messages" id="aiAssistantMessages" @scroll=${() => this.hideQuoteButton()}
          @mouseup=${() => setTimeout(() => this.offerQuote(), 0)}>
          ${this.messages(session.messages)}
        </div>
        ${this.quoteButton && !running ? html`<button type="button" class="vl-btn xq-quote-btn" id="aiXqQuoteSelectionBtn"
          style=${`left:${this.quoteButton.x}px;top:${this.quoteButton.y}px`}
          @pointerdown=${(e: Event) => e.preventDefault()} @click=${() => this.takeQuote()}>
          <i class="fa-solid fa-quote-left" aria-hidden="true"></i> 引用</button>` : nothing}
        ${this.floating.text ? html`<div class="xq-notice ${this.floating.fading ? 'is-fading' : ''}" id="aiXqNotice" role="status">${this.floating.text}</div>` : nothing}
        ${this.dock(running)}
      </section>
    </div>`;
  }

  private configPanel(): TemplateResult {
    const chips = personaSummary(this.ctl.scope.chipIds);
    return html`<div class="xq-config" id="aiXqConfigPanel" ?hidden=${!this.configOpen}>
      <section class="xq-config__block">
        <h2>小栖芯片 · ${chips.mode}</h2>
        <p class="xq-config__line">${chips.title} — ${chips.taglines}</p>
        <pre class="xq-config__persona">${chips.text}\n\n${REPLY_STRATEGY}</pre>
      </section>
      <section class="xq-config__block">
        <h2>章节摘要（P2）</h2>
        <div class="xq-config__row">
          <button type="button" class="vl-btn" id="aiXqGenSummaryBtn" ?disabled=${this.summaryBusy} @click=${() => void this.generateSummaries()}>生成/更新摘要</button>
          <span id="aiXqSummaryStatus">${this.summaryLine || this.summaryStatusLine()}</span>
        </div>
        <p class="xq-config__hint">每 10 章一组离线摘要；问「全书主线」等宏观问题时会优先引用。</p>
      </section>
      <label class="xq-config__switch">
        <input type="checkbox" id="aiXqQualityCheck" .checked=${this.ctl.scope.qualityCheck}
          @change=${(e: Event) => { this.ctl.scope.qualityCheck = (e.target as HTMLInputElement).checked; this.draw(); }}>
        <span>回答质检</span><small>生成后核对回答与引用是否一致</small>
      </label>
    </div>`;
  }

  private summaryStatusLine(): string {
    const status = chapterSummaryStatus(this.ctl.project());
    if (!status.total) return '暂无正文章节，无法生成摘要';
    const todo = status.missing + status.stale;
    return `章节摘要：${status.ready}/${status.total} 组已就绪${todo ? `（待生成 ${todo}）` : ''}`;
  }

  private async generateSummaries(): Promise<void> {
    if (!aiGate()) return;
    const project = this.ctl.project();
    if (!project) return showToast('请先打开项目');
    const status = chapterSummaryStatus(project);
    if (!status.total) return showToast('暂无正文章节');
    const todo = status.missing + status.stale;
    if (!todo) return showToast('章节摘要已是最新');
    await confirmThenRun(`将为 ${todo} 组章节（每组约 10 章）生成摘要，是否继续？`, async () => {
      this.summaryBusy = true;
      this.draw();
      try {
        await generateChapterSummaries(project, {
          onlyMissing: true,
          onProgress: (message: string) => { this.summaryLine = message; this.draw(); },
          request: (r) => aiChat(r.messages, { feature: r.feature, temperature: r.temperature, maxTokens: r.maxTokens, timeoutMs: r.timeoutMs, signal: r.signal }),
        });
        showToast('章节摘要已更新');
      } catch (e) {
        showToast((e instanceof Error && e.message) || '摘要生成失败', 'error');
      } finally {
        this.summaryBusy = false;
        this.summaryLine = '';
        this.draw();
      }
    });
  }

  // ---- messages -------------------------------------------------------------------------------

  private messages(list: ChatMessage[]): TemplateResult {
    if (!list.length) {
      return html`<div class="xq-empty"><i class="fa-solid fa-robot xq-empty__avatar" aria-hidden="true"></i>
        <p class="xq-empty__title">向小栖提问</p>
        <p class="xq-empty__note">在下方点「知识库」或「正文」勾选资料，再输入问题即可开始。</p></div>`;
    }
    try {
      // built here, not lazily inside repeat, so that a failure is caught
      const drawn = list.map((m, i) => ({ id: m.id, t: m.role === 'user' ? this.userMessage(m) : this.assistantMessage(m, list[i - 1]) }));
      return html`${repeat(drawn, (d) => d.id, (d) => d.t)}`;
    } catch (e) {
      console.warn('[assistant] 对话显示异常', e);
      return html`<div class="xq-empty"><p class="xq-empty__title">对话显示异常</p>
        <p class="xq-empty__note">可能是某条回复格式导致渲染失败。可点顶栏「清空当前话题」后重试。</p></div>`;
    }
  }

  private userMessage(m: ChatMessage): TemplateResult {
    const user = currentUser();
    const avatar = typeof user?.avatar === 'string' && user.avatar ? user.avatar : '';
    const actionStyle = Boolean(m.contextOpts?.smartSummaryAction || m.contextOpts?.internalQuestion);
    return html`<article class="xq-msg xq-msg--user ${actionStyle ? 'xq-msg--action' : ''}" data-msg-id=${m.id}>
      <div class="xq-msg__body">
        ${m.quote ? html`<blockquote class="xq-msg__quote">${cut(collapse(m.quote.text), 220)}</blockquote>` : nothing}
        <div class="xq-msg__text" data-quote-role="user">${m.content}</div>
        <div class="xq-msg__actions">
          <button type="button" class="xq-act" data-act="copy" @click=${() => this.copy(m.id)}>复制</button>
          <button type="button" class="xq-act" data-act="delete" @click=${() => this.ctl.deleteMessage(m.id)}>删除</button>
        </div>
      </div>
      <div class="xq-avatar xq-avatar--user">${avatar ? html`<img src=${avatar} alt="">` : '创'}</div>
    </article>`;
  }

  private assistantMessage(m: ChatMessage, prev: ChatMessage | undefined): TemplateResult {
    const live = Boolean(m.streaming);
    const t = this.ctl.traceOf(m);
    const ss = m.smartSummary;
    const segmentedThinking = live && ss?.segmentTotal && ss.segmentTotal > 1 && m.streamPhase !== 'writing';
    const hasTrace = live || t.narrative.trim() || t.sources.trim();
    const action = (ss?.action ?? prev?.contextOpts?.smartSummaryAction) as SmartSummaryAction | undefined;
    const answer = ss ? layoutSummary(m.content) : m.content;
    return html`<article class="xq-msg xq-msg--assistant ${live ? 'is-live' : ''}" data-msg-id=${m.id}>
      <div class="xq-avatar" title="小栖"><i class="fa-solid fa-robot" aria-hidden="true"></i></div>
      <div class="xq-msg__body">
        ${hasTrace ? html`<details class="xq-trace" ?open=${live}>
          <summary>思考过程${live ? html` <span class="xq-trace__live">思考中...</span>` : nothing}</summary>
          <div class="xq-trace__narrative" data-quote-role="assistant">${live
            ? html`${t.narrative || '思考中...'}<span class="xq-cursor" aria-hidden="true"></span>`
            : renderAssistantMarkdown(t.narrative)}</div>
          ${t.sources.trim() || live ? html`<details class="xq-trace__sources" ?open=${live}>
            <summary>引用资料</summary><pre data-quote-role="assistant">${t.sources}</pre></details>` : nothing}
        </details>` : nothing}
        ${live && !m.content && !t.narrative ? html`<p class="xq-reading">正在阅读项目资料…</p>` : nothing}
        ${live && ss && m.streamPhase !== 'writing' ? this.inductionProgress(m) : nothing}
        ${ss && ss.writeStatus && ss.writeStatus !== 'pending' ? this.writeBlock(m) : nothing}
        ${segmentedThinking || (!m.content && live) ? nothing : html`<div class="xq-answer" data-quote-role="assistant">
          ${ss ? html`<p class="xq-answer__lead">${ss.replyLead || '归纳分析如下'}</p>` : nothing}
          ${renderAssistantMarkdown(answer, { streaming: live })}</div>`}
        ${live ? nothing : html`<div class="xq-msg__actions">
          <button type="button" class="xq-act" data-act="copy" @click=${() => this.copy(m.id)}>复制</button>
          <button type="button" class="xq-act" data-act="regenerate" @click=${() => void this.ctl.regenerate(m.id)}>重新生成</button>
          <button type="button" class="xq-act" data-act="delete" @click=${() => this.ctl.deleteMessage(m.id)}>删除</button>
          ${action && ACTION_TARGET[action] && inductionHandler() && ss?.writeStatus !== 'running'
            ? html`<button type="button" class="xq-act" data-act="extract" title="将本条归纳结果再次写入对应功能区"
                @click=${() => void this.extract(m, action)}>${EXTRACT_LABEL[action]}</button>` : nothing}
          ${m.feedbackDone ? html`<span class="xq-feedback-done">已记录反馈</span>` : html`
            <button type="button" class="xq-act" data-act="bad_cite" @click=${() => this.ctl.feedback(m.id, 'bad_cite')}>引用不准</button>
            <button type="button" class="xq-act" data-act="off_topic" @click=${() => this.ctl.feedback(m.id, 'off_topic')}>答非所问</button>`}
        </div>`}
      </div>
    </article>`;
  }

  private inductionProgress(m: ChatMessage): TemplateResult {
    const ss = m.smartSummary!;
    if (ss.segmentTotal && ss.segmentTotal > 1) {
      return html`<div class="xq-progress"><strong>正在整理（${ss.segmentIndex ?? 1}/${ss.segmentTotal}）</strong>
        <span>当前：${ss.segmentLabel ?? ''}</span></div>`;
    }
    return html`<div class="xq-progress"><strong>正在归纳…</strong><span>小栖正在阅读正文并整理归纳</span></div>`;
  }

  private writeBlock(m: ChatMessage): TemplateResult {
    const ss = m.smartSummary!;
    const status = ss.writeStatus;
    const pct = status === 'done' ? 100 : status === 'error' ? ss.writeProgress ?? 0 : Math.max(8, ss.writeProgress ?? 0);
    const lead = status === 'done' ? '写入完成' : status === 'error' ? '写入未完成' : '正在执行写入…';
    const text = status === 'done' ? ss.writeResult || '写入完成' : status === 'error' ? ss.writeResult || '写入失败' : ss.writeDetail || '小栖正在写入功能区';
    return html`<div class="xq-write xq-write--${status}">
      <strong>${lead}</strong>
      <div class="xq-write__bar" role="progressbar" aria-label="归纳写入进度" aria-valuemin="0" aria-valuemax="100" aria-valuenow=${pct}>
        <span style=${`width:${pct}%`}></span></div>
      <span class="xq-write__status">${text}</span></div>`;
  }

  private async extract(m: ChatMessage, action: SmartSummaryAction): Promise<void> {
    if (this.ctl.running) return this.showNotice('请等待当前生成完成或先停止');
    if (!ACTION_TARGET[action]) return this.showNotice('该归纳类型暂不支持从此处提取');
    const raw = m.smartSummary?.rawReply || m.content;
    if (!raw.trim()) return this.showNotice('本条回答没有可提取的内容');
    const session = this.ctl.active();
    const i = session.messages.indexOf(m);
    const prev = session.messages[i - 1];
    const release = this.ctl.lockFor(action);
    try {
      await this.ctl.writeBack(m, action, this.ctl.options({ ...(prev?.contextOpts as object), smartSummaryAction: action }), raw);
    } finally {
      release();
      this.ctl.save();
      this.draw();
    }
  }

  private copy(id: string): void {
    const text = this.ctl.copyText(id);
    if (!text) return showToast('没有可复制的内容');
    navigator.clipboard.writeText(text).then(() => showToast('已复制到剪贴板'), () => showToast('复制失败，请手动选择文本'));
  }

  // ---- dock -------------------------------------------------------------------------------------

  private dock(running: boolean): TemplateResult {
    const ctl = this.ctl;
    const { chapters, groups } = ctl.bodyLists();
    const pills = scopePills(ctl.scope, chapters.map((c) => c.id), groups);
    const asking = ctl.questions.visible;
    const hint = composerHint(ctl, asking);
    const chips = ctl.scope.chipIds;
    const chipTitle = chips.length
      ? `当前芯片：${chips.map((id) => PERSONA_CHIPS.find((c) => c.id === id)?.label ?? id).join('、')}（${chips.length > 1 ? '融合' : '单选'}，点击切换）`
      : '切换小栖创作专长芯片（可多选融合）';
    const toolButton = (panel: Panel, id: string, icon: string, label: string, title = label) => html`<button type="button"
      class="xq-tool ${this.panel === panel ? 'is-open' : ''}" id=${id} title=${title} aria-expanded=${String(this.panel === panel)}
      @click=${() => this.togglePanel(panel)}><i class="fa-solid ${icon}" aria-hidden="true"></i> ${label}</button>`;
    return html`<div class="xq-dock">
      ${this.panel ? html`<div class="xq-drawer ${this.drawerClosing ? 'is-closing' : ''}" id="aiXqScopeDrawer">${this.panelContent(this.panel)}</div>` : nothing}
      <div class="xq-choice-host" id="aiXqChoicePrompt"></div>
      <p class="xq-hint" id="aiXqScopeHint" ?hidden=${!hint}>${hint}</p>
      <div class="xq-pills" id="aiXqComposeScopeBar">${pills.map((p) => html`<span class="xq-pill">
        ${p.kind === 'chip' ? html`<i class="fa-solid ${p.icon}" aria-hidden="true"></i>` : nothing}${p.label}
        <button type="button" class="xq-pill__remove" title="移除" aria-label=${`移除${p.label}`} @click=${() => this.removePill(p)}>×</button></span>`)}${searchPill(ctl)}</div>
      <div class="xq-toolbar">
        ${toolButton('kb', 'aiXqKbBtn', 'fa-book', '知识库')}
        ${toolButton('body', 'aiXqBodyBtn', 'fa-book-open', '正文')}
        ${inductionHandler() ? toolButton('summary', 'aiXqSmartSummaryBtn', 'fa-wand-magic-sparkles', '智能归纳') : nothing}
        ${toolButton('more', 'aiXqMoreBtn', 'fa-ellipsis', '更多功能')}
        ${toolButton('chips', 'aiXqChipBtn', 'fa-microchip', '小栖芯片', chipTitle)}
        <button type="button" class="xq-tool ${ctl.scope.deepRead ? 'is-on' : ''}" id="aiXqTurboBtn" aria-pressed=${String(ctl.scope.deepRead)}
          @click=${() => this.toggleTurbo()}><i class="fa-solid fa-bolt" aria-hidden="true"></i> 超频模式</button>
      </div>
      ${ctl.quote ? html`<div class="xq-quote-bar" id="aiXqQuoteBar"><i class="fa-solid fa-quote-left" aria-hidden="true"></i>
        <span>${cut(collapse(ctl.quote.text), 160)}</span>
        <button type="button" class="vl-btn vl-btn--ghost" @click=${() => ctl.clearQuote()}>取消引用</button></div>` : nothing}
      <div class="xq-compose">
        <textarea id="aiAssistantInput" rows="3" placeholder="在这里输入消息，Enter 发送，Shift+Enter 换行"
          .value=${ctl.input} ?disabled=${running}
          @input=${(e: Event) => { ctl.input = (e.target as HTMLTextAreaElement).value; this.draw(); }}
          @focus=${() => this.closeDrawer()}
          @keydown=${(e: KeyboardEvent) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) { e.preventDefault(); if (!running && !ctl.questions.visible) void ctl.send(); }
          }}></textarea>
        ${running || asking
          ? html`<button type="button" class="vl-btn xq-stop" id="aiAssistantStopBtn" @click=${() => ctl.stop()}>
              <i class="fa-solid fa-stop" aria-hidden="true"></i> 停止</button>`
          : html`<button type="button" class="vl-btn vl-btn--primary xq-send" id="aiAssistantSendBtn" @click=${() => void ctl.send()}>
              <i class="fa-solid fa-paper-plane" aria-hidden="true"></i> 发送</button>`}
      </div>
    </div>`;
  }

  private panelContent(panel: Panel): TemplateResult {
    const ctl = this.ctl;
    const scope = ctl.scope;
    const project = ctl.project();
    if (panel === 'kb') {
      const counts = kbCounts(project);
      return html`<h3>知识库</h3><ul class="xq-rows">${KB_ROWS.map((r) => html`<li><label>
        <input type="checkbox" data-kb=${r.flag} .checked=${scope.kb[r.flag]} @change=${(e: Event) => { scope.kb[r.flag] = (e.target as HTMLInputElement).checked; this.draw(); }}>
        <i class="fa-solid ${r.icon}" aria-hidden="true"></i><span>${r.label}</span>
        <small>${counts[r.flag] ? `${counts[r.flag]} 条` : '暂无内容'}</small></label></li>`)}</ul>`;
    }
    if (panel === 'body') {
      const { chapters, groups } = ctl.bodyLists();
      if (!chapters.length) return html`<h3>正文</h3><p class="xq-drawer__empty">暂无正文章节，请先在「正文」板块添加章节。</p>`;
      const selected = new Set(ctl.selectedIds());
      const mode = scope.bodyScopeMode;
      const setMode = (m: 'group' | 'custom') => { scope.bodyScopeMode = m; this.draw(); };
      return html`<h3>正文</h3>
        <div class="xq-body-head">
          <button type="button" class="xq-seg ${mode === 'group' ? 'is-on' : ''}" data-body-mode="group" @click=${() => setMode('group')}>正文组</button>
          <button type="button" class="xq-seg ${mode === 'custom' ? 'is-on' : ''}" data-body-mode="custom" @click=${() => setMode('custom')}>自定义</button>
          <span class="module-header__spacer"></span>
          <button type="button" class="vl-btn vl-btn--ghost" data-body-all @click=${() => { ctl.selectAllChapters(); this.draw(); }}>全选</button>
          <button type="button" class="vl-btn vl-btn--ghost" data-body-clear @click=${() => { selectBodyPositions(scope, project, []); this.draw(); }}>清空</button>
        </div>
        <ul class="xq-rows xq-rows--scroll">${mode === 'group'
          ? groups.map((g) => html`<li><label><input type="checkbox" data-group-id=${g.id} .checked=${scope.bodyGroups.has(g.id)}
              @change=${(e: Event) => { ((e.target as HTMLInputElement).checked ? selectBodyGroup : unselectBodyGroup)(scope, project, g.id); this.draw(); }}>
              <span>${g.label}</span><small>${g.chapterIds.length} 章 · 每 5 章一包</small></label></li>`)
          : chapters.map((c, i) => html`<li><label><input type="checkbox" data-chapter-id=${c.id} .checked=${selected.has(c.id)}
              @change=${(e: Event) => { ((e.target as HTMLInputElement).checked ? selectBodyChapter : unselectBodyChapter)(scope, project, c.id); this.draw(); }}>
              <span>第${i + 1}章 · ${c.title || '未命名章节'}</span>
              <small>${String(c.content ?? '').length ? `${String(c.content ?? '').length} 字` : '暂无内容'}</small></label></li>`)}</ul>`;
    }
    if (panel === 'more') {
      return html`<h3>更多功能</h3><div class="xq-more">
        <button type="button" class="vl-btn" id="aiXqFullTextSearchBtn" @click=${() => this.startSearch()}>
          <i class="fa-solid fa-magnifying-glass" aria-hidden="true"></i> 全文查找修改</button>
        <p class="xq-drawer__hint">在全书正文中查找词句，说明所在章节，并给出修改建议</p></div>`;
    }
    if (panel === 'summary') {
      return html`<h3>选择写入目标</h3><div class="xq-actions-grid">${INDUCTION_BUTTONS.map(([action, label]) => html`<button type="button"
        class="vl-btn" data-action=${action} @click=${() => void this.startAction(action)}>${label}</button>`)}</div>
        <p class="xq-drawer__hint">请先在「正文」勾选范围，再点上方按钮开始归纳。</p>
        <p class="xq-drawer__hint">技能树请在小栖中单独归纳；力量/战力/装备体系信息不足时，建议先归纳世界观设定。</p>`;
    }
    const chips = new Set(scope.chipIds);
    const toggle = (id: string, on: boolean) => {
      if (id === 'default') scope.chipIds = [];
      else scope.chipIds = PERSONA_CHIPS.filter((c) => c.id !== 'default' && (c.id === id ? on : chips.has(c.id))).map((c) => c.id);
      this.draw();
    };
    return html`<h3>小栖芯片</h3>
      <p class="xq-drawer__hint">可多选专长芯片；多枚将融合分析。仍只依据勾选的项目资料回答，点「通用助手」清空专长。</p>
      <div class="xq-chips">${PERSONA_CHIPS.map((c) => {
        const on = c.id === 'default' ? chips.size === 0 : chips.has(c.id);
        return html`<label class="xq-chip ${on ? 'is-on' : ''}"><input type="checkbox" data-chip-id=${c.id} .checked=${on}
          @change=${(e: Event) => toggle(c.id, (e.target as HTMLInputElement).checked)}>
          <i class="fa-solid ${c.icon}" aria-hidden="true"></i><span>${c.label}</span><small>${c.tagline}</small></label>`;
      })}</div>`;
  }

  private async startAction(action: SmartSummaryAction, prompt?: string): Promise<void> {
    const r = await this.ctl.startInductionAction(action, prompt, () => this.closeDrawer());
    if (r === 'needs-body') { this.panel = 'body'; this.draw(); }
  }

  private startSearch(): void {
    this.ctl.startFullTextSearch(() => this.closeDrawer(), (intent) => {
      this.draw();
      const input = this.host?.querySelector<HTMLTextAreaElement>('#aiAssistantInput');
      if (!input) return;
      input.focus();
      if (intent === 'find') {
        const { caret } = findTemplate();
        input.setSelectionRange(caret, caret);
      }
    });
  }

  private togglePanel(panel: Panel): void {
    if (this.panel === panel) return this.closeDrawer();
    this.panel = panel;
    this.drawerClosing = false;
    this.draw();
  }

  private closeDrawer(): void {
    if (!this.panel || this.drawerClosing) return;
    this.drawerClosing = true;
    this.draw();
    const drawer = this.host?.querySelector<HTMLElement>('#aiXqScopeDrawer');
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      this.panel = null;
      this.drawerClosing = false;
      this.draw();
    };
    drawer?.addEventListener('transitionend', finish, { once: true });
    setTimeout(finish, DRAWER_CLOSE_MS);
  }

  private outsideClick(e: PointerEvent): void {
    const target = e.target as Element | null;
    if (this.quoteButton && !target?.closest('#aiXqQuoteSelectionBtn')) this.hideQuoteButton();
    if (!this.panel || !target) return;
    if (target.closest('#aiXqScopeDrawer, .xq-toolbar, #aiXqChoicePrompt')) return;
    this.closeDrawer();
  }

  private removePill(p: Pill): void {
    const scope = this.ctl.scope;
    const project = this.ctl.project();
    if (p.kind === 'kb') for (const f of p.flags) scope.kb[f] = false;
    else if (p.kind === 'group') unselectBodyGroup(scope, project, p.groupId);
    else if (p.kind === 'chapters') for (const id of p.chapterIds) unselectBodyChapter(scope, project, id);
    else if (p.kind === 'run') {
      for (const g of p.groupIds) unselectBodyGroup(scope, project, g);
      for (const id of p.chapterIds) unselectBodyChapter(scope, project, id);
    } else scope.chipIds = scope.chipIds.filter((id) => id !== p.chipId);
    this.draw();
  }

  private toggleTurbo(): void {
    this.ctl.scope.deepRead = !this.ctl.scope.deepRead;
    showToast(this.ctl.scope.deepRead ? '已开启超频：阅读更细致' : '已关闭超频：常规模式');
    this.draw();
  }

  // ---- floating notice and quoting ----------------------------------------------------------------

  showNotice(text: string): void {
    for (const t of this.noticeTimers) clearTimeout(t);
    this.floating = { text, fading: false };
    this.noticeTimers = [
      setTimeout(() => { this.floating.fading = true; this.draw(); }, NOTICE_MS),
      setTimeout(() => { this.floating = { text: '', fading: false }; this.draw(); }, NOTICE_MS + NOTICE_FADE_MS),
    ];
    this.requestRender();
  }

  private offerQuote(): void {
    const sel = document.getSelection();
    if (!sel || sel.isCollapsed || this.ctl.running || !this.host) return this.hideQuoteButton();
    const text = sel.toString();
    const range = sel.getRangeAt(0);
    const el = (range.commonAncestorContainer instanceof Element ? range.commonAncestorContainer : range.commonAncestorContainer.parentElement);
    const part = el?.closest<HTMLElement>('[data-quote-role]');
    const msg = el?.closest<HTMLElement>('[data-msg-id]');
    if (!part || !msg || text.trim().length < 2) return this.hideQuoteButton();
    const rect = range.getBoundingClientRect?.() ?? { left: 0, top: 0, width: 0 };
    const width = 72;
    const x = Math.max(8, Math.min(window.innerWidth - width - 8, rect.left + rect.width / 2 - width / 2));
    const y = Math.max(8, rect.top - 6 - 32);
    this.quoteButton = { x, y, text, role: part.dataset.quoteRole === 'user' ? 'user' : 'assistant', id: msg.dataset.msgId ?? '' };
    this.draw();
  }

  private hideQuoteButton(): void {
    if (!this.quoteButton) return;
    this.quoteButton = null;
    this.draw();
  }

  private takeQuote(): void {
    const q = this.quoteButton;
    if (!q) return;
    this.quoteButton = null;
    this.ctl.setQuote(q.text, q.role, q.id);
    document.getSelection()?.removeAllRanges();
    this.draw();
    this.host?.querySelector<HTMLTextAreaElement>('#aiAssistantInput')?.focus();
  }

  private selectingInLiveTrace(): boolean {
    const sel = document.getSelection();
    if (!sel || sel.isCollapsed || !sel.anchorNode) return false;
    const el = sel.anchorNode instanceof Element ? sel.anchorNode : sel.anchorNode.parentElement;
    return Boolean(el?.closest('.xq-msg.is-live .xq-trace'));
  }

  private selectionChanged(): void {
    const sel = document.getSelection();
    if (!sel || sel.isCollapsed) {
      if (this.quoteButton) this.hideQuoteButton();
      this.requestRender();
    }
  }
}

/** The model badge of the top bar. */
export function modelBadge(): string {
  const ai = ApiClient.config()?.ai as Record<string, unknown> | undefined;
  if (ai?.mode === 'gateway') return '小栖 · 栖文云端';
  const provider = ai?.provider as Record<string, unknown> | undefined;
  const model = typeof ai?.model === 'string' && ai.model ? ai.model
    : typeof provider?.model === 'string' && provider.model ? provider.model : '';
  return model ? `小栖 · ${model}` : '小栖';
}
