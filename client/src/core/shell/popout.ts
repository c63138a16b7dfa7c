// Detached windows, shell side. In the main window: the module headers' detach buttons
// (`data-module-popout`) open their module in a window of its own. In a detached module window:
// the root and workspace are marked so the sidebar and every other screen stay out, and a project
// deleted elsewhere stops the window from editing. In a tool window: only the tool's root is
// shown; a feature contributes what the tool draws, else the window says the tool is not here yet.

import { html, render, type TemplateResult } from 'lit-html';
import { isModulePopoutTab } from '../../platform/commands';
import { scheduleLayoutPass, setPopoutModeReapplier } from '../../platform/layout';
import { restorePin, togglePin } from '../../platform/pin';
import { TOOL_SPECS, installToolCloseCapture, openModulePopout, type ToolKind } from '../../platform/tool-windows';
import { store } from '../store';
import { toolWindowView } from './contributions';
import { showAlert } from './dialogs';
import { moduleSpec } from './modules';
import type { WindowRole } from './page-params';

export const MSG_POPOUT_PROJECT_DELETED = '该项目已在主窗口中删除，此窗口已停止编辑。请关闭此窗口。';

const TOP_LEVEL_VIEWS = ['projectManager', 'standaloneUserCenter', 'standaloneTaskCenter', 'pmBroadcastWindow'];
const TOOL_ROOT_IDS: Record<ToolKind, string> = { correct: 'novelCorrectTool', 'char-draft': 'charDraftTool' };
const TOOL_HANDLE_IDS: Record<ToolKind, string> = { correct: 'novelCorrectToolDragHandle', 'char-draft': 'charDraftToolDragHandle' };
const TOOL_SLOT_IDS: Record<ToolKind, string> = { correct: 'novelCorrectChromeSlot', 'char-draft': 'charDraftChromeSlot' };
const TOOL_NAMES: Record<ToolKind, string> = { correct: '纠错工具', 'char-draft': '待编辑角色' };
const OVERLAYS = [
  '.novel-extract-backdrop', '.export-novel-backdrop', '.novel-retreat-backdrop', '.naming-float-window', '#globalEmojiPopup',
  '.avatar-editor-modal', '.cover-editor-modal', '.user-auth-modal', '#novelBodyPopover', '#smartImportOverlay',
].join(',');
/** The shell's own dialog and toast stay usable in every window. */
const SHELL_KEEP = new Set(['vellamAppDialog', 'vellamAppToast']);
const DRAG_ATTR = 'data-vellam-drag-region';

const byId = (id: string) => document.getElementById(id);

function hide(el: Element | null): void {
  if (el instanceof HTMLElement) el.hidden = true;
}

function windowTitle(tab: string): string {
  return `栖文 · ${moduleSpec(tab)?.label ?? tab}`;
}

/** Runs now, after one animation frame and after 120 ms (late markup of features is caught too). */
function settleThrice(run: () => void): void {
  run();
  requestAnimationFrame(() => run());
  setTimeout(run, 120);
}

// ---- main window: the detach buttons ----

/** Opens the detached window of a module tab for the open project; tells the writer what failed. */
export async function detachModule(tab: string): Promise<void> {
  if (!store.currentProjectId) {
    await showAlert('请先打开一个项目，再窗口化该功能区。');
    return;
  }
  const r = await openModulePopout(tab, { projectId: store.currentProjectId, title: windowTitle(tab) });
  if (!r.ok) await showAlert(r.message);
}

/** The detach button a detachable module puts into its header (not drawn in popout windows). */
export function modulePopoutButton(tab: string, extraClass = ''): TemplateResult {
  const label = moduleSpec(tab)?.label ?? tab;
  return html`<button type="button" class="add-btn module-popout-btn vl-btn vl-btn--ghost ${extraClass}" data-module-popout=${tab}
    title=${`在新窗口打开「${label}」（无侧栏）`}><i class="fa-solid fa-up-right-from-square" aria-hidden="true"></i><span>窗口化</span></button>`;
}

let buttonsWired = false;

/** Any element with `data-module-popout` detaches its tab: a primary-button press, Enter or Space. */
export function installModulePopoutButtons(): void {
  if (buttonsWired) return;
  buttonsWired = true;
  const target = (e: Event): string | null => {
    const el = e.target instanceof Element ? e.target.closest<HTMLElement>('[data-module-popout]') : null;
    const tab = el?.dataset.modulePopout;
    return tab && isModulePopoutTab(tab) ? tab : null;
  };
  document.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const tab = target(e);
    if (!tab) return;
    e.preventDefault();
    void detachModule(tab);
  });
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    const tab = target(e);
    if (!tab) return;
    e.preventDefault();
    void detachModule(tab);
  });
}

// ---- a detached module window ----

function isShownOverlay(el: HTMLElement, shown: string[]): boolean {
  return !el.hidden && shown.includes(getComputedStyle(el).display);
}

function hideForeignAroundModule(): void {
  for (const id of TOP_LEVEL_VIEWS) hide(byId(id));
  for (const id of Object.values(TOOL_ROOT_IDS)) hide(byId(id));
  for (const el of document.querySelectorAll<HTMLElement>(OVERLAYS)) if (!isShownOverlay(el, ['flex', 'block'])) el.hidden = true;
  for (const el of document.querySelectorAll<HTMLElement>('.modal')) if (!isShownOverlay(el, ['flex'])) el.hidden = true;
  const app = byId('appContainer');
  if (app) app.hidden = false;
}

