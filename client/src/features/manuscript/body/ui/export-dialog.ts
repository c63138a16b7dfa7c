/**
 * 导出正文 (`exportNovelBackdrop`): choose chapters and save them as a ZIP of text files or as
 * one merged text file (optionally with each chapter's title before its text). The editor is
 * flushed before the dialog reads the chapters. The close button, a press on the backdrop and
 * Escape close it.
 */
import { html, nothing, render } from 'lit-html';
import { readBook } from '../book';
import {
  ExportSelection, EMPTY_ROW_NOTE, NO_CHAPTERS_TEXT, buildChapterZip, buildMergedText, exportHeader, saveExportFile,
  type ExportFile, type ExportSaveEnv,
} from '../chapter-export';
import type { Project } from '../../../../core/model';
import { dismissOn, mountOverlay } from '../../../../core/overlay';
import { isDialogOpen, showToast } from '../../../../core/shell';
import { HostBridge } from '../../../../platform/bridge';
import { HOST_COMMANDS } from '../../../../platform/commands';

export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

/** Offers bytes as a download; the object address is released 10 s later. */
export function downloadFile(fileName: string, bytes: Uint8Array, mimeType: string): void {
  const blob = new Blob([bytes as BlobPart], { type: mimeType });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.rel = 'noopener';
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export function pageExportSaveEnv(): ExportSaveEnv {
  return {
    isDesktop: HostBridge.isDesktop,
    hostSave: (fileName, dataBase64) => HostBridge.call(HOST_COMMANDS.exportSaveChaptersToFolder, { fileName, dataBase64 }),
    download: (file) => downloadFile(file.fileName, file.bytes, file.mimeType),
    toast: (text, kind) => showToast(text, kind),
  };
}

let backdrop: HTMLElement | null = null;
let undismiss: (() => void) | null = null;

export function closeExportDialog(): void {
  if (!backdrop) return;
  undismiss?.();
  undismiss = null;
  render(nothing, backdrop);
  backdrop.remove();
  backdrop = null;
}

export function exportDialogOpen(): boolean {
  return backdrop !== null;
}

export function openExportDialog(project: Project): void {
  closeExportDialog();
  const { chapters } = readBook(project);
  const selection = new ExportSelection(chapters);
  const header = exportHeader(project.name, chapters.length);
  let error = selection.errorText;
  let withTitles = false;
  let saving = false;
  const el = mountOverlay('div', { id: 'exportNovelBackdrop', className: 'export-novel-backdrop' });
  el.addEventListener('mousedown', (e) => { if (e.target === el) closeExportDialog(); });
  backdrop = el;
  // an app dialog over this one takes Escape itself
  undismiss = dismissOn({
    escape: (e) => {
      if (isDialogOpen()) return false;
      e.stopPropagation();
      closeExportDialog();
    },
  });

  const chosen = () => {
    const ids = new Set(selection.checkedIds);
    return chapters.filter((c) => ids.has(c.id));
  };
  const run = async (build: () => ExportFile) => {
    const file = build();
    if (!file.ok) {
      error = file.message;
      draw();
      return;
    }
    error = '';
    saving = true;  // one save at a time: the host's folder picker may stay open a while
    draw();
    try {
      await saveExportFile(file, pageExportSaveEnv());
    } finally {
      saving = false;
      if (backdrop === el) draw();
    }
  };
  const changed = () => {
    error = selection.errorText;
    draw();
  };
  const draw = () => {
    const all = selection.selectAllState;
    const disabled = selection.buttonsDisabled || saving;
    render(
      html`<div class="export-novel-panel" role="dialog" aria-modal="true" aria-labelledby="exportNovelTitle">
        <header class="export-novel-head">
          <h2 id="exportNovelTitle">导出正文</h2>
          <button type="button" class="export-novel-close" title="关闭" aria-label="关闭" @click=${closeExportDialog}>
            <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
        </header>
        <p class="export-novel-meta"><span>${header.project}</span><span>${header.count}</span></p>
        <div class="export-novel-tools">
          <label><input type="checkbox" id="exportSelectAll" .checked=${all === 'checked'} .indeterminate=${all === 'mixed'}
            @change=${(e: Event) => { selection.setAll((e.target as HTMLInputElement).checked); changed(); }} /> 全选</label>
          <button type="button" class="vl-btn vl-btn--ghost" id="exportInvertBtn" @click=${() => { selection.invert(); changed(); }}>反选</button>
        </div>
        <div class="export-novel-list">
          ${selection.rows.length === 0
            ? html`<p class="export-novel-empty">${NO_CHAPTERS_TEXT}</p>`
            : selection.rows.map((row) => html`<label class="export-novel-row ${row.enabled ? '' : 'is-disabled'}">
                <input type="checkbox" data-id=${row.id} .checked=${row.checked} ?disabled=${!row.enabled}
                  @change=${(e: Event) => { selection.set(row.id, (e.target as HTMLInputElement).checked); changed(); }} />
                <span class="export-novel-row__title">${row.title}</span>
                ${row.enabled ? nothing : html`<span class="export-novel-row__note">${EMPTY_ROW_NOTE}</span>`}
              </label>`)}
        </div>
        <div class="export-novel-tools">
          <label><input type="checkbox" id="exportWithTitles" .checked=${withTitles}
            @change=${(e: Event) => { withTitles = (e.target as HTMLInputElement).checked; }} /> 合并导出时在每章正文前加章节标题</label>
        </div>
        <p id="exportErrorMsg" class="export-novel-error" role="alert">${error}</p>
        <footer class="export-novel-actions">
          <button type="button" class="vl-btn" id="exportZipBtn" ?disabled=${disabled}
            @click=${() => run(() => buildChapterZip(project.name, chosen()))}>逐个导出（ZIP）</button>
          <button type="button" class="vl-btn vl-btn--primary" id="exportTxtBtn" ?disabled=${disabled}
            @click=${() => run(() => buildMergedText(project.name, chosen(), withTitles ? (c) => selection.titleOf(c.id) : undefined))}>合并导出（TXT）</button>
        </footer>
      </div>`,
      el,
    );
  };
  draw();
}
