// The project manager's grid of book cards (local projects), its render scheduling, card actions
// and context menus, and the header buttons. Remote copies (pairing, marks, remote-only cards,
// uploads) come from the shell's project-remote contribution when a feature provides one.

import { html, nothing, render } from 'lit-html';
import { store } from '../../../core/store';
import type { Project } from '../../../core/model';
import { openContextMenu, type MenuItem } from '../../../core/shell/context-menu';
import {
  homeRenderedSteps, projectCardActions, projectRemote, safely, showToast,
  type ProjectCardBadge, type RemoteProjectEntry,
} from '../../../core/shell';
import { showAlert, showConfirm } from '../../../core/shell/dialogs';
import { openProject, returnToProjects } from '../../../core/shell/navigation';
import { openCoverEditor } from './cover-editor';
import { newProjectWithCover } from './new-project';
import { exportProjectFile, importProjectFromPicker } from './project-files';
import { placeCardCovers } from './cover-display';
import { localDate } from './names';
import { orderLocalProjects } from './order';
import './screen.css';
import './project-manager.css';

export { NEW_PROJECT_NAME, PROJECT_NAME_MAX, UNNAMED_PROJECT } from './names';

// ---- render scheduling: bursts collapse into at most two renders ----

let pending = false;
let again = false;

export function requestGridRender(): void {
  if (pending) {
    again = true;
    return;
  }
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    renderGridNow();
    if (again) {
      again = false;
      requestGridRender();
    }
  });
}

/** Whether remote copies are offered now. */
function remoteOn(): boolean {
  return projectRemote()?.available() ?? false;
}

function hasCloudCopy(p: Project): boolean {
  return projectRemote()?.isPaired(p.id) ?? false;
}

function reason(e: unknown): string {
  const m = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
  return m.trim() || '未知错误';
}

function badgeTemplate(b: ProjectCardBadge) {
  const cls = `book-card-badge book-card-badge--${b.kind}`;
  return b.run
    ? html`<button type="button" class=${cls} title=${b.title ?? b.text}
        @click=${(e: MouseEvent) => { e.stopPropagation(); b.run?.(); }}>${b.text}</button>`
    : html`<span class=${cls} title=${b.title ?? b.text}>${b.text}</span>`;
}

function badgesOf(id: string) {
  const list = projectRemote()?.badges(id) ?? [];
  return list.length ? html`<div class="book-card-badges">${list.map(badgeTemplate)}</div>` : nothing;
}

async function uploadProject(id: string): Promise<void> {
  try {
    await projectRemote()?.upload(id);
  } catch (e) {
    await showAlert(e instanceof Error && e.message ? e.message : '上传失败', { danger: true }).catch(() => undefined);
  }
  requestGridRender();
}

function stop(e: Event): void {
  e.stopPropagation();
}

function cardTemplate(p: Project) {
  const deleteLabel = remoteOn() && hasCloudCopy(p) ? '删除本地项目' : '删除项目';
  const placed = !!p.coverImage && p.coverTransform !== null && p.coverTransform !== undefined;
  return html`<article class="project-card" data-project-id=${p.id} tabindex="0" role="button"
      aria-label=${`打开项目「${p.name}」`}
      @click=${() => void openProject(p.id)}
      @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' && e.target === e.currentTarget) void openProject(p.id); }}
      @contextmenu=${(e: MouseEvent) => { e.preventDefault(); e.stopPropagation(); openCardMenu(e.clientX, e.clientY, p); }}>
    <div class="project-card__cover">
      ${badgesOf(p.id)}
      ${p.coverImage
        ? html`<img class="project-card__cover-img ${placed ? 'is-pending' : ''}" src=${p.coverImage} alt="" draggable="false" />`
        : html`<div class="project-card__cover-empty"><i class="fa-solid fa-book" aria-hidden="true"></i><span>无书封</span></div>`}
      <button type="button" class="project-card__cover-btn ${p.coverImage ? '' : 'is-empty'}"
        @click=${(e: MouseEvent) => { e.stopPropagation(); editCover(p.id); }}>
        <i class="fa-solid fa-crop-simple" aria-hidden="true"></i> ${p.coverImage ? '编辑书封' : '添加书封'}</button>
    </div>
    <div class="project-card__info">
      <h3 class="project-card__name" title=${p.name}>${p.name}</h3>
      <time class="project-card__date" datetime=${p.modifiedAt}>${localDate(p.modifiedAt || p.createdAt)}</time>
      <div class="project-card__actions" @click=${stop}>
        <button type="button" class="project-card__action" title="打开项目" aria-label="打开项目" @click=${() => void openProject(p.id)}>
          <i class="fa-solid fa-folder-open" aria-hidden="true"></i></button>
        ${remoteOn()
          ? html`<button type="button" class="project-card__action project-card__action--upload" title="上传到云端" aria-label="上传到云端"
              @click=${() => void uploadProject(p.id)}><i class="fa-solid fa-cloud-arrow-up" aria-hidden="true"></i></button>`
          : nothing}
        <button type="button" class="project-card__action project-card__action--export" title="导出项目文件 (.vellam)" aria-label="导出项目文件"
          @click=${() => void exportProjectFile(p.id)}><i class="fa-solid fa-file-export" aria-hidden="true"></i></button>
        <button type="button" class="project-card__action project-card__action--danger" title=${deleteLabel}
          aria-label=${deleteLabel} @click=${() => void deleteProject(p.id)}>
          <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
      </div>
    </div>
  </article>`;
}

