/**
 * The body text area of the open chapter: autosave, indentation on Enter, the layers, typewriter
 * scrolling and the reading line.
 *
 * Autosave: 500 ms after the last input the text is copied into the chapter the timer was
 * started for (found by project and chapter id, never "the open chapter" of that moment) and the
 * project is touched for that chapter alone. Typing without a pause still saves: the wait never
 * exceeds 750 ms from the first unsaved input, so a crash loses at most about a second.
 * `flush()` does the same at once; every path that leaves the text area (chapter switch, module
 * switch, export, closing the window) calls it first.
 */
import { clipMarkers, normaliseMarkers } from '../markers';
import { PARAGRAPH_INDENT, insertIndentedBreak, isIndentingEnter } from '../editor-text';
import { easeOutCubic, planTypewriterScroll, readingLineBand } from '../typewriter';
import { editorStyle, type EditorPrefs } from '../editor-prefs';
import { nowIso, type Project } from '../../../../core/model';
import { store } from '../../../../core/store';
import type { Marker, OutlineEntry } from '../types';
import { measureCaret, measureTextBottom, restyleCaretMirror, type CaretMetrics } from './caret-mirror';
import { announceInput } from './extensions';
import { clearCorrectionLayer, copyFontToLayers, refreshLayers, syncLayerScroll, type LayerElements } from './layers';

export const AUTOSAVE_MS = 500;
/** Longest wait from the first unsaved input to its save, however fast the writer types. */
export const AUTOSAVE_MAX_WAIT_MS = 750;
const COLLAPSE_ANIMATING = 'nav-collapse-animating';
/** The layers mirror the whole text; in a chapter this long they follow typing after a pause. */
const LONG_TEXT = 20_000;
const LAYER_PAUSE_MS = 160;

export interface EditorElements extends LayerElements {
  readingLine: HTMLElement;
}

export interface EditorHooks {
  /** The find term of the layers (popover field or full-text search). */
  findTerm(): string;
  scheduleCheckpoint(): void;
  /** Takes the pending undo step now (before and after a paste, before a new paragraph). */
  checkpointNow(): void;
  /** After a key-up, click or selection change: the search panel follows the selection. */
  selectionSettled(): void;
  /** The chapter's text was stored (the list's count and badge may change). */
  saved(chapterId: string): void;
}

interface PendingSave {
  timer: ReturnType<typeof setTimeout>;
  /** When the first input not yet saved arrived (performance.now()). */
  since: number;
  projectId: string;
  chapterId: string;
  textarea: HTMLTextAreaElement;
}

/** Finds a chapter by project and id among the stored projects (the open project may have changed). */
export function findChapter(projectId: string, chapterId: string): { project: Project; chapter: OutlineEntry } | null {
  const project = store.projects.find((p) => p.id === projectId);
  const chapter = project?.outlines?.find((e) => e.id === chapterId);
  return project && chapter ? { project, chapter } : null;
}

/** Stores `text` as the chapter's content; touches the project when it is open, else stamps and saves. */
export function storeChapterText(projectId: string, chapterId: string, text: string): boolean {
  const found = findChapter(projectId, chapterId);
  if (!found || found.chapter.content === text) return false;
  found.chapter.content = text;
  const marks = normaliseMarkers(found.chapter.novelMarkers);
  if (marks.length) found.chapter.novelMarkers = clipMarkers(marks, text.length);
  if (store.currentProjectId === projectId) store.touchProject(found.chapter);
  else {
    found.project.modifiedAt = nowIso();
    store.saveProjects();
  }
  return true;
}

