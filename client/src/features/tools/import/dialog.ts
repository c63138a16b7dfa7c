// The smart-import dialog (`smartImportOverlay`): mode (new or existing project), project name or
// target, then 选择文件夹 / 选择文件; while an import runs it shows the progress panel and cannot
// be closed. Imports started elsewhere (a card's 导入正文, the New Project form) open it straight on
// the progress panel.

import { html, nothing, render } from 'lit-html';
import type { Project } from '../../../core/model';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { homeScreen, openProject, showAlert } from '../../../core/shell';
import { store } from '../../../core/store';
import { PROJECT_NAME_MAX, UNNAMED_PROJECT } from '../../project-manager/projects';
import { pickImportFiles, pickImportFolderFiles } from './pick';
import { importInduction, MSG_INDUCTION_ALL_FAILED, MSG_INDUCTION_EMPTY } from './induction-hook';
import {
  ImportError, MSG_NO_TARGET, MSG_UNKNOWN_TARGET, runSmartImport, type ImportHost, type ImportMode, type ImportOutcome, type ImportRequest,
  type PickedFile } from './pipeline';

interface DialogState {
  mode: ImportMode;
  name: string;
  targetId: string;
  face: 'picker' | 'progress';
  busy: boolean;
  percent: number;
  status: string;
  tip: string;
  /** The induction switch (`smartImportInductionToggle`). */
  induction: boolean;
  host: HTMLElement;
  undismiss: () => void;
}

let state: DialogState | null = null;

export function isImportDialogOpen(): boolean {
  return state !== null;
}

export function isImportRunning(): boolean {
  return state?.busy === true;
}

function projects(): Project[] {
  return store.projects;
}

function close(s: DialogState): void {
  if (state !== s) return;
  state = null;
  s.undismiss();
  render(nothing, s.host);
  s.host.remove();
}

function tryClose(s: DialogState): void {
  if (!s.busy) close(s);
}

function mount(initial: Partial<DialogState>): DialogState {
  if (state) close(state);
  const host = mountOverlay('div', { id: 'smartImportOverlay', className: 'smart-import-backdrop' });
  const s: DialogState = {
    mode: 'new', name: '', targetId: '', face: 'picker', busy: false, percent: 0, status: '', tip: '',
    induction: inductionReason() === null,
    ...initial,
    host,
    undismiss: () => undefined,
  };
  s.undismiss = dismissOn({ escape: () => (s.busy ? false : (close(s), true)) });
  host.addEventListener('mousedown', (e) => { if (e.target === host) tryClose(s); });
  state = s;
  draw(s);
  return s;
}

/** Opens the dialog on its picker (mode "new"), or aimed at an existing project. */
export function openImportDialog(targetId?: string): void {
  if (state?.busy) return;
  const s = mount(targetId ? { mode: 'existing', targetId } : {});
  s.host.querySelector<HTMLInputElement>(targetId ? '#smartImportTarget' : '#smartImportName')?.focus();
}

/** Why the induction switch is locked: no assistant, or the assistant's reason; null when it may run. */
function inductionReason(): string | null {
  const hook = importInduction();
  return hook ? hook.unavailableReason() : '';
}

function request(s: DialogState): ImportRequest {
  const induction = s.induction && inductionReason() === null;
  return s.mode === 'new'
    ? { mode: 'new', projectName: s.name.trim() || undefined, inductionEnabled: induction }
    : { mode: 'existing', projectId: s.targetId || undefined, inductionEnabled: induction };
}

/**
 * After the chapters are written: the induction run on them when asked for, or the reason it
 * cannot run. A run that induced nothing fails the import (the chapters stay written).
 */
