/**
 * The body module (`novelBody`): toolbar, chapter list and editor panel, drawn with lit-html into
 * the view the shell gives. Rendering follows every structural change; the text area keeps its
 * element (and the writer's caret) across renders of the same chapter.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import {
  chapterRewriting, confirmThenRun, getCurrentModule, isWorkspaceShown, showAlert, type ChapterRewriteKind,
} from '../../../../core/shell';
import type { Project } from '../../../../core/model';
import { normaliseChapterVolumes } from '../repairs';
import { store } from '../../../../core/store';
import { readBook } from '../book';
import { LIST_HELP_TEXT } from '../chapter-list';
import { FORMAT_CONFIRM_TEXT, clampSelection, formatManuscript } from '../editor-text';
import { readEditorPrefs } from '../editor-prefs';
import type { EditHistory } from '../history';
import { clipMarkers } from '../markers';
import { SEARCH_PLACEHOLDER } from '../search';
import { commitTitle, newChapter, newVolume } from './chapter-actions';
import { commitOpenTitleEdit, handleBatchEscape, refreshChapterFigures, renderChapterPanel, resetListEdits } from './chapter-list';
import type { Body, RenderOptions } from './context';
import { BodyEditor, findChapter, type EditorElements } from './editor';
import { openExportDialog } from './export-dialog';
import { toolsIn, type BodyContext, type BodySlot } from './extensions';
import { openFindBar } from './find-bar';
import { openFontDialog } from './font-dialog';
import { openBodyMenu } from './body-menu';
import { createEditHistory } from './history-host';
import { closePopover } from './popover';
import { refreshSearchPanel, runSearchAndOpenFirst } from './search-panel';
import { resetStateForProject, state, activeFindTerm } from './state';

/** The body editor's text area (the global undo keys act inside it). */
export const BODY_EDITOR_ID = 'novelBodyTextarea';

export const NO_CHAPTER_TEXT = '暂无章节，请点击左侧「新建」';
export const FULLSCREEN_FAILED = '当前环境无法全屏（请使用 Chrome / Edge 等桌面浏览器）';
const PENDING_SELECTION_DELAY_MS = 50;
const CARET_RECORD_DELAY_MS = 30;

export class BodyModule implements Body {
  readonly editor: BodyEditor;
  readonly history: EditHistory;
  private view: HTMLElement | null = null;
  private headingEdit = false;
  private toolCleanups: (() => void)[] = [];
  private readonly onKeyDown = (e: KeyboardEvent) => handleBatchEscape(this, e);
  private readonly onFullscreen = () => this.render();

  constructor() {
    this.history = createEditHistory(() => this);
    this.editor = new BodyEditor({
      findTerm: activeFindTerm,
      scheduleCheckpoint: () => this.history.scheduleCheckpoint(),
      checkpointNow: () => this.history.checkpointNow(),
      selectionSettled: () => refreshSearchPanel(this),
      saved: (chapterId) => {
        if (!this.shown()) return;
        // Typing only changes the count (and badge) of the chapter's row.
        const stored = this.editor.projectId ? findChapter(this.editor.projectId, chapterId)?.chapter : null;
        if (!stored || !refreshChapterFigures(stored)) this.renderList();
      },
    });
  }

  project(): Project | null {
    return store.currentProject();
  }

  shown(): boolean {
    return this.view !== null && this.view.isConnected && getCurrentModule() === 'novelBody' && isWorkspaceShown();
  }

  // ---- the shell's side ----

  mount(view: HTMLElement): void {
    this.view = view;
    document.addEventListener('keydown', this.onKeyDown);
    document.addEventListener('fullscreenchange', this.onFullscreen);
    this.render();
  }