export class BodyEditor {
  el: EditorElements | null = null;
  projectId: string | null = null;
  chapterId: string | null = null;
  private pending: PendingSave | null = null;
  private frame = 0;
  /** The caret work put after the next paint. */
  private frameTimer: ReturnType<typeof setTimeout> | null = null;
  private layerTimer: ReturnType<typeof setTimeout> | null = null;
  private frameLock = false;
  /** The waiting frame work ends with the search panel following the selection (after a key-up). */
  private frameSettle = false;
  private furthestTop = 0;
  private extraPadding = 0;
  private basePaddingBottom = 0;
  private glide = 0;
  /** The length and selected length just before a paste or drop, for the pasted amount. */
  private pasteBase: { length: number; selected: number } | null = null;
  /** The caret's metrics while neither the text, the caret nor the width changed. */
  private caretCache: { caret: number; length: number; width: number; metrics: CaretMetrics } | null = null;
  /** Whether the text area was empty before the input being handled. */
  private wasEmpty = false;
  private composing = false;
  private textBottom: { length: number; width: number; bottom: number } | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private resizeAfterCollapse = false;
  private detach: (() => void) | null = null;

  constructor(private readonly hooks: EditorHooks) {}

  get textarea(): HTMLTextAreaElement | null {
    return this.el?.textarea ?? null;
  }

  /** The open chapter's record, or null. */
  chapter(): OutlineEntry | null {
    if (!this.projectId || !this.chapterId) return null;
    return findChapter(this.projectId, this.chapterId)?.chapter ?? null;
  }

  markers(): Marker[] {
    return normaliseMarkers(this.chapter()?.novelMarkers);
  }

  /**
   * Shows `chapterId` in the text area. A different text area or chapter than before is flushed
   * into its own chapter first.
   */
  attach(el: EditorElements | null, projectId: string | null, chapterId: string | null): void {
    if (this.el && (this.el.textarea !== el?.textarea || this.chapterId !== chapterId || this.projectId !== projectId)) {
      this.flush();
    }
    if (this.el?.textarea !== el?.textarea) {
      this.unlisten();
      this.el = el;
      if (el) this.listen(el);
    }
    this.projectId = projectId;
    this.chapterId = el ? chapterId : null;
    if (!el) return;
    const chapter = this.chapter();
    const text = typeof chapter?.content === 'string' ? chapter.content : '';
    if (el.textarea.value !== text) el.textarea.value = text;
    this.caretCache = null;
    restyleCaretMirror();
    this.basePaddingBottom = parseFloat(getComputedStyle(el.textarea).paddingBottom) || 0;
    this.resetTypewriter();
  }

  /** Stops listening and forgets the elements (the module was left); flushes first. */
  release(): void {
    this.flush();
    this.unlisten();
    this.el = null;
    this.chapterId = null;
  }

  /** Writes a pending autosave now; true when text was stored. */
  flush(): boolean {
    const p = this.pending;
    if (!p) return false;
    clearTimeout(p.timer);
    this.pending = null;
    const stored = storeChapterText(p.projectId, p.chapterId, p.textarea.value);
    if (stored) this.hooks.saved(p.chapterId);
    return stored;
  }

  /** Whether typed text waits for the autosave timer. */
  get dirty(): boolean {
    return this.pending !== null;
  }

  /** Handles an input of the text area (typed, pasted, or raised by the program). */
  handleInput(kind: { program: boolean; inputType?: string; inserted?: number } = { program: false }): void {
    const ta = this.textarea;
    const projectId = this.projectId;
    const chapterId = this.chapterId;
    if (!ta || !projectId || !chapterId) return;
    this.caretCache = null;
    const chapter = this.chapter();
    if (chapter) {
      const marks = normaliseMarkers(chapter.novelMarkers);
      if (marks.length) chapter.novelMarkers = clipMarkers(marks, ta.value.length);
    }
    const pasted = isPasteInput(kind.inputType);
    const base = this.pasteBase;
    this.pasteBase = null;
    if (!kind.program && this.indentFirstParagraph(ta, kind.inputType)) kind = { ...kind, inserted: (kind.inserted ?? 0) + PARAGRAPH_INDENT.length };
    this.restartAutosave(ta, projectId, chapterId);
    // A paste is an undo step of its own; typing is grouped by its pauses.
    if (!kind.program) {
      if (pasted) this.hooks.checkpointNow();
      else this.hooks.scheduleCheckpoint();
    }
    const inserted = kind.inserted ?? 0;
    announceInput({
      chapterId,
      program: kind.program,
      typed: kind.program || pasted ? 0 : inserted,
      pasted: pasted ? (base ? Math.max(0, ta.value.length - base.length + base.selected) : 0) || inserted : 0,
    });
    // After a paste the text shows first; the layers, the caret lock and the reading line follow it.
    this.requestFrame({ lock: !kind.program, layersAfterPaint: pasted });
  }

