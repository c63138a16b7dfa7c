/**
 * The workbench's state and operations, without markup: the open project's conversations, the live
 * scope, the running answer with its abort handle, the pending quote and induction action. Every
 * change asks the view to draw again (`onChange`); the view calls these operations.
 */
import { nowIso, type Project } from '../../../core/model';
import { showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { ApiClient, requireFeature } from '../../../services';
import {
  assistantChapters, bodyGroups, clearKnowledgeCache, createScopeState, recordRetrievalFeedback, scopeFromState,
  selectBodyPositions, selectedChapterIds, selectionRangeLabel, type AssistantScopeState,
} from '../knowledge';
import {
  askAssistant, assistantStatusNotice, cleanAnswer, friendlyAiError, historyText, isCancelled, normalizeChipIds, normalizeQuote,
  readThinking, withQuote, type AskProgress, type BodyTidyAction, type RequestOptions, type SmartSummaryAction,
} from '../pipeline';
import {
  INTERRUPTED_TEXT, loadChat, MAX_SESSIONS, newMessageId, newSession, NEW_SESSION_TITLE, writeChat,
  type ChatMessage, type ChatSession, type ChatStore, type FeedbackReason, type MessageQuote,
} from './chat-store';
import { ACTION_TARGET, detectInduction, INDUCTION_UNAVAILABLE, inductionHandler } from './induction';
import { detectFullTextSearch, WHOLE_BOOK_ACTIONS } from '../questionnaire';
import { CANCELLED_NOTICE, ComposerQuestions, findTemplate, type PreSendResults } from './questions';
import { lockModule, WRITE_TARGETS, writeLockNotice } from './write-lock';

export const EMPTY_ANSWER = '（未生成有效回答，请重新生成。）';
export const ASSISTANT_OFF = '小栖功能暂未开放，请稍后再试。';
export const TITLE_CUT = 22;
const QUOTE_MAX = 1200;
const OLD_TITLE = '新话题';

export type Notice = (text: string) => void;

/** A thinking trace as the view shows it. */
export interface TraceView { narrative: string; sources: string; status: string }

interface Running { abort: AbortController; messageId: string }

export interface SendOptions {
  text?: string;
  action?: SmartSummaryAction;
  internalQuestion?: string;
  /** The answers of the pre-send questions (the send resumes after them). */
  resumed?: PreSendResults;
  /** The retry offer was declined: the text goes out as it is. */
  skipOffer?: boolean;
}

/** The session title a first question gives: whitespace collapsed, cut to 22 characters with "…". */
export function titleFromText(text: string): string {
  const t = text.replace(/\s+/g, ' ').trim();
  return t.length > TITLE_CUT ? `${t.slice(0, TITLE_CUT)}…` : t;
}

/** Chapters named as 第N章 in a text (Arabic or Chinese numerals up to 99), as 1-based positions. */
export function namedChapterPositions(text: string): number[] {
  const out: number[] = [];
  const digits: Record<string, number> = { 〇: 0, 零: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9 };
  for (const m of text.matchAll(/第\s*([0-9一二两三四五六七八九十〇零]+)\s*章/g)) {
    const raw = m[1];
    let n: number;
    if (/^\d+$/.test(raw)) n = Number(raw);
    else if (raw.includes('十')) {
      const [tens, ones] = raw.split('十');
      n = (tens ? digits[tens] ?? 0 : 1) * 10 + (ones ? digits[ones] ?? 0 : 0);
    } else n = digits[raw] ?? 0;
    if (n > 0 && !out.includes(n)) out.push(n);
  }
  return out;
}

export class WorkbenchController {
  chat: ChatStore = { version: 2, activeSessionId: '', sessions: [], updatedAt: nowIso() };
  projectId: string | null = null;
  scope: AssistantScopeState = createScopeState();
  running: Running | null = null;
  quote: MessageQuote | null = null;
  pendingAction: SmartSummaryAction | null = null;
  input = '';
  /** The composer's questionnaires and the full-text search state. */
  readonly questions: ComposerQuestions;
  /** Opens the 正文 panel (set by the view). */
  needBody: () => void = () => undefined;
  /** Live traces of the streaming message (the stored form is `thinking`). */
  private readonly traces = new Map<string, TraceView>();

  constructor(private readonly onChange: () => void, private readonly notice: Notice = (t) => showToast(t)) {
    this.questions = new ComposerQuestions(onChange);
  }

  // ---- project and sessions ----------------------------------------------------------------

  project(): Project | null {
    return store.currentProject();
  }

  /** Loads the project's conversations when the open project changed since the last load. */
  load(): void {
    const project = this.project();
    const id = project?.id ?? null;
    if (id === this.projectId && this.chat.sessions.length) return;
    // another project: an answer still running for the last one is dropped
    this.running?.abort.abort();
    this.running = null;
    this.projectId = id;
    this.scope = createScopeState();
    this.quote = null;
    this.pendingAction = null;
    this.input = '';
    this.questions.cancel();
    this.questions.search = null;
    this.traces.clear();
    this.chat = project ? loadChat(project) : { version: 2, activeSessionId: '', sessions: [], updatedAt: nowIso() };
    if (!this.chat.sessions.length) {
      const s = newSession();
      this.chat.sessions.unshift(s);
      this.chat.activeSessionId = s.id;
    }
  }

  active(): ChatSession {
    let s = this.chat.sessions.find((x) => x.id === this.chat.activeSessionId);
    if (!s) {
      s = this.chat.sessions[0] ?? newSession();
      if (!this.chat.sessions.includes(s)) this.chat.sessions.unshift(s);
      this.chat.activeSessionId = s.id;
    }
    return s;
  }

  /** Writes the conversations into the project and saves it. With `settle` (an answer has ended)
   * the live copy takes the stored shape, so what the writer sees is what was kept. */
  save(settle = false): void {
    const project = this.project();
    if (!project || project.id !== this.projectId) return;
    this.chat.updatedAt = nowIso();
    const stored = writeChat(project, this.chat);
    store.touchProject();
    if (settle && !this.running) this.chat = loadChat({ ...project, xiaoqi: { assistantChat: structuredClone(stored) } });
  }

  newTopic(): void {
    if (this.running) return this.notice('请先停止生成后再新建话题');
    const s = newSession();
    this.chat.sessions.unshift(s);
    this.chat.sessions = this.chat.sessions.slice(0, MAX_SESSIONS);
    this.chat.activeSessionId = s.id;
    this.save();
    this.onChange();
  }

  switchTopic(id: string): void {
    if (id === this.chat.activeSessionId) return;
    if (this.running) return this.notice('请先停止生成后再切换话题');
    if (!this.chat.sessions.some((s) => s.id === id)) return;
    this.chat.activeSessionId = id;
    this.save();
    this.onChange();
  }

  clearTopic(): void {
    this.stop(true);
    this.quote = null;
    const s = this.active();
    s.messages = [];
    s.updatedAt = nowIso();
    this.save();
    this.onChange();
  }

  // ---- scope --------------------------------------------------------------------------------

  options(extra: Partial<RequestOptions> = {}): RequestOptions {
    const scope = scopeFromState(this.scope, this.project());
    return {
      scopes: scope.scopes,
      includeDraftSettings: scope.includeDraftSettings || undefined,
      bodyChapterIds: scope.bodyChapterIds,
      chipIds: normalizeChipIds(this.scope.chipIds),
      deepRead: this.scope.deepRead || undefined,
      qualityCheck: this.scope.qualityCheck || undefined,
      ...extra,
    };
  }

  kbOff(): void {
    for (const k of Object.keys(this.scope.kb) as (keyof AssistantScopeState['kb'])[]) this.scope.kb[k] = false;
  }

  selectAllChapters(): void {
    const n = assistantChapters(this.project()).length;
    selectBodyPositions(this.scope, this.project(), Array.from({ length: n }, (_, i) => i + 1));
  }

  // ---- sending -------------------------------------------------------------------------------

  /**
   * Sends the input (or `text`) as a question; `action` makes it an induction request. A
   * questionnaire may take over first (the retry offer, the pre-send questions); the send then
   * resumes with its answers (`resumed`), or goes on unchanged (`skipOffer`).
   */
  async send(opts: SendOptions = {}): Promise<void> {
    if (this.running || (this.questions.visible && !opts.resumed)) return;
    const text = (opts.text ?? this.input).trim();
    if (!text) return;
    const problem = this.questions.sendProblem(text);
    if (problem) return this.notice(problem);
    const project = this.project();
    if (!project) return this.notice('请先打开一个项目');
    if (!opts.resumed && !opts.skipOffer && this.retryOffer(text, opts)) return;
    const internal = opts.internalQuestion && opts.internalQuestion !== text ? opts.internalQuestion.slice(0, 8000) : undefined;
    const modelQuestion = internal ?? text;
    const detected = opts.action ?? this.pendingAction ?? detectInduction(modelQuestion, text);
    const explicit = Boolean(opts.action ?? this.pendingAction);
    const handler = inductionHandler();
    // the chapters an induction reads are chosen before the questions, which depend on them
    if (detected && handler) {
      if (detected === 'fullBody') this.selectAllChapters();
      else if (!explicit) {
        const named = namedChapterPositions(text);
        if (named.length) selectBodyPositions(this.scope, project, named);
      }
      this.kbOff();
    }
    if (!opts.resumed && detected && handler && this.preSend(text, detected, opts)) return;
    this.pendingAction = null;
    const resumed = opts.resumed;
    if (resumed) this.applyResumed(resumed);
    const action = detected && resumed?.directWrite && resumed.writeAction ? resumed.writeAction : detected;
    const session = this.active();
    if (session.title === NEW_SESSION_TITLE || session.title === OLD_TITLE) session.title = titleFromText(text) || NEW_SESSION_TITLE;
    const tidy = action ? null : this.searchScope(text);
    const options = this.options({
      smartSummaryAction: action && handler ? action : undefined,
      internalQuestion: tidy ? undefined : internal,
      bodyTidyAction: tidy ?? undefined,
      ...(resumed && action && handler ? {
        skipSmartSummaryDraft: resumed.directWriteDeclined || undefined,
        directWriteToGraph: (resumed.directWrite && action === 'characters') || undefined,
        turboEnabled: resumed.turboEnabled || undefined,
      } : {}),
    });
    const user: ChatMessage = {
      id: newMessageId(), role: 'user', content: text,
      contextOpts: {
        scopes: options.scopes, bodyChapterIds: options.bodyChapterIds?.slice(0, 500),
        chipIds: options.chipIds, deepRead: options.deepRead, qualityCheck: options.qualityCheck,
        smartSummaryAction: options.smartSummaryAction, bodyTidyAction: options.bodyTidyAction, internalQuestion: options.internalQuestion,
      },
      quote: this.quote ?? undefined,
    };
    session.messages.push(user);
    session.updatedAt = nowIso();
    this.input = '';
    this.quote = null;

    if (action && !handler) {
      this.addAssistantNote(session, INDUCTION_UNAVAILABLE);
      return;
    }
    if (!this.mayAsk(session)) return;
    this.save();
    this.onChange();
    await this.runAnswer(session, user, options, session.messages.slice(0, -1), action && handler ? action : null);
  }

  // ---- questionnaires ----------------------------------------------------------------------------

  /** The turbo retry offer for a dissatisfied follow-up; true when it took over the send. */
  private retryOffer(text: string, opts: SendOptions): boolean {
    const last = [...this.active().messages].reverse().find((m) => m.role === 'assistant' && !m.streaming);
    return this.questions.offerRetry(text, last, this.scope.deepRead, () => {
      this.scope.deepRead = true;
      this.input = '';
      this.quote = null;
      showToast('已开启超频，正在重新生成上一条回答…');
      if (last) void this.regenerate(last.id);
    }, () => void this.send({ ...opts, text, skipOffer: true }));
  }

  /** The questions before an induction request; true when a questionnaire took over the send. */
  private preSend(text: string, action: SmartSummaryAction, opts: SendOptions): boolean {
    return this.questions.askPreSend({
      question: text, action, project: this.project(), selectedChapterIds: this.selectedIds(), chipIds: this.scope.chipIds,
      deepRead: this.scope.deepRead, onNeedBody: () => this.needBody(),
    }, (resumed) => void this.send({ ...opts, text, resumed }), (t) => showToast(t));
  }

  private applyResumed(r: PreSendResults): void {
    if (r.applyChipIds?.length) this.scope.chipIds = normalizeChipIds([...this.scope.chipIds, ...r.applyChipIds]);
    if (r.turboEnabled) this.scope.deepRead = true;
  }

  /** The full-text search a question runs, with its chapter scope; null for none. */
  private searchScope(text: string): BodyTidyAction | null {
    const tidy = this.questions.pendingSearchAction() ?? detectFullTextSearch(text);
    if (!tidy) return null;
    if (WHOLE_BOOK_ACTIONS.includes(tidy)) this.selectAllChapters();
    else if (!this.selectedIds().length) selectBodyPositions(this.scope, this.project(), namedChapterPositions(text));
    this.kbOff();
    return tidy;
  }

  /** 更多功能 → 全文查找修改: selects the whole book and asks 查找 or 修改. */
  startFullTextSearch(onStart?: () => void, onReady?: (intent: 'find' | 'modify') => void): void {
    if (this.running) return this.notice('请等待当前生成完成或先停止');
    this.selectAllChapters();
    this.kbOff();
    onStart?.();
    this.questions.startSearch((s) => {
      this.input = s.intent === 'find' ? findTemplate().text : '';
      onReady?.(s.intent ?? 'modify');
    });
  }

  /** Posts the availability notice instead of asking; false when the question may not go out. */
  private mayAsk(session: ChatSession): boolean {
    const notice = assistantStatusNotice();
    if (notice) {
      this.addAssistantNote(session, notice);
      return false;
    }
    if (!ApiClient.featureEnabled('ai.assistant')) {
      requireFeature('ai.assistant');
      this.addAssistantNote(session, ASSISTANT_OFF);
      return false;
    }
    return true;
  }

  private addAssistantNote(session: ChatSession, text: string): void {
    session.messages.push({ id: newMessageId(), role: 'assistant', content: text });
    session.updatedAt = nowIso();
    this.save();
    this.onChange();
  }

  trace(id: string): TraceView | undefined {
    return this.traces.get(id);
  }

  private async runAnswer(
    session: ChatSession, user: ChatMessage, options: RequestOptions, history: ChatMessage[], action: SmartSummaryAction | null,
  ): Promise<void> {
    const handler = action ? inductionHandler() : null;
    const placeholder: ChatMessage = {
      id: newMessageId(), role: 'assistant', content: '', thinking: '', streaming: true, streamPhase: 'thinking', streamStatus: '思考中...',
      ...(action ? { smartSummary: { action, writeStatus: 'pending', writeProgress: 0 } } : {}),
    };
    session.messages.push(placeholder);
    const abort = new AbortController();
    this.running = { abort, messageId: placeholder.id };
    this.traces.set(placeholder.id, { narrative: '', sources: '', status: '思考中...' });
    this.onChange();
    const asked = options.internalQuestion ?? user.content;
    const question = user.quote?.text ? withQuote(user.quote.text, asked) : asked;
    const live = () => session.messages.includes(placeholder);
    let releaseLock: (() => void) | null = null;
    try {
      if (handler && action) {
        const result = await handler.answer({
          action, question, options, priorHistory: history.map((m) => ({ role: m.role, content: historyText(m) })), signal: abort.signal,
          onProgress: (p) => {
            const t = this.traces.get(placeholder.id)!;
            if (p.narrative !== undefined) t.narrative = p.narrative;
            if (p.sources !== undefined) t.sources = p.sources;
            if (p.status !== undefined) { t.status = p.status; placeholder.streamStatus = p.status; }
            if (p.answer !== undefined) { placeholder.content = p.answer; placeholder.streamPhase = 'answer'; }
            if (p.segmentTotal && placeholder.smartSummary) {
              Object.assign(placeholder.smartSummary, { segmentIndex: p.segmentIndex, segmentTotal: p.segmentTotal, segmentLabel: p.segmentLabel });
            }
            this.onChange();
          },
        });
        if (!live()) return;
        placeholder.content = cleanAnswer(result.reply, result.sources) || EMPTY_ANSWER;
        placeholder.thinking = result.thinkingText;
        placeholder.retrievalEntryIds = result.retrievalEntryIds?.slice(0, 300);
        placeholder.retrievalKinds = result.retrievalKinds?.slice(0, 30);
        placeholder.smartSummary!.rawReply = result.rawReply.slice(0, 48000);
        this.greet(placeholder, action);
        if (result.segmented && !options.deepRead) placeholder.assistMeta = { segmented: true, savingMode: true };
        if (result.route === 'tiered') {
          placeholder.smartSummary = { action };
        } else if (!options.skipSmartSummaryDraft) {
          placeholder.streamPhase = 'writing';
          this.onChange();
          releaseLock = this.lockFor(action);
          await this.writeBack(placeholder, action, options, result.rawReply, abort.signal);
        }
      } else {
        const result = await askAssistant({
          question, options, priorHistory: history, signal: abort.signal,
          onProgress: (p: AskProgress) => this.progress(placeholder, p),
        });
        if (!live()) return;
        const view = readThinking(result.thinkingText);
        placeholder.content = cleanAnswer(result.reply, view.sources) || EMPTY_ANSWER;
        placeholder.thinking = result.thinkingText;
        placeholder.retrievalEntryIds = result.retrievalEntryIds?.slice(0, 300);
        placeholder.retrievalKinds = result.retrievalKinds?.slice(0, 30);
        const stats = result.stats as { route?: string; localPreprocess?: boolean } | undefined;
        if (!options.deepRead && (stats?.route === 'local' || stats?.localPreprocess)) placeholder.assistMeta = { savingMode: true, segmented: false };
      }
      this.endStreaming(placeholder);
    } catch (e) {
      if (!this.chat.sessions.includes(session)) {
        // the project was closed meanwhile: nothing of it is shown any more
      } else if (isCancelled(e) || abort.signal.aborted) {
        this.removeCancelled(session, user, placeholder);
      } else if (live()) {
        const message = e instanceof Error ? e.message : String(e ?? '');
        placeholder.content = friendlyAiError(message) ?? `⚠ ${message || '请求失败'}`;
        if (placeholder.smartSummary?.writeStatus === 'running') {
          Object.assign(placeholder.smartSummary, { writeStatus: 'error', writeResult: message || '写入失败' });
        }
        this.endStreaming(placeholder);
      }
    } finally {
      releaseLock?.();
      if (this.running?.messageId === placeholder.id) this.running = null;
      if (this.chat.sessions.includes(session)) this.save(true);
      this.onChange();
    }
  }

  private progress(placeholder: ChatMessage, p: AskProgress): void {
    const view = p.thinkingView ?? (p.thinkingText ? readThinking(p.thinkingText) : undefined);
    const t = this.traces.get(placeholder.id) ?? { narrative: '', sources: '', status: '' };
    if (view) Object.assign(t, { narrative: view.narrative ?? t.narrative, sources: view.sources ?? t.sources, status: view.status ?? t.status });
    if (p.streamPhase === 'answer') {
      placeholder.streamPhase = 'answer';
      if (typeof p.streamAnswer === 'string') placeholder.content = p.streamAnswer;
    } else if (p.streamPhase === 'thinking') {
      placeholder.streamPhase = 'thinking';
    }
    placeholder.streamStatus = t.status || p.message || placeholder.streamStatus;
    this.traces.set(placeholder.id, t);
    this.onChange();
  }

  private endStreaming(m: ChatMessage): void {
    const t = this.traces.get(m.id);
    if (t && !m.thinking) m.thinking = JSON.stringify({ v: 1, narrative: t.narrative, sources: t.sources });
    delete m.streaming;
    delete m.streamPhase;
    delete m.streamStatus;
    this.traces.delete(m.id);
  }

  /** A cancelled question leaves no message: both go and the question returns to the input. */
  private removeCancelled(session: ChatSession, user: ChatMessage, placeholder: ChatMessage): void {
    session.messages = session.messages.filter((m) => m !== user && m !== placeholder);
    this.traces.delete(placeholder.id);
    this.input = user.content;
    if (user.quote) this.quote = user.quote;
    if (!session.messages.some((m) => m.role === 'user') && session.title === titleFromText(user.content)) session.title = NEW_SESSION_TITLE;
  }

  lockFor(action: SmartSummaryAction): () => void {
    const tab = ACTION_TARGET[action];
    return tab ? lockModule(tab) : () => undefined;
  }

  /** Writes an induction reply into its module, reporting progress in the message's write block. */
  async writeBack(m: ChatMessage, action: SmartSummaryAction, options: RequestOptions, rawReply: string, signal?: AbortSignal): Promise<void> {
    const handler = inductionHandler();
    const state = m.smartSummary ?? (m.smartSummary = { action });
    const set = (patch: Partial<typeof state>) => { Object.assign(state, patch); this.onChange(); };
    if (signal?.aborted) return set({ writeStatus: 'error', writeResult: '写入已取消' });
    if (!handler) return set({ writeStatus: 'error', writeResult: INDUCTION_UNAVAILABLE });
    const tab = ACTION_TARGET[action];
    const label = tab ? WRITE_TARGETS[tab] : '';
    const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
    set({ writeStatus: 'running', writeProgress: 8, writeDetail: '正在解析归纳结果…' });
    await pause(36);
    set({ writeProgress: 42, writeDetail: writeLockNotice(label) });
    await pause(28);
    set({ writeProgress: 72, writeDetail: '正在生成预制卡…' });
    try {
      const result = await handler.write({
        action, options, rawReply,
        report: (current, total, area, item) => set({
          writeProgress: 72 + Math.round((26 * current) / Math.max(1, total)),
          writeDetail: `正在写入${area || '待编辑区'}（${current}/${total}）${item ? `：${item}` : ''}`,
        }),
      });
      if (result.ok) set({ writeStatus: 'done', writeProgress: 100, writeResult: result.message });
      else set({ writeStatus: 'error', writeResult: result.message || '写入失败' });
    } catch (e) {
      set({ writeStatus: 'error', writeResult: (e instanceof Error && e.message) || '写入失败' });
    }
    clearKnowledgeCache();
  }

  // ---- stop, regenerate, delete, feedback ----------------------------------------------------

  /** The stop button; `quiet` (clearing the topic) posts no notice. */
  stop(quiet = false): void {
    if (this.questions.visible) {
      this.questions.cancel();
      if (!quiet) this.notice(CANCELLED_NOTICE);
      return;
    }
    if (this.running) {
      this.running.abort.abort();
      if (!quiet) this.notice('已停止生成，提问已放回输入框');
      return;
    }
    let ended = false;
    for (const s of this.chat.sessions) {
      for (const m of s.messages) {
        if (!m.streaming) continue;
        if (!m.content.trim()) m.content = INTERRUPTED_TEXT;
        this.endStreaming(m);
        ended = true;
      }
    }
    if (ended && !quiet) this.notice('已解除异常状态，可继续操作');
    if (ended) {
      this.save();
      this.onChange();
    }
  }

  async regenerate(messageId: string): Promise<void> {
    if (this.running) return this.notice('请等待当前生成完成或先停止');
    const session = this.active();
    const i = session.messages.findIndex((m) => m.id === messageId);
    const user = i > 0 ? session.messages[i - 1] : undefined;
    if (!user || user.role !== 'user') return this.notice('找不到对应的提问');
    const project = this.project();
    const stored = user.contextOpts ?? {};
    const modelQuestion = stored.internalQuestion ?? user.content;
    const handler = inductionHandler();
    const action = (stored.smartSummaryAction as SmartSummaryAction | undefined) ?? detectInduction(modelQuestion, user.content);
    if (action && handler) {
      if (action === 'fullBody') this.selectAllChapters();
      else if (stored.bodyChapterIds?.length) this.selectIds(stored.bodyChapterIds);
      else if (project) selectBodyPositions(this.scope, project, namedChapterPositions(user.content));
      this.kbOff();
    }
    const tidy = action ? null : this.regeneratedSearch(stored.bodyTidyAction, user.content, stored.bodyChapterIds);
    const options = this.options({
      smartSummaryAction: action && handler ? action : undefined, internalQuestion: tidy ? undefined : stored.internalQuestion,
      bodyTidyAction: tidy ?? undefined,
    });
    user.contextOpts = { ...stored, scopes: options.scopes, bodyChapterIds: options.bodyChapterIds, chipIds: options.chipIds, deepRead: options.deepRead, qualityCheck: options.qualityCheck };
    session.messages = session.messages.slice(0, i);
    if (action && !handler) return this.addAssistantNote(session, INDUCTION_UNAVAILABLE);
    if (!this.mayAsk(session)) return;
    this.save();
    this.onChange();
    await this.runAnswer(session, user, options, session.messages.slice(0, i - 1), action && handler ? action : null);
  }

  /** The search action of a regenerated question, its chapters selected as when it was asked. */
  private regeneratedSearch(stored: BodyTidyAction | undefined, text: string, ids: readonly string[] | undefined): BodyTidyAction | null {
    const tidy = stored ?? detectFullTextSearch(text);
    if (!tidy) return null;
    if (WHOLE_BOOK_ACTIONS.includes(tidy)) this.selectAllChapters();
    else if (ids?.length) this.selectIds(ids);
    else selectBodyPositions(this.scope, this.project(), namedChapterPositions(text));
    this.kbOff();
    return tidy;
  }

  selectIds(ids: readonly string[]): void {
    const chapters = assistantChapters(this.project());
    const wanted = new Set(ids);
    const positions = chapters.map((c, i) => (wanted.has(c.id) ? i + 1 : 0)).filter((p) => p > 0);
    selectBodyPositions(this.scope, this.project(), positions);
  }

  deleteMessage(id: string): void {
    if (this.running) return this.notice('生成中无法删除消息，请先停止生成');
    const s = this.active();
    s.messages = s.messages.filter((m) => m.id !== id);
    this.save();
    this.onChange();
  }

  feedback(id: string, reason: FeedbackReason): void {
    const m = this.active().messages.find((x) => x.id === id);
    const project = this.project();
    if (!m || m.feedbackDone || !project) return;
    recordRetrievalFeedback(project.id, { entryIds: m.retrievalEntryIds ?? [], kinds: m.retrievalKinds ?? [], reason });
    m.feedbackDone = reason;
    this.notice(reason === 'bad_cite' ? '已记录：将降低本次引用条目的检索权重' : '已记录：将降低相关板块的检索权重');
    this.save();
    this.onChange();
    if (!this.running && !this.questions.visible) {
      this.questions.offerAfterFeedback(m, this.scope.deepRead, () => {
        this.scope.deepRead = true;
        showToast('已开启超频，正在重新生成…');
        void this.regenerate(m.id);
      });
    }
  }

  /** The text "复制" puts on the clipboard ('' when there is nothing). */
  copyText(id: string): string {
    const m = this.active().messages.find((x) => x.id === id);
    if (!m) return '';
    const t = this.traceOf(m);
    const parts: string[] = [];
    if (m.quote?.text) parts.push(`【引用】\n${m.quote.text}`);
    if (t.narrative.trim()) parts.push(`【思考过程】\n${t.narrative.trim()}`);
    if (t.sources.trim()) parts.push(`【引用资料】\n${t.sources.trim()}`);
    if (m.content.trim()) parts.push(m.content.trim());
    return parts.join('\n\n');
  }

  traceOf(m: ChatMessage): TraceView {
    const live = this.traces.get(m.id);
    if (live) return live;
    const v = readThinking(m.thinking ?? '');
    return { narrative: v.narrative ?? '', sources: v.sources ?? '', status: '' };
  }

  // ---- quoting and induction buttons -------------------------------------------------------------

  setQuote(text: string, fromRole: 'user' | 'assistant', fromMsgId: string): void {
    const t = normalizeQuote(text).slice(0, QUOTE_MAX);
    if (t.length < 2) return;
    this.quote = { text: t, fromRole, fromMsgId };
    this.onChange();
  }

  clearQuote(): void {
    this.quote = null;
    this.onChange();
  }

  /** An induction button: needs a handler and (except for the whole book) a chapter selection. */
  async startInductionAction(action: SmartSummaryAction, prompt?: string, onStart?: () => void): Promise<'sent' | 'needs-body' | 'refused'> {
    if (this.running) {
      this.notice('请等待当前生成完成或先停止');
      return 'refused';
    }
    const handler = inductionHandler();
    if (!handler) {
      this.notice(INDUCTION_UNAVAILABLE);
      return 'refused';
    }
    if (action === 'fullBody') this.selectAllChapters();
    else if (!selectedChapterIds(this.scope, this.project()).length) {
      this.notice(action === 'selectedBody' ? '请先在「正文」中勾选要归纳的章节或正文组' : '请先在「正文」中勾选归纳来源');
      return 'needs-body';
    }
    const p = handler.prompts(action, this.rangeLabel());
    this.kbOff();
    this.input = '';
    this.pendingAction = action;
    onStart?.();
    await this.send({ text: p.chatLine, action, internalQuestion: prompt || p.internalQuestion });
    return 'sent';
  }

  /** The label of the ticked body chapters ("第1~3章", a group's label), for induction texts. */
  rangeLabel(): string {
    return selectionRangeLabel(this.scope, this.project());
  }

  /** The induction handler's greeting above an induction answer. */
  private greet(m: ChatMessage, action: SmartSummaryAction): void {
    const lead = inductionHandler()?.greeting?.(action, this.rangeLabel());
    if (lead && m.smartSummary) m.smartSummary.replyLead = lead;
  }

  selectedIds(): string[] {
    return selectedChapterIds(this.scope, this.project());
  }

  /** The groups and chapters the 正文 panel lists. */
  bodyLists(): { chapters: ReturnType<typeof assistantChapters>; groups: ReturnType<typeof bodyGroups> } {
    const project = this.project();
    return { chapters: assistantChapters(project), groups: bodyGroups(project) };
  }
}