  /** The module is left: remember the view, commit edits, store the text. */
  leave(): void {
    const ta = this.editor.textarea;
    if (ta && this.editor.chapterId) {
      state.rememberedView = {
        chapterId: this.editor.chapterId, scrollTop: ta.scrollTop, selectionStart: ta.selectionStart, selectionEnd: ta.selectionEnd,
      };
    }
    commitOpenTitleEdit(this, { render: false });
    closePopover();
    this.flush();
    this.editor.release();
    this.unmountTools();
    document.removeEventListener('keydown', this.onKeyDown);
    document.removeEventListener('fullscreenchange', this.onFullscreen);
    this.view = null;
  }

  /** Copies the text area into its own chapter now (touching the project when it changed). */
  flush(): void {
    this.editor.flush();
    this.editor.storeNow();
  }

  // ---- drawing ----

  renderList(): void {
    const host = this.view?.querySelector<HTMLElement>('#novelChapterPanelBody');
    if (host && this.shown()) renderChapterPanel(this, host);
  }

  openChapter(id: string | null): void {
    this.flush();
    if (id !== state.openChapterId) state.activeHit = state.activeHit?.chapterId === id ? state.activeHit : null;
    state.openChapterId = id;
    this.render();
  }

  render(opts: RenderOptions = {}): void {
    const view = this.view;
    if (!view || !view.isConnected) return;
    if (!opts.skipTitleCommit && commitOpenTitleEdit(this, { render: false })) {
      // The commit changed the book; drawing below shows it.
    }
    closePopover();
    const project = this.project();
    if (project?.id !== state.projectId) {
      this.flush();
      resetStateForProject(project?.id ?? null);
      resetListEdits();
      this.history.clear();
    }
    if (!project) {
      render(html`<div class="novel-body"><p class="novel-editor-empty">请先打开项目</p></div>`, view);
      return;
    }
    if (!store.isProjectLoaded(project.id)) {
      // Chapters of a project other than the last one are read just after start-up.
      render(html`<div class="novel-body"><p class="novel-editor-empty">正在载入章节…</p></div>`, view);
      void store.loadProject(project.id).then(() => this.render());
      return;
    }
    const { chapters, overlaysChanged } = readBook(project);
    if (overlaysChanged) {
      project.modifiedAt = new Date().toISOString();
      store.saveProjects();
    }
    if (!chapters.some((c) => c.id === state.openChapterId)) state.openChapterId = chapters[0]?.id ?? null;
    normaliseChapterVolumes(project);
    const open = chapters.find((c) => c.id === state.openChapterId) ?? null;

    // The same chapter drawn again keeps the writer's caret and scroll position.
    const ta0 = this.editor.textarea;
    const keep = ta0 && ta0.isConnected && this.editor.chapterId === open?.id && this.editor.projectId === project.id
      ? { scrollTop: ta0.scrollTop, start: ta0.selectionStart, end: ta0.selectionEnd, focused: document.activeElement === ta0 }
      : null;

    this.unmountTools();
    render(this.template(open?.id ?? null, String(open?.title ?? '')), view);

    const elements = this.elements();
    this.editor.attach(elements, project.id, open?.id ?? null);
    this.history.resetForChapter();
    const ta = elements?.textarea;
    if (ta && open) {
      const remembered = state.rememberedView?.chapterId === open.id ? state.rememberedView : null;
      if (keep) {
        ta.setSelectionRange(keep.start, keep.end);
        ta.scrollTop = keep.scrollTop;
        if (keep.focused) ta.focus({ preventScroll: true });
      } else if (remembered) {
        const sel = clampSelection(ta.value.length, remembered.selectionStart, remembered.selectionEnd);
        ta.setSelectionRange(sel.start, sel.end);
        ta.scrollTop = remembered.scrollTop;
      } else {
        ta.setSelectionRange(0, 0);
        ta.scrollTop = 0;
      }
      state.rememberedView = null;
      setTimeout(() => {
        if (this.editor.textarea === ta) this.editor.drawReadingLine();
      }, CARET_RECORD_DELAY_MS);
    }
    this.editor.applyPrefs(readEditorPrefs());
    const pending = state.pendingSelection;
    if (pending && ta && pending.chapterId === open?.id) {
      state.pendingSelection = null;
      setTimeout(() => {
        if (this.editor.textarea === ta) {
          this.editor.select(pending.start, pending.end);
          refreshSearchPanel(this);
        }
      }, PENDING_SELECTION_DELAY_MS);
    }
    this.renderList();
    this.mountTools();
  }