async function handOff(req: ImportRequest, outcome: ImportOutcome): Promise<void> {
  const hook = importInduction();
  if (!req.inductionEnabled || !hook || outcome.chapterIds.length === 0) return;
  const reason = hook.unavailableReason();
  if (reason) {
    await showAlert(`分章导入已完成，共 ${outcome.count} 章${outcome.note ? ` ${outcome.note}` : ''}。\n\n${reason}`).catch(() => undefined);
    return;
  }
  const run = await hook.run(outcome.projectId, outcome.chapterIds);
  if (run.declined || run.chapterCount === 0 || run.inducedCount > 0) return;
  throw new ImportError(run.failedCount > 0 ? MSG_INDUCTION_ALL_FAILED : MSG_INDUCTION_EMPTY);
}

async function pickAndRun(s: DialogState, folder: boolean): Promise<void> {
  if (s.busy) return;
  if (s.mode === 'existing') {
    const problem = !s.targetId ? MSG_NO_TARGET : !projects().some((p) => p.id === s.targetId) ? MSG_UNKNOWN_TARGET : null;
    if (problem) {
      await showAlert(problem).catch(() => undefined);
      return;
    }
  }
  const files = folder ? await pickImportFolderFiles() : await pickImportFiles();
  if (!files || state !== s) return;
  await runImport(files, request(s), s);
}

function pageHost(s: DialogState): ImportHost {
  const update = () => draw(s);
  return {
    projects,
    loadProject: async (id) => {
      const p = await store.loadProject(id);
      return p && Array.isArray(p.outlines) ? p : null;
    },
    addProject: (p) => store.addProject(p),
    saveProjects: () => store.saveProjects(),
    progress: (percent, status) => {
      s.percent = percent;
      s.status = status;
      update();
    },
    tip: (text) => {
      s.tip = text;
      update();
    },
    alert: (message) => showAlert(message).then(() => undefined, () => undefined),
    wait: (ms) => new Promise((r) => setTimeout(r, ms)),
  };
}

/**
 * Imports the files with the dialog as progress display (opened when it is not open), then opens
 * the project. Failures close the dialog and are reported; resolves to the project id or null.
 */
export async function runImport(files: readonly PickedFile[], req: ImportRequest, dialog?: DialogState): Promise<string | null> {
  if (state?.busy) return null;
  const s = dialog && state === dialog ? dialog : mount({ mode: req.mode, targetId: req.projectId ?? '' });
  s.busy = true;
  s.face = 'progress';
  s.percent = 0;
  s.status = '';
  s.tip = '';
  draw(s);
  try {
    // without an explicit choice the dialog's switch decides
    const asked = { ...req, inductionEnabled: req.inductionEnabled ?? (s.induction && inductionReason() === null) };
    const outcome = await runSmartImport(files, asked, pageHost(s));
    s.busy = false;
    close(s);
    homeScreen()?.render();
    await handOff(asked, outcome);
    homeScreen()?.render();
    await openProject(outcome.projectId);
    return outcome.projectId;
  } catch (e) {
    s.busy = false;
    close(s);
    homeScreen()?.render();
    if (!(e instanceof ImportError)) console.error('[import] 智能导入失败', e);
    const message = e instanceof Error ? e.message : String(e);
    await showAlert(`智能导入失败：${message}`, { danger: true }).catch(() => undefined);
    return null;
  }
}

function targetOptions(s: DialogState) {
  const list = projects();
  if (list.length === 0) return html`<option value="" disabled selected>暂无本地项目</option>`;
  return html`<option value="" ?selected=${!s.targetId}>请选择…</option>
    ${list.map((p) => html`<option value=${p.id} ?selected=${p.id === s.targetId}>${p.name || UNNAMED_PROJECT}</option>`)}`;
}