  /**
   * The first text typed into an empty chapter starts its paragraph with the indent, as Enter
   * does for the next ones; a chapter nobody typed into stays empty. Pastes keep their own layout,
   * and an input method's text is indented once its composition ends.
   */
  private indentFirstParagraph(ta: HTMLTextAreaElement, inputType: string | undefined): boolean {
    const typed = inputType === 'insertText' || inputType === 'insertCompositionText';
    if (!this.wasEmpty || !typed || this.composing) return false;
    this.wasEmpty = false;
    const text = ta.value;
    if (text === '' || /^[\s\u3000]/.test(text)) return false;
    const start = ta.selectionStart + PARAGRAPH_INDENT.length;
    const end = ta.selectionEnd + PARAGRAPH_INDENT.length;
    ta.value = PARAGRAPH_INDENT + text;
    ta.setSelectionRange(start, end);
    return true;
  }

  private restartAutosave(ta: HTMLTextAreaElement, projectId: string, chapterId: string): void {
    const now = performance.now();
    const previous = this.pending;
    const same = previous && previous.textarea === ta && previous.projectId === projectId && previous.chapterId === chapterId;
    if (previous && !same) this.flush();
    else if (previous) clearTimeout(previous.timer);
    const since = same ? previous.since : now;
    const pending: PendingSave = {
      projectId, chapterId, textarea: ta, since,
      timer: setTimeout(() => {
        if (this.pending !== pending) return;
        this.pending = null;
        if (storeChapterText(projectId, chapterId, ta.value)) this.hooks.saved(chapterId);
      }, Math.max(0, Math.min(AUTOSAVE_MS, since + AUTOSAVE_MAX_WAIT_MS - now))),
    };
    this.pending = pending;
  }

  /** Replaces the whole text as a program edit (formatting, replace), keeping the scroll position. */
  setText(text: string, selection: { start: number; end: number }): void {
    const ta = this.textarea;
    if (!ta) return;
    const scroll = ta.scrollTop;
    ta.value = text;
    this.caretCache = null;
    ta.setSelectionRange(Math.min(selection.start, text.length), Math.min(selection.end, text.length));
    const keep = () => { ta.scrollTop = scroll; };
    keep();
    requestAnimationFrame(() => { keep(); requestAnimationFrame(keep); });
  }

  /** Stores the text area into the chapter at once (program edits store immediately). */
  storeNow(): void {
    if (this.pending) {
      clearTimeout(this.pending.timer);
      this.pending = null;
    }
    const ta = this.textarea;
    if (!ta || !this.projectId || !this.chapterId) return;
    if (storeChapterText(this.projectId, this.chapterId, ta.value)) this.hooks.saved(this.chapterId);
  }

  // ---- frame work: layers, caret lock, reading line ----