export function applyModulePopoutFrame(role: WindowRole): void {
  if (role.kind !== 'module') return;
  const root = document.documentElement;
  root.classList.add('module-popout-active');
  root.dataset.modulePopoutTab = role.tab;
  document.getElementById('appContainer')?.classList.add('module-popout-mode');
  document.title = windowTitle(role.tab);
}

/** After boot in a detached module window: keep the frame, and stop editing when the project goes. */
export function startModulePopoutMode(role: WindowRole): void {
  if (role.kind !== 'module') return;
  setPopoutModeReapplier(hideForeignAroundModule);
  settleThrice(() => {
    hideForeignAroundModule();
    scheduleLayoutPass();
    void restorePin();
  });
  store.onExternalChange(() => {
    const id = store.currentProjectId;
    if (id && !store.projects.some((p) => p.id === id)) stopEditingDeletedProject();
  });
}

function stopEditingDeletedProject(): void {
  store.setCurrentProject(null);
  const main = byId('mainContent');
  if (!main) return;
  const view = document.createElement('div');
  view.className = 'module-view';
  view.dataset.module = 'popout';
  main.replaceChildren(view);
  render(html`<header class="module-header" data-vellam-drag-region>
      <h1 class="module-header__title">${document.title}</h1>
      <span class="module-header__spacer"></span>
      <div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>
    </header>
    <div class="module-empty" role="alert">
      <i class="fa-solid fa-trash-can module-empty__icon" aria-hidden="true"></i>
      <p class="module-empty__note">${MSG_POPOUT_PROJECT_DELETED}</p>
    </div>`, view);
  scheduleLayoutPass();
}

// ---- a tool window ----

/** The tool's root: the contributed view's, else a plain frame saying the tool is not here yet. */
function toolRoot(kind: ToolKind): HTMLElement {
  const id = TOOL_ROOT_IDS[kind];
  let root = byId(id);
  if (!root) {
    root = document.createElement('section');
    root.id = id;
    root.className = 'tool-window-root';
    (byId('desktopShellContent') ?? document.body).append(root);
  }
  return root;
}

function renderToolFrame(kind: ToolKind, root: HTMLElement, message: string | null): void {
  render(html`<header class="tool-window-root__head">
      <div id=${TOOL_HANDLE_IDS[kind]} class="tool-window-root__handle">
        <h1 class="tool-window-root__title">${TOOL_SPECS[kind].title.replace('栖文 · ', '')}</h1>
      </div>
      <div id=${TOOL_SLOT_IDS[kind]} class="desktop-window-chrome-slot"></div>
    </header>
    <div class="module-empty">
      <i class="fa-solid fa-toolbox module-empty__icon" aria-hidden="true"></i>
      <p class="module-empty__note">${message ?? `「${TOOL_NAMES[kind]}」尚未开放，敬请期待。`}</p>
    </div>`, root);
}

function hideForeignAroundTool(kind: ToolKind): void {
  const root = toolRoot(kind);
  for (const id of [...TOP_LEVEL_VIEWS, 'appContainer']) hide(byId(id));
  for (const el of document.querySelectorAll('.modal')) hide(el);
  for (const el of document.querySelectorAll(OVERLAYS)) hide(el);
  for (const child of byId('desktopShellContent')?.children ?? []) {
    if (child !== root && !SHELL_KEEP.has(child.id)) hide(child);
  }
  root.hidden = false;
  if (kind === 'char-draft') root.classList.add('char-draft-tool--open');
}

/** Moves the drag flag from the tool's header and title onto its drag handle. */
function moveDragRegion(kind: ToolKind, root: HTMLElement): void {
  const handle = byId(TOOL_HANDLE_IDS[kind]) ?? root.querySelector<HTMLElement>('h1,h2,.tool-title');
  if (!handle) return;
  for (const el of root.querySelectorAll(`header[${DRAG_ATTR}], h1[${DRAG_ATTR}], h2[${DRAG_ATTR}]`)) {
    if (el !== handle) el.removeAttribute(DRAG_ATTR);
  }
  handle.setAttribute(DRAG_ATTR, '');
}

function wirePinButtons(root: HTMLElement): void {
  for (const btn of root.querySelectorAll<HTMLElement>('.float-tool-pin-btn')) {
    if (btn.dataset.pinWired) continue;
    btn.dataset.pinWired = '1';
    btn.addEventListener('click', () => void togglePin());
  }
}

/** Shows the tool window of `kind` for a project (null: none to show, `message` says so). */
export function showToolWindow(kind: ToolKind, projectId: string | null, message: string): void {
  const spec = TOOL_SPECS[kind];
  const docRoot = document.documentElement;
  docRoot.classList.add(spec.rootClass);
  docRoot.dataset[spec.rootFlag] = '1';
  document.title = spec.title;
  const root = toolRoot(kind);
  const draw = (): void => {
    const view = toolWindowView(kind);
    if (view && projectId) view.render(root, projectId);
    else renderToolFrame(kind, root, projectId ? null : message);
  };
  draw();
  installToolCloseCapture(kind);
  setPopoutModeReapplier(() => hideForeignAroundTool(kind));
  settleThrice(() => {
    hideForeignAroundTool(kind);
    moveDragRegion(kind, root);
    wirePinButtons(root);
    scheduleLayoutPass();
    void restorePin();
  });
  store.onExternalChange((ids) => {
    if (!projectId || !ids.includes(projectId)) return;
    if (!store.projects.some((p) => p.id === projectId)) {
      projectId = null;
      store.setCurrentProject(null);
      message = MSG_POPOUT_PROJECT_DELETED;
    }
    draw();
    moveDragRegion(kind, root);
    wirePinButtons(root);
  });
}
