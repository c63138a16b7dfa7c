/**
 * 项目备份 (`projectBackupBackdrop`), from a project card's menu: the project's automatic backups,
 * newest first, with time and size; 立即备份 writes one now; 恢复为副本 adds a backup as a new
 * project beside the original (which stays as it is); in a browser, 下载 saves the backup as a
 * project file.
 */
import { html, nothing, render } from 'lit-html';
import { projectFileName } from '../../../core/file-names';
import { decodeProjectBytes, PROJECT_FILE_MEDIA_TYPE } from '../../../core/model/project-file';
import { importProjectAsNew } from '../../../core/model/project-import';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { homeScreen, isDialogOpen, projectRemote, showConfirm, showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { downloadFile } from '../../manuscript/body';
import type { BackupService } from './service';
import { backupFailure, type BackupEntry, type BackupTarget } from './targets';
import './backups.css';

let backdrop: HTMLElement | null = null;
let undismiss: (() => void) | null = null;
let redraw: ((projectId: string, entries: BackupEntry[]) => void) | null = null;

export function formatBackupTime(iso: string): string {
  const d = new Date(iso);
  if (!Number.isFinite(d.getTime())) return iso;
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

/** "长夜-备份-20261215-1620.vellam" */
export function backupDownloadName(projectName: string, savedAt: string): string {
  const base = projectFileName(projectName).replace(/\.vellam$/, '');
  const stamp = formatBackupTime(savedAt).replace(/[-:]/g, '').replace(' ', '-').slice(0, 13);
  return `${base}-备份-${stamp}.vellam`;
}

/** A backup added as a new project; resolves to its name. Rejects with a Chinese reason. */
export async function restoreBackupAsCopy(target: BackupTarget, entry: BackupEntry): Promise<string> {
  const bytes = await target.read(entry);
  const decoded = await decodeProjectBytes('backup.vellam', bytes);
  if (!decoded.ok) throw new Error(decoded.message);
  const imported = importProjectAsNew(decoded.project, store.projects);
  if (!imported.ok) throw new Error(imported.message);
  store.addProject(imported.project);
  projectRemote()?.added(imported.project.id);
  return imported.project.name;
}

export function closeBackupDialog(): void {
  if (!backdrop) return;
  undismiss?.();
  undismiss = null;
  redraw = null;
  render(nothing, backdrop);
  backdrop.remove();
  backdrop = null;
}

/** A backup was written: an open list of that project shows it. */
export function backupWritten(projectId: string, entries: BackupEntry[]): void {
  redraw?.(projectId, entries);
}

export async function openBackupDialog(projectId: string, target: BackupTarget, service: BackupService): Promise<void> {
  closeBackupDialog();
  const project = store.projects.find((p) => p.id === projectId);
  if (!project) return;
  const name = project.name || '未命名作品';
  let entries: BackupEntry[] = [];
  let error = '';
  let busy = false;

  const el = mountOverlay('div', { id: 'projectBackupBackdrop', className: 'export-novel-backdrop' });
  el.addEventListener('mousedown', (e) => { if (e.target === el) closeBackupDialog(); });
  backdrop = el;
  undismiss = dismissOn({
    escape: (e) => {
      if (isDialogOpen()) return false;
      e.stopPropagation();
      closeBackupDialog();
    },
  });
  redraw = (id, list) => {
    if (id !== projectId) return;
    entries = list;
    draw();
  };

  const load = async () => {
    try {
      entries = await target.list(projectId);
    } catch (e) {
      error = `读取备份列表失败：${e instanceof Error ? e.message : String(e)}`;
    }
    if (backdrop === el) draw();
  };

  const backupNow = async () => {
    busy = true;
    error = '';
    draw();
    try {
      entries = await service.backupNow(projectId);
      showToast('备份已写入');
    } catch (e) {
      error = backupFailure(e);
    }
    busy = false;
    if (backdrop === el) draw();
  };

  const restore = async (entry: BackupEntry) => {
    const ok = await showConfirm(`将 ${formatBackupTime(entry.savedAt)} 的备份恢复为一个新项目？原项目保持不变。`, {
      title: '恢复为副本', confirmText: '恢复',
    }).catch(() => false);
    if (!ok) return;
    try {
      const restored = await restoreBackupAsCopy(target, entry);
      closeBackupDialog();
      homeScreen()?.render();
      showToast(`已从备份恢复为新项目「${restored}」`);
    } catch (e) {
      error = `恢复失败：${e instanceof Error ? e.message : String(e)}`;
      if (backdrop === el) draw();
    }
  };

  const download = async (entry: BackupEntry) => {
    try {
      downloadFile(backupDownloadName(name, entry.savedAt), await target.read(entry), PROJECT_FILE_MEDIA_TYPE);
    } catch (e) {
      error = `下载失败：${e instanceof Error ? e.message : String(e)}`;
      draw();
    }
  };

  const row = (entry: BackupEntry) => html`<li class="backup-row" data-backup-id=${entry.id}>
    <span class="backup-row__time">${formatBackupTime(entry.savedAt)}</span>
    <span class="backup-row__size">${formatSize(entry.size)}</span>
    <span class="backup-row__actions">
      <button type="button" class="vl-btn" data-action="restore" @click=${() => void restore(entry)}>恢复为副本</button>
      ${target.kind === 'browser'
        ? html`<button type="button" class="vl-btn" data-action="download" @click=${() => void download(entry)}>
            <i class="fa-solid fa-download" aria-hidden="true"></i> 下载</button>`
        : nothing}
    </span>
  </li>`;

  const draw = () => {
    render(html`<div class="export-novel-panel backup-panel" role="dialog" aria-modal="true" aria-labelledby="backupTitle">
      <header class="export-novel-head">
        <h2 id="backupTitle">项目备份</h2>
        <button type="button" class="export-novel-close" title="关闭" aria-label="关闭" @click=${closeBackupDialog}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <p class="export-novel-meta"><span>项目：${name}</span><span>共 ${entries.length} 份</span></p>
      <p class="backup-note">项目有改动时自动备份：${target.kind === 'host' ? '关闭程序、' : ''}离开项目时和写作期间每 10 分钟一次。每个项目保留最近 10 份，另为最近一周的每一天各保留一份。</p>
      <div class="backup-tools">
        <span class="backup-tools__where">${target.kind === 'host' ? '备份保存在用户数据文件夹中' : '备份保存在本浏览器的存储中'}</span>
        <button type="button" class="vl-btn vl-btn--primary" id="backupNowBtn" ?disabled=${busy} @click=${() => void backupNow()}>
          <i class="fa-solid fa-floppy-disk" aria-hidden="true"></i> ${busy ? '正在备份…' : '立即备份'}</button>
      </div>
      ${entries.length
        ? html`<ul class="backup-list" id="backupList">${entries.map(row)}</ul>`
        : html`<p class="backup-empty">这个项目还没有备份</p>`}
      <p class="export-novel-error" id="backupError" role="alert">${error}</p>
    </div>`, el);
  };
  draw();
  await load();
}