  private elements(): EditorElements | null {
    const v = this.view;
    const textarea = v?.querySelector<HTMLTextAreaElement>(`#${BODY_EDITOR_ID}`);
    if (!v || !textarea) return null;
    return {
      textarea,
      find: v.querySelector<HTMLElement>('#novelFindHighlightMirror')!,
      marker: v.querySelector<HTMLElement>('#novelMarkerMirror')!,
      correct: v.querySelector<HTMLElement>('#novelCorrectHighlightMirror')!,
      readingLine: v.querySelector<HTMLElement>('#novelCurrentLineHighlight')!,
    };
  }

  private context(): BodyContext {
    return { projectId: state.projectId, chapterId: state.openChapterId, host: this.view! };
  }

  private slot(name: BodySlot): TemplateResult[] {
    const ctx = this.context();
    return toolsIn(name).map((tool) => html`<span class="novel-tool-slot" data-tool=${tool.id}>${tool.render(ctx) ?? nothing}</span>`);
  }

  private mountTools(): void {
    const ctx = this.context();
    for (const slot of ['toolbarCentre', 'toolbarAfterFind', 'belowToolbar', 'editorHead'] as BodySlot[]) {
      for (const tool of toolsIn(slot)) {
        const el = [...(this.view?.querySelectorAll<HTMLElement>('[data-tool]') ?? [])].find((e) => e.dataset.tool === tool.id);
        if (!el || !tool.mounted) continue;
        try {
          const cleanup = tool.mounted(el, ctx);
          if (cleanup) this.toolCleanups.push(cleanup);
        } catch (e) {
          console.warn(`[novelBody] ${tool.id} 挂载失败`, e);
        }
      }
    }
  }

  private unmountTools(): void {
    for (const cleanup of this.toolCleanups.splice(0)) {
      try { cleanup(); } catch (e) { console.warn('[novelBody] 工具卸载失败', e); }
    }
  }