function pickerFace(s: DialogState) {
  const noTargets = s.mode === 'existing' && projects().length === 0;
  const setMode = (mode: ImportMode) => {
    s.mode = mode;
    draw(s);
  };
  return html`
    <div class="smart-import-modes" role="tablist">
      <button type="button" role="tab" class="smart-import-mode ${s.mode === 'new' ? 'is-active' : ''}" aria-selected=${s.mode === 'new'}
        @click=${() => setMode('new')}>导入新项目</button>
      <button type="button" role="tab" class="smart-import-mode ${s.mode === 'existing' ? 'is-active' : ''}" aria-selected=${s.mode === 'existing'}
        @click=${() => setMode('existing')}>导入已有项目</button>
    </div>
    ${s.mode === 'new'
      ? html`<label class="smart-import-field"><span>新建项目</span>
          <input id="smartImportName" type="text" maxlength=${PROJECT_NAME_MAX} placeholder="输入作品名" autocomplete="off"
            .value=${s.name} @input=${(e: Event) => { s.name = (e.target as HTMLInputElement).value; }} /></label>`
      : html`<label class="smart-import-field"><span>目标项目</span>
          <select id="smartImportTarget" ?disabled=${projects().length === 0}
            @change=${(e: Event) => { s.targetId = (e.target as HTMLSelectElement).value; }}>${targetOptions(s)}</select></label>`}
    ${inductionSwitch(s)}
    <p class="smart-import-hint">支持 .txt、.md、.docx 文件或整个文件夹；按文件名（如「第1章.txt」）或正文中的「第X章」「第X回」等标题自动分章，并按一键排版规则整理正文。旧版 .doc 请先另存为 .docx。</p>
    <div class="smart-import-actions">
      <button type="button" id="smartImportPickFolder" class="vl-btn" ?disabled=${noTargets} @click=${() => void pickAndRun(s, true)}>
        <i class="fa-solid fa-folder-open" aria-hidden="true"></i> 选择文件夹</button>
      <button type="button" id="smartImportPickFiles" class="vl-btn vl-btn--primary" ?disabled=${noTargets} @click=${() => void pickAndRun(s, false)}>
        <i class="fa-solid fa-file-lines" aria-hidden="true"></i> 选择文件</button>
    </div>`;
}

function inductionSwitch(s: DialogState) {
  const reason = inductionReason();
  if (reason === '') return nothing;
  const locked = reason !== null;
  return html`<label class="smart-import-induction ${locked ? 'is-locked' : ''}" title=${reason ?? ''}>
      <input type="checkbox" id="smartImportInductionToggle" .checked=${!locked && s.induction} ?disabled=${locked}
        @change=${(e: Event) => { s.induction = (e.target as HTMLInputElement).checked; }} />
      <span>导入后进行智能归纳</span></label>
    ${locked ? html`<p class="smart-import-hint is-locked" id="smartImportInductionHint">${reason}</p>` : nothing}`;
}

function progressFace(s: DialogState) {
  return html`
    <div class="smart-import-progress" role="status" aria-live="polite">
      <div class="smart-import-progress__track"><div id="smartImportProgressBar" class="smart-import-progress__bar" style=${`width:${s.percent}%`}></div></div>
      <div class="smart-import-progress__line">
        <span id="smartImportStatus" class="smart-import-progress__status">${s.status}</span>
        <span id="smartImportProgressPct" class="smart-import-progress__pct">${Math.round(s.percent)}%</span>
      </div>
      ${s.tip ? html`<p id="smartImportCharTip" class="smart-import-hint">${s.tip}</p>` : nothing}
    </div>`;
}

function draw(s: DialogState): void {
  if (state !== s) return;
  render(html`
    <div class="smart-import-panel" role="dialog" aria-modal="true" aria-labelledby="smartImportTitle" aria-busy=${s.busy ? 'true' : 'false'}>
      <header class="smart-import-head">
        <h2 id="smartImportTitle">智能导入</h2>
        <button type="button" class="smart-import-close" title="关闭" aria-label="关闭" ?disabled=${s.busy} @click=${() => tryClose(s)}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      ${s.face === 'picker' ? pickerFace(s) : progressFace(s)}
    </div>`, s.host);
}
