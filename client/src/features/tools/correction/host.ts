/**
 * The correction tool as the main window runs it: the findings of the open chapter and the cache
 * of other chapters' findings, the analysis (window by window for a long chapter), locating a
 * finding in the editor and applying its fix as one undoable program edit. The tool window only
 * shows the state sent here and asks; every change happens in this window.
 */
import { chapterRewriting, pageParams, showAlert } from '../../../core/shell';
import { store } from '../../../core/store';
import { closeToolWindow, noteToolWindowClosed, openToolWindow, type WindowGeometry } from '../../../platform';
import { requireFeature } from '../../../services';
import { aiChat, aiGate } from '../../assistant/transport';
import { bodyModule } from '../../manuscript/body';
import { afterFix, fixText, locateIssues, sameIssue, snippetAt, type CorrectionIssue, type Range } from './issues';
import { parseCorrectionReply } from './parse';
import { correctionPrompt, MAX_TOKENS, TEMPERATURE } from './prompt';
import {
  CHANNEL, readToolMessage, type IssueRef, type IssuesPack, type MainMessage, type StatusLine, type ToolState,
} from './protocol';
import { appendLog, finishedStatus, runningStatus } from './status';
import { analysedRegion, textWindows } from './windows';

export const MSG_NEED_CHAPTER = '请先打开一章正文';
export const MSG_EMPTY_CHAPTER = '当前章节没有正文';
export const MSG_TEXT_CHANGED = '原文已变化，请点击「重新分析」后再试。';
export const MSG_STALE = '纠错列表已更新，请在最新的列表中再点「修改」。';
export const MSG_CHAPTER_GONE = '本章已被删除，分析结果作废。';

interface Findings {
  chapterId: string;
  pack: IssuesPack | null;
  status: StatusLine | null;
}

interface Run {
  projectId: string;
  chapterId: string;
  controller: AbortController;
}

const byOrder = (a: CorrectionIssue, b: CorrectionIssue) => a.start - b.start || a.end - b.end;

function chapterOf(projectId: string, chapterId: string) {
  return store.projects.find((p) => p.id === projectId)?.outlines?.find((e) => e.id === chapterId) ?? null;
}

export class CorrectionHost {
  private channel: BroadcastChannel | null = null;
  /** The findings the tool shows (the open chapter's), or null while the tool is closed. */
  private open: Findings | null = null;
  private run: Run | null = null;
  private lastHit: Range | null = null;
  private readonly cache = new Map<string, { pack: IssuesPack; status: StatusLine }>();
  private toolOpen = false;
  private generation = 0;

  start(): void {
    if (typeof BroadcastChannel !== 'function') return;
    this.channel = new BroadcastChannel(CHANNEL);
    this.channel.onmessage = (e) => this.receive(e.data);
  }

  /** Cached findings (for inspection). */
  cachedChapters(): string[] {
    return [...this.cache.keys()];
  }

  clearCache(): void {
    this.cache.clear();
  }

  // ---- what the tool window sees ----

  private editorText(chapterId: string): string | null {
    const editor = bodyModule().editor;
    if (editor.chapterId === chapterId && editor.textarea) return editor.textarea.value;
    const projectId = store.currentProjectId;
    const chapter = projectId ? chapterOf(projectId, chapterId) : null;
    return chapter ? String(chapter.content ?? '') : null;
  }

  state(): ToolState {
    const editor = bodyModule().editor;
    const chapterId = this.open?.chapterId ?? editor.chapterId;
    const projectId = store.currentProjectId;
    const chapter = projectId && chapterId ? chapterOf(projectId, chapterId) : null;
    let pack = this.open?.pack ?? null;
    if (pack && chapterId) {
      // Snippets follow the text as it is now; a range that no longer holds its text shows only the wrong text.
      const text = this.editorText(chapterId) ?? '';
      pack = {
        ...pack,
        issues: pack.issues.map((i) => ({
          ...i,
          snippet: !i.applied && text.slice(i.start, i.end) === i.wrong
            ? snippetAt(text, i) : { before: '', wrong: i.wrong, after: '', cutBefore: false, cutAfter: false },
        })),
      };
    }
    return {
      chapterId: chapterId ?? null,
      chapterTitle: String(chapter?.title ?? ''),
      pack,
      analysisInFlight: this.run !== null && this.run.chapterId === chapterId,
      status: this.open?.status ?? null,
      lastHit: this.lastHit,
    };
  }

  sendState(): void {
    if (!this.toolOpen) return;
    const message: MainMessage = { type: 'state', payload: this.state() };
    try { this.channel?.postMessage(message); } catch (e) { console.warn('[correct] 发送状态失败', e); }
  }

  private receive(data: unknown): void {
    if (pageParams().role.kind !== 'main') return;
    const m = readToolMessage(data);
    if (!m) return;
    switch (m.type) {
      case 'requestState':
        // A tool left open while this window reloaded is taken over.
        if (!this.toolOpen && store.currentProjectId) {
          this.toolOpen = true;
          this.showChapter(bodyModule().editor.chapterId);
        }
        this.sendState();
        return;
      case 'closed': void this.close(true); return;
      case 'runAnalysis': void this.runAnalysis(m.force); return;
      case 'locate': this.locate(m); return;
      case 'apply': void this.apply(m.index, m.generation, m.issue);
    }
  }

