/**
 * 查找与替换 in the open chapter: exact, case-sensitive matching; replacements are program
 * edits (one history step each, marks included) stored at once.
 */
import { html } from 'lit-html';
import { showAlert, showConfirm } from '../../../../core/shell';
import { clipMarkers } from '../markers';
import {
  NEED_OPEN_CHAPTER, STATUS_EMPTY_TERM, countMatches, findFirst, findNext, findPrevious, replaceAll,
  replaceAllConfirmText, replaceSelection, STATUS_NO_MATCH, type FindResult,
} from '../find-replace';
import type { Body } from './context';
import { closePopover, showPopover, updatePopover } from './popover';
import { state } from './state';

let status = '';
let replacement = '';

function selection(ta: HTMLTextAreaElement) {
  return { start: ta.selectionStart, end: ta.selectionEnd };
}

function showResult(body: Body, result: FindResult): void {
  status = result.status;
  const ta = body.editor.textarea;
  if (result.match && ta) {
    ta.focus({ preventScroll: true });
    body.editor.select(result.match.start, result.match.end);
  }
}

/** A program edit of the whole text: history step, stored at once, marks clipped. */
function applyEdit(body: Body, text: string, caret: number): void {
  const editor = body.editor;
  body.history.programEdit(() => {
    editor.setText(text, { start: caret, end: caret });
    const chapter = editor.chapter();
    if (chapter) chapter.novelMarkers = clipMarkers(editor.markers(), text.length);
    editor.storeNow();
  });
  afterEdit(body);
}

function afterEdit(body: Body): void {
  const editor = body.editor;
  editor.refreshLayers();
  editor.textarea?.focus({ preventScroll: true });
  editor.lockCaret();
}

function term(): string {
  return state.findTerm;
}

function view(body: Body) {
  const rerender = () => updatePopover(view(body));
  const ta = () => body.editor.textarea;
  const act = (fn: (t: HTMLTextAreaElement) => void | Promise<void>) => async () => {
    const t = ta();
    if (!t) return;
    await fn(t);
    rerender();
    body.renderList();
  };
  const next = act((t) => showResult(body, findNext(t.value, term(), selection(t))));
  const prev = act((t) => showResult(body, findPrevious(t.value, term(), selection(t))));
  const first = act((t) => {
    t.setSelectionRange(0, 0);
    showResult(body, findFirst(t.value, term()));
  });
  const replaceOne = act((t) => {
    const r = replaceSelection(t.value, term(), replacement, selection(t));
    if (r.kind === 'found') showResult(body, r.find);
    else {
      applyEdit(body, r.text, r.caret);
      status = r.status;
    }
  });
  const replaceEvery = act(async (t) => {
    const q = term();
    if (!q) {
      status = STATUS_EMPTY_TERM;
      return;
    }
    const count = countMatches(t.value, q);
    if (count === 0) {
      status = STATUS_NO_MATCH;
      return;
    }
    const ok = await showConfirm(replaceAllConfirmText(count, q)).catch(() => false);
    if (!ok) return;
    const r = replaceAll(t.value, q, replacement);
    const caret = Math.min(t.selectionStart, r.text.length);
    if (body.rewriteOpenChapter('replaceAll', r.text, { start: caret, end: caret })) afterEdit(body);
    status = r.status;
  });
  return html`<div class="novel-popover-panel novel-find-dialog">
    <h3 class="novel-popover-title">查找与替换</h3>
    <label class="novel-find-row"><span>查找</span>
      <input id="frFind" type="text" placeholder="输入查找词" autocomplete="off" .value=${term()}
        @input=${(e: Event) => {
          state.findTerm = (e.target as HTMLInputElement).value;
          body.renderList();
          body.editor.refreshLayers();
        }}
        @keydown=${(e: KeyboardEvent) => {
          if (e.key !== 'Enter' || e.isComposing) return;
          e.preventDefault();
          void (e.shiftKey ? prev() : next()).then(() => document.getElementById('frFind')?.focus());
        }} /></label>
    <label class="novel-find-row"><span>替换</span>
      <input id="frReplace" type="text" placeholder="替换词为空时，执行删除" autocomplete="off" .value=${replacement}
        @input=${(e: Event) => { replacement = (e.target as HTMLInputElement).value; }} /></label>
    <p id="frStatus" class="novel-find-status" aria-live="polite">${status}</p>
    <div class="novel-popover-actions novel-find-actions">
      <button type="button" class="vl-btn vl-btn--ghost" @click=${() => closePopover()}>关闭</button>
      <button type="button" class="vl-btn" id="frFindBtn" @click=${first}>查找</button>
      <button type="button" class="vl-btn" id="frPrevBtn" @click=${prev}>上一个</button>
      <button type="button" class="vl-btn" id="frNextBtn" @click=${next}>下一个</button>
      <button type="button" class="vl-btn" id="frReplaceBtn" @click=${replaceOne}>替换</button>
      <button type="button" class="vl-btn vl-btn--primary" id="frReplaceAllBtn" @click=${replaceEvery}>全部替换</button>
    </div>
  </div>`;
}

export async function openFindBar(body: Body, button: HTMLElement): Promise<void> {
  if (!body.editor.textarea || !body.editor.chapterId) {
    await showAlert(NEED_OPEN_CHAPTER).catch(() => undefined);
    return;
  }
  if (!state.findTerm && state.searchText.trim()) state.findTerm = state.searchText.trim();
  status = '';
  state.findOpen = true;
  const el = showPopover('find', button, view(body), () => {
    state.findOpen = false;
    body.renderList();
    body.editor.refreshLayers();
    body.editor.clearCorrection();
  });
  body.renderList();
  body.editor.refreshLayers();
  const input = el.querySelector<HTMLInputElement>('#frFind');
  input?.focus();
  input?.select();
}
