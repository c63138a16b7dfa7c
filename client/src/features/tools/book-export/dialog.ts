/**
 * 整书导出 (`bookExportBackdrop`): choose a format and the volumes, then the book is written with
 * a progress bar and saved (inside the host into a folder the writer picks, in a browser as a
 * download). Closing the dialog while it works stops the export. The editor is flushed first.
 */
import { html, nothing, render } from 'lit-html';
import type { Project } from '../../../core/model';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { flushEdits, isDialogOpen, showToast } from '../../../core/shell';
import { HostBridge } from '../../../platform/bridge';
import { HOST_COMMANDS } from '../../../platform/commands';
import { downloadFile, saveExportFile, sortedVolumes, type ExportSaveEnv } from '../../manuscript/body';
import { BOOK_FORMATS, writeBook, type BookFormat } from './formats';
import { ExportCancelled, MSG_NOTHING_TO_EXPORT, planBook } from './plan';
import './book-export.css';

export const MSG_EXPORT_FAILED = '整书导出失败';
export const bookSavedMessage = (location: string): string => `整书已导出：${location}`;

let backdrop: HTMLElement | null = null;
let undismiss: (() => void) | null = null;
let cancelRun: (() => void) | null = null;
let lastFormat: BookFormat = 'docx';

export function closeBookExportDialog(): void {
  if (!backdrop) return;
  cancelRun?.();
  cancelRun = null;
  undismiss?.();
  undismiss = null;
  render(nothing, backdrop);
  backdrop.remove();
  backdrop = null;
}

function saveEnv(): ExportSaveEnv {
  return {
    isDesktop: HostBridge.isDesktop,
    hostSave: (fileName, dataBase64) => HostBridge.call(HOST_COMMANDS.exportSaveBookToFolder, { fileName, dataBase64 }),
    download: (file) => downloadFile(file.fileName, file.bytes, file.mimeType),
    toast: (text, kind) => showToast(text, kind),
    savedMessage: bookSavedMessage,
  };
}

export function openBookExportDialog(project: Project): void {
  closeBookExportDialog();
  flushEdits();
  const volumes = sortedVolumes(project).map((v) => ({ id: v.id, title: v.title || '未命名分卷' }));
  const counts = new Map<string, number>();
  for (const c of planBook(project).volumes) counts.set(c.id, c.chapters.length);
  const checked = new Set(volumes.filter((v) => counts.get(v.id)).map((v) => v.id));
  let format = lastFormat;
  let error = '';
  let busy: { done: number; total: number } | null = null;

  const el = mountOverlay('div', { id: 'bookExportBackdrop', className: 'export-novel-backdrop' });
  el.addEventListener('mousedown', (e) => { if (e.target === el) closeBookExportDialog(); });
  backdrop = el;
  undismiss = dismissOn({
    escape: (e) => {
      if (isDialogOpen()) return false;
      e.stopPropagation();
      closeBookExportDialog();
    },
  });

  const run = async () => {
    const plan = planBook(project, [...checked]);
    if (plan.chapterCount === 0) {
      error = MSG_NOTHING_TO_EXPORT;
      draw();
      return;
    }
    error = '';
    lastFormat = format;
    let cancelled = false;
    cancelRun = () => { cancelled = true; };
    busy = { done: 0, total: plan.chapterCount };
    draw();
    try {
      const file = await writeBook(format, plan, {
        cancelled: () => cancelled,
        step: async (done, total) => {
          busy = { done, total };
          draw();
          // let the page draw the bar now and then
          if (done % 8 === 0 || done === total) await new Promise((r) => setTimeout(r, 0));
        },
      });
      if (cancelled) return;
      busy = { done: plan.chapterCount, total: plan.chapterCount };
      draw();
      await saveExportFile({ ok: true, ...file }, saveEnv());
      if (backdrop === el) closeBookExportDialog();
    } catch (e) {
      if (e instanceof ExportCancelled || cancelled) return;
      error = `${MSG_EXPORT_FAILED}：${e instanceof Error ? e.message : String(e)}`;
    } finally {
      busy = null;
      if (cancelRun && !cancelled) cancelRun = null;
      if (backdrop === el) draw();
    }
  };

  const draw = () => {
    const total = [...checked].reduce((n, id) => n + (counts.get(id) ?? 0), 0);
    render(html`<div class="export-novel-panel book-export-panel" role="dialog" aria-modal="true" aria-labelledby="bookExportTitle">
      <header class="export-novel-head">
        <h2 id="bookExportTitle">整书导出</h2>
        <button type="button" class="export-novel-close" title="关闭" aria-label="关闭" @click=${closeBookExportDialog}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <p class="export-novel-meta"><span>${project.name || '未命名项目'}</span><span>已选 ${total} 章</span></p>
      <fieldset class="book-export-formats" ?disabled=${busy !== null}>
        <legend>格式</legend>
        ${BOOK_FORMATS.map((f) => html`<label class="book-export-format ${format === f.id ? 'is-on' : ''}">
          <input type="radio" name="bookExportFormat" value=${f.id} .checked=${format === f.id}
            @change=${() => { format = f.id; draw(); }} />
          <span class="book-export-format__name">${f.label}</span><span class="book-export-format__note">${f.note}</span>
        </label>`)}
      </fieldset>
      <fieldset class="book-export-volumes" ?disabled=${busy !== null}>
        <legend>分卷</legend>
        ${volumes.map((v) => html`<label class="export-novel-row ${counts.get(v.id) ? '' : 'is-disabled'}">
          <input type="checkbox" data-volume-id=${v.id} .checked=${checked.has(v.id)} ?disabled=${!counts.get(v.id)}
            @change=${(e: Event) => {
              if ((e.target as HTMLInputElement).checked) checked.add(v.id); else checked.delete(v.id);
              error = '';
              draw();
            }} />
          <span class="export-novel-row__title">${v.title}</span>
          <span class="export-novel-row__note">${counts.get(v.id) ? `${counts.get(v.id)} 章` : '（无正文）'}</span>
        </label>`)}
      </fieldset>
      ${busy ? html`<div class="book-export-progress" role="status">
          <progress id="bookExportProgress" max=${busy.total} .value=${busy.done}></progress>
          <span>${busy.done < busy.total ? `正在生成… ${busy.done}/${busy.total} 章` : '正在保存…'}</span>
        </div>` : nothing}
      <p id="bookExportError" class="export-novel-error" role="alert">${error}</p>
      <footer class="export-novel-actions">
        <button type="button" class="vl-btn" @click=${closeBookExportDialog}>${busy ? '停止' : '取消'}</button>
        <button type="button" class="vl-btn vl-btn--primary" id="bookExportBtn" ?disabled=${busy !== null || total === 0}
          @click=${() => void run()}>导出</button>
      </footer>
    </div>`, el);
  };
  draw();
}