  // ---- opening and closing ----

  private showChapter(chapterId: string | null): void {
    if (!chapterId) {
      this.open = null;
      return;
    }
    if (this.open?.chapterId === chapterId) return;
    const cached = this.cache.get(chapterId);
    this.open = { chapterId, pack: cached?.pack ?? null, status: cached?.status ?? null };
  }

  /** The 纠错 button: the tool window for the open chapter, with its cached findings. */
  async openTool(): Promise<void> {
    if (!requireFeature('ai.correct')) return;
    const projectId = store.currentProjectId;
    const chapterId = bodyModule().editor.chapterId;
    if (!projectId || !chapterId) {
      await showAlert(MSG_NEED_CHAPTER).catch(() => undefined);
      return;
    }
    this.lastHit = null;
    this.showChapter(chapterId);
    const r = await openToolWindow('correct', {
      projectId,
      defaultPlacement: defaultPlacement(),
      sendState: () => this.sendState(),
      onExternallyClosed: () => void this.close(true),
    });
    if (!r.ok) {
      this.open = null;
      await showAlert(r.message, { danger: true }).catch(() => undefined);
      return;
    }
    this.toolOpen = true;
    this.sendState();
  }

  /**
   * Closes the tool: a running analysis is aborted (its chapter's cache entry dropped), otherwise
   * the open findings go into the cache. `fromTool`: the window is gone already.
   */
  async close(fromTool = false): Promise<void> {
    const run = this.run;
    if (run) {
      this.cache.delete(run.chapterId);
      this.run = null;
      run.controller.abort();
    } else {
      this.stash();
    }
    const wasOpen = this.toolOpen;
    this.toolOpen = false;
    this.open = null;
    this.lastHit = null;
    if (fromTool) noteToolWindowClosed('correct');
    else if (wasOpen) await closeToolWindow('correct');
    const editor = bodyModule().editor;
    editor.clearCorrection();
    editor.refreshLayers();
  }

  private stash(): void {
    const open = this.open;
    if (open?.pack && open.status) this.cache.set(open.chapterId, { pack: open.pack, status: open.status });
  }

  /** The editor shows `chapterId`: findings of another chapter are kept and the tool closes. */
  chapterShown(chapterId: string | null): void {
    const project = store.currentProject();
    if (project) {
      const ids = new Set((project.outlines ?? []).map((e) => e.id));
      for (const id of this.cache.keys()) if (!ids.has(id)) this.cache.delete(id);
    }
    if (this.toolOpen && this.open && this.open.chapterId !== chapterId) void this.close();
  }

  /** The body module was left: the findings are kept and the tool closes. */
  bodyLeft(): void {
    if (this.toolOpen) void this.close();
  }

  /** A project is opened or closed: the tool closes and the cache is emptied. */
  async workspaceLeft(): Promise<void> {
    await this.close();
    this.cache.clear();
  }

  // ---- the analysis ----

  /** Flushes the editor and reads the analysed chapter as stored; null when it is gone. */
  private storedText(projectId: string, chapterId: string): string | null {
    bodyModule().flush();
    const chapter = chapterOf(projectId, chapterId);
    return chapter ? String(chapter.content ?? '') : null;
  }