  private template(chapterId: string | null, title: string): TemplateResult {
    const fullscreen = Boolean(document.fullscreenElement);
    const fsTitle = fullscreen ? '退出全屏（恢复窗口）' : '浏览器全屏（隐藏任务栏等，专心写作）';
    return html`<div class="novel-body" id="novelBodyModule">
      <div class="novel-toolbar" data-vellam-drag-region>
        <div class="novel-toolbar__cluster">
          <button type="button" class="novel-toolbar-btn" id="novelFontBtn" title="正文字体"
            @click=${(e: Event) => openFontDialog(e.currentTarget as HTMLElement, (p) => this.editor.applyPrefs(p))}>
            <i class="fa-solid fa-font" aria-hidden="true"></i><span>字体</span></button>
          <button type="button" class="novel-toolbar-btn" id="novelUndoBtn" title="撤销（Ctrl+Z，含马克笔与新建条目）"
            aria-label="撤销" @click=${() => this.history.undo()}><i class="fa-solid fa-rotate-left" aria-hidden="true"></i></button>
          <button type="button" class="novel-toolbar-btn" id="novelRedoBtn" title="重做（Ctrl+Y / Ctrl+Shift+Z）"
            aria-label="重做" @click=${() => this.history.redo()}><i class="fa-solid fa-rotate-right" aria-hidden="true"></i></button>
          <button type="button" class="novel-toolbar-btn" id="novelFormatBtn" title="一键排版" ?disabled=${!chapterId}
            @click=${() => this.formatChapter()}><i class="fa-solid fa-align-left" aria-hidden="true"></i><span>一键排版</span></button>
        </div>
        <div class="novel-toolbar__cluster novel-toolbar__cluster--centre">
          <button type="button" class="novel-toolbar-btn" id="novelFullscreenBtn" title=${fsTitle} aria-label=${fsTitle}
            @click=${() => this.toggleFullscreen()}>
            <i class="fa-solid ${fullscreen ? 'fa-compress' : 'fa-expand'}" aria-hidden="true"></i><span>全屏</span></button>
          ${this.slot('toolbarCentre')}
          <button type="button" class="novel-toolbar-btn" id="novelFindBtn" title="查找与替换"
            @click=${(e: Event) => void openFindBar(this, e.currentTarget as HTMLElement)}>
            <i class="fa-solid fa-magnifying-glass" aria-hidden="true"></i><span>查找与替换</span></button>
          ${this.slot('toolbarAfterFind')}
          <button type="button" class="novel-toolbar-btn" id="novelOutlineWindowBtn" data-module-popout="outline"
            title="在新窗口打开「大纲与细纲」（无侧栏）">
            <i class="fa-solid fa-list-ol" aria-hidden="true"></i><span>大纲与细纲</span></button>
          <button type="button" class="novel-toolbar-btn" id="exportNovelBtn" title="导出正文"
            @click=${() => this.openExport()}><i class="fa-solid fa-file-export" aria-hidden="true"></i><span>导出正文</span></button>
        </div>
      </div>
      <div class="novel-below-toolbar">${this.slot('belowToolbar')}</div>
      <div class="novel-split">
        <aside class="novel-chapter-panel" id="novelChapterPanel" aria-label="章节目录">
          <div class="novel-chapter-panel__head">
            <button type="button" class="vl-btn vl-btn--primary novel-new-chapter" id="novelNewChapterBtn"
              @click=${() => newChapter(this)}><i class="fa-solid fa-plus" aria-hidden="true"></i> 新建</button>
            <button type="button" class="vl-btn novel-new-volume" id="novelNewVolumeBtn"
              @click=${() => void newVolume(this)}><i class="fa-regular fa-folder" aria-hidden="true"></i> 分卷</button>
          </div>
          <div class="novel-search">
            <i class="fa-solid fa-magnifying-glass" aria-hidden="true"></i>
            <input type="search" id="novelFullSearch" placeholder=${SEARCH_PLACEHOLDER} autocomplete="off" .value=${state.searchText}
              @input=${(e: Event) => this.onSearchInput((e.target as HTMLInputElement).value)}
              @keydown=${(e: KeyboardEvent) => {
                if (e.key === 'Enter' && !e.isComposing) {
                  e.preventDefault();
                  void runSearchAndOpenFirst(this);
                }
              }} />
            <button type="button" class="novel-search-clear" title="清除" aria-label="清除" ?hidden=${!state.searchText}
              @click=${() => this.onSearchInput('', true)}><i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
          </div>
          <div class="novel-chapter-panel__body" id="novelChapterPanelBody"></div>
        </aside>
        <section class="novel-editor-panel">
          ${chapterId ? this.editorTemplate(title) : html`<div class="novel-editor-empty" id="novelEmptyChapter"
              @contextmenu=${(e: MouseEvent) => { e.preventDefault(); openBodyMenu(this, e.clientX, e.clientY); }}>${NO_CHAPTER_TEXT}</div>`}
        </section>
      </div>
    </div>`;
  }

