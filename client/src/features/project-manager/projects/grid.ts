// The project manager's grid of book cards (local projects), its render scheduling, card actions
// and context menus, and the header buttons. Cloud cards plug in later.

import { html, nothing, render } from 'lit-html';
import { store } from '../../../core/store';
import type { Project } from '../../../core/model';
import { openContextMenu, type MenuItem } from '../../../core/shell/context-menu';
import { projectCardActions } from '../../../core/shell';
import { showConfirm } from '../../../core/shell/dialogs';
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

// Pairing with cloud copies arrives with cloud sync; until then no local project has one.
function hasCloudCopy(_p: Project): boolean {
  return false;
}

function stop(e: Event): void {
  e.stopPropagation();
}

function cardTemplate(p: Project) {
  const deleteLabel = hasCloudCopy(p) ? '删除本地项目' : '删除项目';
  const placed = !!p.coverImage && p.coverTransform !== null && p.coverTransform !== undefined;
  return html`<article class="project-card" data-project-id=${p.id} tabindex="0" role="button"
      aria-label=${`打开项目「${p.name}」`}
      @click=${() => void openProject(p.id)}
      @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' && e.target === e.currentTarget) void openProject(p.id); }}
      @contextmenu=${(e: MouseEvent) => { e.preventDefault(); e.stopPropagation(); openCardMenu(e.clientX, e.clientY, p); }}>
    <div class="project-card__cover">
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
        <button type="button" class="project-card__action project-card__action--export" title="导出项目文件 (.vellam)" aria-label="导出项目文件"
          @click=${() => void exportProjectFile(p.id)}><i class="fa-solid fa-file-export" aria-hidden="true"></i></button>
        <button type="button" class="project-card__action project-card__action--danger" title=${deleteLabel}
          aria-label=${deleteLabel} @click=${() => void deleteProject(p.id)}>
          <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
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
    if (empty) empty.hidden = entries.length > 0;
    render(html`${entries.map(cardTemplate)}`, grid);
    if (hint) hint.hidden = true;
    placeCardCovers(grid, (id) => store.projects.find((p) => p.id === id));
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
    showCloudActions: false,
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
  const ok = await showConfirm('确定删除该项目？不可恢复。', { title: '删除项目', confirmText: '删除', danger: true }).catch(() => false);
  if (!ok) return;
  const wasOpen = store.currentProjectId === projectId;
  store.removeProject(projectId);
  if (wasOpen) await returnToProjects();
  else requestGridRender();
}

/** New project: created, named and given a cover in the cover editor; cancelling leaves none behind. */
export function newProject(): void {
  newProjectWithCover();
}

async function refreshGrid(): Promise<void> {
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