async function openRemote(id: string): Promise<void> {
  const r = projectRemote();
  if (!r) return;
  try {
    const localId = await r.download(id);
    requestGridRender();
    await openProject(localId);
  } catch (e) {
    await showAlert(`打开云端项目失败：${reason(e)}`, { danger: true }).catch(() => undefined);
  }
}

async function downloadRemote(id: string): Promise<void> {
  const r = projectRemote();
  if (!r) return;
  try {
    await r.download(id);
    showToast('已下载到本机项目管理列表');
  } catch (e) {
    await showAlert(`下载失败：${reason(e)}`, { danger: true }).catch(() => undefined);
  }
  requestGridRender();
}

async function deleteRemote(id: string): Promise<void> {
  const r = projectRemote();
  if (!r) return;
  try {
    await r.deleteRemote(id);
  } catch (e) {
    await showAlert(`删除云端项目失败：${reason(e)}`, { danger: true }).catch(() => undefined);
  }
  requestGridRender();
}

function remoteCardTemplate(e: RemoteProjectEntry) {
  const date = e.modifiedAt ? localDate(e.modifiedAt) : '—';
  const menu = (ev: MouseEvent) => {
    ev.preventDefault();
    ev.stopPropagation();
    openContextMenu(ev.clientX, ev.clientY, [
      { label: '打开（云端）', icon: 'fa-solid fa-cloud', action: () => openRemote(e.id) },
      { label: '下载到本机', icon: 'fa-solid fa-cloud-arrow-down', action: () => downloadRemote(e.id) },
      { separator: true },
      { label: '删除云端项目', icon: 'fa-solid fa-trash-can', danger: true, action: () => deleteRemote(e.id) },
    ]);
  };
  return html`<article class="project-card project-card--cloud" data-cloud-id=${e.id} tabindex="0" role="button"
      aria-label=${`打开云端项目「${e.name}」`} @click=${() => void openRemote(e.id)} @contextmenu=${menu}
      @keydown=${(ev: KeyboardEvent) => { if (ev.key === 'Enter' && ev.target === ev.currentTarget) void openRemote(e.id); }}>
    <div class="project-card__cover">
      <div class="book-card-badges"><span class="book-card-badge book-card-badge--cloud">云同步</span></div>
      <div class="project-card__cover-empty"><i class="fa-solid fa-cloud" aria-hidden="true"></i><span>云端项目</span></div>
    </div>
    <div class="project-card__info">
      <h3 class="project-card__name" title=${e.name}>${e.name}</h3>
      <span class="project-card__date">${date} · 云端</span>
      <div class="project-card__actions" @click=${stop}>
        <button type="button" class="project-card__action" title="打开（下载到本机）" aria-label="打开（下载到本机）"
          @click=${() => void openRemote(e.id)}><i class="fa-solid fa-folder-open" aria-hidden="true"></i></button>
        <button type="button" class="project-card__action" title="下载到本机" aria-label="下载到本机"
          @click=${() => void downloadRemote(e.id)}><i class="fa-solid fa-cloud-arrow-down" aria-hidden="true"></i></button>
        <button type="button" class="project-card__action project-card__action--danger" title="从云端删除" aria-label="从云端删除"
          @click=${() => void deleteRemote(e.id)}><i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
      </div>
    </div>
  </article>`;
}

function renderGridNow(): void {
  const grid = document.getElementById('projectGrid');
  const empty = document.getElementById('projectEmptyHint');
  const hint = document.getElementById('projectGridHint');
  if (!grid) return;
  try {
    const entries = orderLocalProjects(store.projects, hasCloudCopy);
    const remoteEntries = remoteOn() ? projectRemote()?.remoteOnly() ?? [] : [];
    if (empty) empty.hidden = entries.length + remoteEntries.length > 0;
    render(html`${entries.map(cardTemplate)}${remoteEntries.map(remoteCardTemplate)}`, grid);
    if (hint) hint.hidden = true;
    placeCardCovers(grid, (id) => store.projects.find((p) => p.id === id));
    for (const step of homeRenderedSteps()) safely('绘制项目管理', step);
  } catch (e) {
    console.error('[projects] 项目列表渲染失败', e);
    showGridFailure(`⚠️ 项目列表渲染失败：${e instanceof Error ? e.message : String(e)}`);
  }
}