  async runAnalysis(force: boolean): Promise<void> {
    if (!aiGate()) return;
    const project = store.currentProject();
    const chapterId = bodyModule().editor.chapterId;
    if (!project || !chapterId) {
      await showAlert(MSG_NEED_CHAPTER).catch(() => undefined);
      return;
    }
    if (force) this.cache.delete(chapterId);
    const text = this.storedText(project.id, chapterId);
    if (text === null) return;
    if (!text.trim()) {
      await showAlert(MSG_EMPTY_CHAPTER).catch(() => undefined);
      return;
    }
    if (this.run) return;
    const cached = this.cache.get(chapterId);
    if (!force && cached) {
      this.open = { chapterId, ...cached };
      this.sendState();
      return;
    }
    const windows = textWindows(text);
    const run: Run = { projectId: project.id, chapterId, controller: new AbortController() };
    this.run = run;
    this.open = { chapterId, pack: null, status: { tone: 'busy', text: runningStatus(1, windows.length) } };
    this.lastHit = null;
    this.sendState();
    try {
      const found: CorrectionIssue[] = [];
      let reported = 0;
      let unlocated = 0;
      for (const [i, w] of windows.entries()) {
        if (i > 0 && this.open?.chapterId === chapterId) {
          this.open.status = { tone: 'busy', text: runningStatus(i + 1, windows.length) };
          this.sendState();
        }
        const reply = await aiChat([{ role: 'user', content: correctionPrompt(w.text, i + 1, windows.length) }], {
          feature: 'ai.correct', temperature: TEMPERATURE, maxTokens: MAX_TOKENS, signal: run.controller.signal,
        });
        const raw = parseCorrectionReply(reply);
        const now = this.storedText(run.projectId, chapterId);
        if (now === null) throw new Error(MSG_CHAPTER_GONE);
        const r = locateIssues(raw, now, analysedRegion(w, text.length, now.length), found);
        found.push(...r.issues);
        reported += r.reported;
        unlocated += r.unlocated;
      }
      found.sort(byOrder);
      this.generation += 1;
      const pack: IssuesPack = { issues: found, generation: this.generation, reported, unlocated };
      const status: StatusLine = {
        tone: 'info', text: finishedStatus({ located: found.length, reported, unlocated, windows: windows.length }),
      };
      if (this.run !== run) return;
      this.cache.set(chapterId, { pack, status });
      if (this.open?.chapterId === chapterId) {
        this.open = { chapterId, pack, status: bodyModule().editor.chapterId === chapterId ? status : null };
      }
      const chapter = chapterOf(run.projectId, chapterId);
      appendLog({ projectId: project.id, projectName: String(project.name ?? ''), chapterId, chapterTitle: String(chapter?.title ?? '') }, found);
    } catch (e) {
      if (run.controller.signal.aborted || this.run !== run) return;
      this.cache.delete(chapterId);
      if (this.open?.chapterId === chapterId) {
        this.open = { chapterId, pack: null, status: { tone: 'error', text: e instanceof Error ? e.message : String(e) } };
      }
    } finally {
      if (this.run === run) this.run = null;
      this.sendState();
    }
  }

  // ---- locate and apply ----

  /** The open chapter's findings, when the editor shows that chapter. */
  private shownFindings(): { pack: IssuesPack; chapterId: string; textarea: HTMLTextAreaElement } | null {
    const editor = bodyModule().editor;
    const open = this.open;
    if (!open?.pack || !editor.textarea || editor.chapterId !== open.chapterId) return null;
    return { pack: open.pack, chapterId: open.chapterId, textarea: editor.textarea };
  }

  locate(range: Range): void {
    const shown = this.shownFindings();
    if (!shown) return;
    const len = shown.textarea.value.length;
    const start = Math.min(Math.max(0, range.start), len);
    const end = Math.min(Math.max(start, range.end), len);
    if (shown.pack.issues.some((i) => i.applied && i.start === start && i.end === end)) return;
    this.lastHit = { start, end };
    bodyModule().editor.select(start, end);
    this.sendState();
  }

  /**
   * Writes the fix of finding `index` into the text (one undo step). A request made on an older
   * list (another generation, or a finding that differs from the one named) is refused.
   */
  async apply(index: number, generation: number, ref: IssueRef): Promise<void> {
    const shown = this.shownFindings();
    if (!shown) return;
    const { pack, chapterId, textarea } = shown;
    const issue = pack.issues[index];
    if (generation !== pack.generation || !issue || !sameIssue(ref, issue)) {
      await showAlert(MSG_STALE).catch(() => undefined);
      this.sendState();
      return;
    }
    const fix = fixText(issue);
    if (issue.applied || !fix) return;
    if (textarea.value.slice(issue.start, issue.end) !== issue.wrong) {
      await showAlert(MSG_TEXT_CHANGED).catch(() => undefined);
      return;
    }
    const body = bodyModule();
    const projectId = store.currentProjectId;
    if (projectId) chapterRewriting({ projectId, chapterId, kind: 'correction', text: textarea.value });
    const before = textarea.value;
    const next = before.slice(0, issue.start) + fix + before.slice(issue.end);
    const caret = issue.start + fix.length;
    body.history.programEdit(() => {
      body.editor.setText(next, { start: caret, end: caret });
      body.editor.storeNow();
    });
    this.generation += 1;
    const updated: IssuesPack = { ...pack, issues: afterFix(pack.issues, index, fix), generation: this.generation };
    this.open = { chapterId, pack: updated, status: this.open?.status ?? null };
    this.lastHit = null;
    this.stash();
    body.editor.refreshLayers();
    body.renderList();
    this.sendState();
  }
}

/** 320 wide against the right edge of the editor panel at its top, as high as the panel (360 to 720). */
function defaultPlacement(): Partial<WindowGeometry> {
  const screenHeight = (typeof screen !== 'undefined' && screen.availHeight) || window.innerHeight;
  const screenWidth = (typeof screen !== 'undefined' && screen.availWidth) || window.innerWidth;
  const width = 320;
  const fit = (h: number) => Math.round(Math.max(360, Math.min(720, h, screenHeight - 80)));
  const panel = document.querySelector('.novel-editor-panel')?.getBoundingClientRect();
  if (!panel) return { left: screenWidth - width - 32, top: 48, width, height: fit(720) };
  const frameTop = Math.max(0, window.outerHeight - window.innerHeight);
  return {
    left: Math.round(window.screenX + panel.right - width),
    top: Math.round(window.screenY + frameTop + panel.top),
    width,
    height: fit(panel.height),
  };
}