  /**
   * Frame work after an input or a key-up. The layers follow the text in the frame that shows it
   * (after a paste, once that frame is painted); the caret is measured, the caret locked and the
   * reading line drawn once the frame is painted, so a key press reaches the screen as soon as
   * the text area's own does: measuring re-lays out the caret's paragraph in the measuring copy.
   */
  private requestFrame(opts: { lock: boolean; settle?: boolean; layersAfterPaint?: boolean }): void {
    this.frameLock = this.frameLock || opts.lock;
    this.frameSettle = this.frameSettle || Boolean(opts.settle);
    if (this.frameWaiting) return;
    const layersAfterPaint = Boolean(opts.layersAfterPaint);
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (!layersAfterPaint) this.refreshLayersAfterTyping();
      this.frameTimer = setTimeout(() => {
        this.frameTimer = null;
        if (layersAfterPaint) this.refreshLayersAfterTyping();
        this.runCaretWork();
      }, 0);
    });
  }

  private runCaretWork(): void {
    const doLock = this.frameLock;
    const settle = this.frameSettle;
    this.frameLock = false;
    this.frameSettle = false;
    if (doLock) this.lockCaret();
    else this.drawReadingLine();
    if (settle && this.el) this.hooks.selectionSettled();
  }

  /** Frame work is waiting (it draws the reading line when it runs). */
  private get frameWaiting(): boolean {
    return this.frame !== 0 || this.frameTimer !== null;
  }

  /** The caret's metrics, measured again only when the text, the caret or the width changed. */
  private caretMetrics(ta: HTMLTextAreaElement): CaretMetrics {
    const caret = ta.selectionEnd;
    const length = ta.value.length;
    const width = ta.clientWidth;
    const cached = this.caretCache;
    if (cached && cached.caret === caret && cached.length === length && cached.width === width) return cached.metrics;
    const metrics = measureCaret(ta, caret);
    this.caretCache = { caret, length, width, metrics };
    return metrics;
  }

  refreshLayers(): void {
    this.cancelLayerTimer();
    if (!this.el) return;
    refreshLayers(this.el, this.hooks.findTerm(), this.markers());
  }

  /** While typing in a long chapter with find marks or highlighter marks shown, the layers are
   * redrawn once typing pauses rather than on every frame. */
  private refreshLayersAfterTyping(): void {
    const el = this.el;
    if (!el) return;
    const heavy = el.textarea.value.length > LONG_TEXT && (Boolean(this.hooks.findTerm()) || this.markers().length > 0);
    if (!heavy) {
      this.refreshLayers();
      return;
    }
    this.cancelLayerTimer();
    this.layerTimer = setTimeout(() => this.refreshLayers(), LAYER_PAUSE_MS);
  }

  private cancelLayerTimer(): void {
    if (this.layerTimer !== null) clearTimeout(this.layerTimer);
    this.layerTimer = null;
  }

  clearCorrection(): void {
    if (this.el) clearCorrectionLayer(this.el);
  }

  applyPrefs(prefs: EditorPrefs): void {
    const el = this.el;
    if (!el) return;
    const style = editorStyle(prefs);
    el.textarea.style.fontSize = style.fontSize;
    el.textarea.style.fontFamily = style.fontFamily;
    el.textarea.style.lineHeight = style.lineHeight;
    copyFontToLayers(el, style);
    el.readingLine.dataset.enabled = prefs.readingLineHighlight ? '1' : '0';
    this.textBottom = null;
    this.caretCache = null;
    restyleCaretMirror();
    this.refreshLayers();
    this.drawReadingLine();
  }

  resetTypewriter(): void {
    this.furthestTop = 0;
    this.cancelGlide();
    this.setExtraPadding(0);
  }

  private setExtraPadding(px: number): void {
    this.extraPadding = px;
    const el = this.el;
    if (!el) return;
    const value = px > 0 ? `${this.basePaddingBottom + px}px` : '';
    el.textarea.style.paddingBottom = value;
    for (const layer of [el.find, el.marker, el.correct]) layer.style.paddingBottom = value;
  }

  /** Typewriter scrolling: keeps the caret at its reading height, then redraws the reading line. */
  lockCaret(): void {
    const ta = this.textarea;
    if (!ta || !ta.isConnected || ta.clientHeight === 0) return;
    const caret = this.caretMetrics(ta);
    const furthest = this.furthestTop;
    this.furthestTop = Math.max(this.furthestTop, caret.top);
    const plan = planTypewriterScroll(
      { top: caret.top, lineHeight: caret.lineHeight },
      { scrollTop: ta.scrollTop, viewHeight: ta.clientHeight, maxScrollTop: ta.scrollHeight - ta.clientHeight },
      furthest,
    );
    if (plan.action === 'scroll') {
      if (plan.extraPaddingBottom > 0) this.setExtraPadding(this.extraPadding + plan.extraPaddingBottom);
      this.glideTo(plan.to, plan.durationMs);
    }
    this.drawReadingLine(caret);
  }

  /** Focus: the furthest-caret mark rises to the caret when it lies lower, then the caret is locked. */
  onFocus(): void {
    const ta = this.textarea;
    if (!ta) return;
    const caret = this.caretMetrics(ta);
    this.furthestTop = Math.max(this.furthestTop, caret.top);
    this.lockCaret();
  }

  private glideTo(to: number, durationMs: number): void {
    const ta = this.textarea;
    if (!ta) return;
    this.cancelGlide();
    const from = ta.scrollTop;
    if (durationMs <= 0 || Math.abs(to - from) < 1.5) {
      ta.scrollTop = to;
      return;
    }
    const started = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - started) / durationMs);
      ta.scrollTop = from + (to - from) * easeOutCubic(t);
      if (t < 1) this.glide = requestAnimationFrame(step);
      else this.glide = 0;
    };
    this.glide = requestAnimationFrame(step);
  }

  private cancelGlide(): void {
    if (this.glide) cancelAnimationFrame(this.glide);
    this.glide = 0;
  }

  drawReadingLine(metrics?: { paragraphTop: number; lineHeight: number }): void {
    const el = this.el;
    if (!el) return;
    const band = el.readingLine;
    const ta = el.textarea;
    if (band.dataset.enabled === '0' || !ta.isConnected || ta.clientHeight === 0) {
      if (!band.hidden) band.hidden = true;
      return;
    }
    const m = metrics ?? this.caretMetrics(ta);
    const { top, height } = readingLineBand(m.paragraphTop, m.lineHeight);
    // Every read before the writes, and only changed values written: the band is redrawn on each
    // key press and scroll step.
    const bandTop = `${ta.offsetTop + ta.clientTop + top - ta.scrollTop}px`;
    const bandHeight = `${height}px`;
    if (band.hidden) band.hidden = false;
    if (band.style.top !== bandTop) band.style.top = bandTop;
    if (band.style.height !== bandHeight) band.style.height = bandHeight;
  }

  // ---- listeners ----

  private listen(el: EditorElements): void {
    const ta = el.textarea;
    const ac = new AbortController();
    const opts = { signal: ac.signal };
    ta.addEventListener('keydown', (e) => this.onKeyDown(e), opts);
    ta.addEventListener('input', (e) => {
      const ie = e as InputEvent;
      this.handleInput({ program: false, inputType: ie.inputType, inserted: ie.data?.length ?? 0 });
    }, opts);
    ta.addEventListener('beforeinput', (e) => {
      const ie = e as InputEvent;
      // The state before a paste is its own undo step (the paste itself is taken after it).
      if (isPasteInput(ie.inputType)) {
        this.hooks.checkpointNow();
        this.pasteBase = { length: ta.value.length, selected: Math.abs(ta.selectionEnd - ta.selectionStart) };
      }
      if (!this.composing) this.wasEmpty = ta.value === '';
    }, opts);
    ta.addEventListener('compositionstart', () => {
      this.wasEmpty = ta.value === '';
      this.composing = true;
    }, opts);
    ta.addEventListener('compositionend', () => {
      this.composing = false;
      if (this.indentFirstParagraph(ta, 'insertCompositionText')) {
        this.handleInput({ program: false, inputType: 'insertCompositionText', inserted: PARAGRAPH_INDENT.length });
      }
    }, opts);
    ta.addEventListener('scroll', () => {
      syncLayerScroll(el);
      // Frame work that is waiting draws the reading line itself.
      if (!this.frameWaiting) this.drawReadingLine();
    }, { ...opts, passive: true });
    ta.addEventListener('keyup', () => this.requestFrame({ lock: true, settle: true }), opts);
    ta.addEventListener('mouseup', (e) => {
      if (e.button === 0) setTimeout(() => this.settle(true), 10);
    }, opts);
    ta.addEventListener('select', () => this.settle(false), opts);
    ta.addEventListener('focus', () => this.onFocus(), opts);
    ta.addEventListener('mousemove', (e) => this.updatePointer(e), opts);
    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver(() => this.onResize());
      this.resizeObserver.observe(ta);
    }
    this.detach = () => ac.abort();
  }

  private unlisten(): void {
    this.detach?.();
    this.detach = null;
    this.cancelLayerTimer();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    if (this.frameTimer !== null) clearTimeout(this.frameTimer);
    this.frameTimer = null;
    this.frameLock = false;
    this.frameSettle = false;
    this.cancelGlide();
  }

  private onKeyDown(e: KeyboardEvent): void {
    if (!isIndentingEnter(e) || e.keyCode === 229) return;
    const ta = this.textarea;
    if (!ta) return;
    e.preventDefault();
    // Each new paragraph starts an undo step, however fast the writer types.
    this.hooks.checkpointNow();
    // The browser's own insertion re-lays out only the rows around the caret (replacing the
    // value, as setRangeText does, lays out the whole chapter again); its input event is handled
    // as typing. Where the command is missing, the text is set directly.
    if (typeof document.execCommand === 'function' && document.execCommand('insertText', false, `\n${PARAGRAPH_INDENT}`)) return;
    const edit = insertIndentedBreak(ta.value, ta.selectionStart, ta.selectionEnd);
    const start = Math.min(ta.selectionStart, ta.selectionEnd);
    const end = Math.max(ta.selectionStart, ta.selectionEnd);
    ta.setRangeText(edit.text.slice(start, edit.selectionStart), start, end, 'end');
    this.handleInput({ program: false, inserted: edit.selectionStart - start });
  }

  /** After a click or selection change: layers, correction layer, caret lock, search panel. */
  private settle(lock: boolean): void {
    if (!this.el) return;
    this.refreshLayersAfterTyping();
    if (lock) this.lockCaret();
    this.hooks.selectionSettled();
  }

  private onResize(): void {
    const app = document.getElementById('appContainer');
    if (app?.classList.contains(COLLAPSE_ANIMATING)) {
      if (!this.resizeAfterCollapse) {
        this.resizeAfterCollapse = true;
        const wait = () => {
          if (app.classList.contains(COLLAPSE_ANIMATING)) setTimeout(wait, 60);
          else {
            this.resizeAfterCollapse = false;
            this.onResize();
          }
        };
        setTimeout(wait, 60);
      }
      return;
    }
    this.textBottom = null;
    this.caretCache = null;
    restyleCaretMirror();
    this.refreshLayers();
    this.lockCaret();
  }

  /** Text cursor over the text, the arrow more than 8 pixels below its end. */
  private updatePointer(e: MouseEvent): void {
    const ta = this.textarea;
    if (!ta) return;
    const y = e.offsetY + ta.scrollTop;
    // Above the caret's row there is text: no need to find where the text ends (which lays out
    // the text after the caret in the measuring copy).
    const caret = this.caretCache?.metrics;
    if (caret && y <= caret.top + caret.lineHeight) {
      if (ta.style.cursor) ta.style.cursor = '';
      return;
    }
    const width = ta.clientWidth;
    if (!this.textBottom || this.textBottom.length !== ta.value.length || this.textBottom.width !== width) {
      this.textBottom = { length: ta.value.length, width, bottom: measureTextBottom(ta) };
    }
    const below = y > this.textBottom.bottom + 8;
    ta.style.cursor = below ? 'default' : '';
  }

  /** Applies a selection (a search hit) and keeps the caret locked over the next two frames. */
  select(start: number, end: number): void {
    const ta = this.textarea;
    if (!ta) return;
    const len = ta.value.length;
    ta.focus({ preventScroll: true });
    ta.setSelectionRange(Math.min(start, len), Math.min(end, len));
    this.furthestTop = 0;
    this.lockCaret();
    requestAnimationFrame(() => {
      this.lockCaret();
      requestAnimationFrame(() => this.lockCaret());
    });
    this.refreshLayers();
  }

  /** A program input: the same work as typing, but no history checkpoint and no caret lock. */
  programInput(): void {
    this.handleInput({ program: true });
  }
}

function isPasteInput(inputType: string | undefined): boolean {
  return inputType === 'insertFromPaste' || inputType === 'insertFromDrop';
}