/** Empties the grid and shows a failure line (with an optional technical hint) in its hint area. */
export function showGridFailure(message: string, detail?: string): void {
  const grid = document.getElementById('projectGrid');
  if (grid) {
    render(nothing, grid);
    grid.replaceChildren();
  }
  const empty = document.getElementById('projectEmptyHint');
  if (empty) empty.hidden = true;
  const hint = document.getElementById('projectGridHint');
  if (hint) {
    render(html`<p class="pm-hint__message">${message}</p>${detail ? html`<p class="pm-hint__detail">${detail}</p>` : nothing}`, hint);
    hint.hidden = false;
  }
}

// ---- actions ----

/** Opens the cover editor for a local project; the grid is drawn again after a confirm. */
export function editCover(projectId: string): void {
  const p = store.projects.find((x) => x.id === projectId);
  if (!p) return;
  openCoverEditor({
    projectId: p.id,
    image: p.coverImage || null,
    placement: p.coverTransform ?? null,
    name: p.name,
    modifiedAt: p.modifiedAt,
    showCloudActions: remoteOn(),
    isNew: false,
    onConfirm: () => requestGridRender(),
  });
}

function openCardMenu(x: number, y: number, p: Project): void {
  const items: MenuItem[] = [
    { label: '编辑书封', icon: 'fa-solid fa-crop-simple', action: () => editCover(p.id) },
    ...projectCardActions().map((a): MenuItem => ({ label: a.label, icon: a.icon, action: () => a.run(p.id) })),
    { label: '导出项目', icon: 'fa-solid fa-file-export', action: () => exportProjectFile(p.id) },
    { separator: true },
    { label: '删除本地项目', icon: 'fa-solid fa-trash-can', danger: true, action: () => deleteProject(p.id) },
  ];
  openContextMenu(x, y, items);
}

export async function deleteProject(projectId: string): Promise<void> {
  const project = store.projects.find((p) => p.id === projectId);
  if (!project) return;
  const wasOpen = store.currentProjectId === projectId;
  const r = projectRemote();
  if (r && remoteOn() && hasCloudCopy(project)) {
    const keep = await showConfirm('确定删除本地副本？云端将保留并显示为「云同步」项目。', {
      title: '删除本地项目', confirmText: '删除', danger: true,
    }).catch(() => false);
    if (!keep) return;
    try {
      await r.deleteLocal(projectId);
    } catch (e) {
      await showAlert(e instanceof Error && e.message ? e.message : '删除失败', { danger: true }).catch(() => undefined);
      requestGridRender();
      return;
    }
  } else {
    const ok = await showConfirm('确定删除该项目？不可恢复。', { title: '删除项目', confirmText: '删除', danger: true }).catch(() => false);
    if (!ok) return;
    r?.forget(projectId);
    store.removeProject(projectId);
  }
  if (wasOpen) await returnToProjects();
  else requestGridRender();
}

/** New project: created, named and given a cover in the cover editor; cancelling leaves none behind. */
export function newProject(): void {
  newProjectWithCover();
}

async function refreshGrid(): Promise<void> {
  const r = projectRemote();
  if (r && remoteOn()) {
    try {
      await r.refresh();
    } catch (e) {
      await showAlert(e instanceof Error && e.message ? e.message : '刷新失败').catch(() => undefined);
    }
  }
  requestGridRender();
  const list = document.getElementById('projectGridArea');
  if (!list) return;
  list.classList.remove('pm-refresh-flash');
  void list.offsetWidth;
  list.classList.add('pm-refresh-flash');
  list.addEventListener('animationend', () => list.classList.remove('pm-refresh-flash'), { once: true });
}

const NOT_BLANK = '.project-card, button, input, textarea, select, a, .pm-user-menu, .user-auth-modal, .cloud-sync-bar, .project-manager-header';

function onBlankContextMenu(e: MouseEvent): void {
  if ((e.target as Element | null)?.closest(NOT_BLANK)) return;
  e.preventDefault();
  openContextMenu(e.clientX, e.clientY, [
    { label: '新建项目', icon: 'fa-solid fa-plus', action: () => newProject() },
    { label: '刷新', icon: 'fa-solid fa-rotate', action: () => refreshGrid() },
  ]);
}

/** Wires the project manager's header buttons and blank-area menu (once, at install). */
export function wireProjectManager(): void {
  document.getElementById('pmNewProjectBtn')?.addEventListener('click', () => newProject());
  const importBtn = document.getElementById('pmImportProjectBtn');
  if (importBtn) {
    importBtn.hidden = false;
    importBtn.addEventListener('click', () => void importProjectFromPicker());
  }
  document.getElementById('projectManager')?.addEventListener('contextmenu', onBlankContextMenu);
}