  private editorTemplate(title: string): TemplateResult {
    return html`<div class="novel-editor-head">
        <div class="novel-editor-head__title">
          ${this.headingEdit
            ? html`<input id="chapterTitleInput" class="novel-title-input" .value=${title} maxlength="300" aria-label="章节标题"
                @keydown=${(e: KeyboardEvent) => {
                  if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); (e.target as HTMLInputElement).blur(); }
                  if (e.key === 'Escape') { e.preventDefault(); this.headingEdit = false; this.render(); }
                }}
                @blur=${(e: FocusEvent) => this.commitHeading((e.target as HTMLInputElement).value)} />`
            : html`<h2 id="chapterTitleDisplay" class="novel-chapter-title" title="点击修改章节标题"
                @click=${() => this.startHeadingEdit()}>${title.trim() || '未命名章节'}</h2>`}
          <p class="novel-editor-help">${LIST_HELP_TEXT}</p>
        </div>
        <div class="novel-editor-head__tools">${this.slot('editorHead')}</div>
      </div>
      <div class="novel-paper">
        <div id="novelCurrentLineHighlight" class="novel-current-line" hidden></div>
        <div id="novelFindHighlightMirror" class="novel-layer novel-layer--find" aria-hidden="true"></div>
        <div id="novelMarkerMirror" class="novel-layer novel-layer--marker" aria-hidden="true"></div>
        <div id="novelCorrectHighlightMirror" class="novel-layer novel-layer--correct" aria-hidden="true"></div>
        <textarea id=${BODY_EDITOR_ID} class="novel-textarea" spellcheck="false" autocomplete="off" autocorrect="off"
          autocapitalize="off" aria-label="正文"
          @contextmenu=${(e: MouseEvent) => { e.preventDefault(); openBodyMenu(this, e.clientX, e.clientY); }}></textarea>
      </div>
      <div class="novel-editor-foot">✍️ 空闲后写入本地项目</div>`;
  }

  // ---- actions of the toolbar and the heading ----

  private onSearchInput(value: string, clear = false): void {
    state.searchText = value;
    state.activeHit = null;
    if (clear) {
      const input = this.view?.querySelector<HTMLInputElement>('#novelFullSearch');
      if (input) input.value = '';
    }
    this.view?.querySelector<HTMLElement>('.novel-search-clear')?.toggleAttribute('hidden', !value);
    this.renderList();
    this.editor.refreshLayers();
  }

  private startHeadingEdit(): void {
    this.headingEdit = true;
    this.render();
    const input = this.view?.querySelector<HTMLInputElement>('#chapterTitleInput');
    input?.focus();
    input?.select();
  }

  private commitHeading(value: string): void {
    if (!this.headingEdit) return;
    this.headingEdit = false;
    const id = state.openChapterId;
    if (id) commitTitle(this, id, value, true);
    // Leaving the input by a click elsewhere must not redraw under that click; draw after it.
    setTimeout(() => this.render(), 0);
  }

  private async formatChapter(): Promise<void> {
    const ta = this.editor.textarea;
    if (!ta || !this.editor.chapterId) return;
    await confirmThenRun(FORMAT_CONFIRM_TEXT, () => {
      const t = this.editor.textarea;
      if (!t) return;
      const text = formatManuscript(t.value);
      this.rewriteOpenChapter('format', text, clampSelection(text.length, t.selectionStart, t.selectionEnd));
    });
  }

  /**
   * Replaces the open chapter's whole text as one undoable step: announced first as a rewrite of
   * `kind` (which keeps a snapshot of the text before), marks clipped, stored at once. False when
   * no chapter is open.
   */
  rewriteOpenChapter(kind: ChapterRewriteKind, text: string, selection?: { start: number; end: number }): boolean {
    const t = this.editor.textarea;
    const projectId = this.editor.projectId;
    const chapterId = this.editor.chapterId;
    if (!t || !projectId || !chapterId) return false;
    chapterRewriting({ projectId, chapterId, kind, text: t.value });
    const sel = selection ?? clampSelection(text.length, t.selectionStart, t.selectionStart);
    this.history.programEdit(() => {
      this.editor.setText(text, sel);
      const chapter = this.editor.chapter();
      if (chapter) chapter.novelMarkers = clipMarkers(this.editor.markers(), text.length);
      this.editor.storeNow();
    });
    this.editor.programInput();
    return true;
  }

  private async toggleFullscreen(): Promise<void> {
    try {
      if (document.fullscreenElement) await document.exitFullscreen();
      else await document.documentElement.requestFullscreen();
    } catch {
      await showAlert(FULLSCREEN_FAILED).catch(() => undefined);
    }
  }

  openExport(): void {
    const project = this.project();
    if (!project) return;
    this.flush();
    openExportDialog(project);
  }
}
