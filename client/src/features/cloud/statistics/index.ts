// Writing statistics (任务中心): counts what the writer types into the manuscript body per writing
// day, keeps it in step with the account, and shows the statistics page as the workspace tab
// `taskCenter` and as a full-window overlay opened from the project manager.

import './statistics.css';
import { html, render } from 'lit-html';
import { getCurrentModule, isWorkspaceShown, onFlushEdits, onHomeRendered, registerModule } from '../../../core/shell';
import { runLayoutPass } from '../../../platform';
import { onBodyInput } from '../../manuscript/body';
import { countQueued, queueTyped, WriteTracker } from './counting';
import { clearTaskCenterView, escapeTaskCenter, redrawTaskCenter, renderTaskCenter } from './page';

export { syncDailyWriteToServer, fetchTaskCenterState } from './counting';

const BODY_ID = 'novelBodyTextarea';
const trackers = new WeakMap<HTMLTextAreaElement, WriteTracker>();
let lengthBefore: { el: HTMLTextAreaElement; length: number } | null = null;

/** Attaches the write tracker to a text area; attaching twice has no effect. */
export function attachWriteTracker(el: HTMLTextAreaElement): WriteTracker {
  let t = trackers.get(el);
  if (!t) {
    t = new WriteTracker();
    trackers.set(el, t);
  }
  return t;
}

function trackBody(): void {
  // The length just before a native input; the editor's input notification then gives the change.
  document.addEventListener('beforeinput', (e) => {
    const el = e.target;
    if (el instanceof HTMLTextAreaElement && el.id === BODY_ID) lengthBefore = { el, length: el.value.length };
  }, true);
  onBodyInput((input) => {
    const el = document.getElementById(BODY_ID);
    if (!(el instanceof HTMLTextAreaElement)) return;
    const tracker = attachWriteTracker(el);
    const before = lengthBefore?.el === el ? lengthBefore.length : null;
    lengthBefore = null;
    // Without a native input (a menu paste, a program edit) the change is what the editor announced.
    const delta = input.program ? (before === null ? 1 : el.value.length - before)
      : before === null ? input.typed + input.pasted : el.value.length - before;
    const typed = tracker.input(delta, { program: input.program, pasted: input.pasted });
    if (typed !== 0 || input.pasted > 0) queueTyped(typed);
  });
  onFlushEdits(countQueued);
  window.addEventListener('pagehide', countQueued);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') countQueued();
  });
}

// ---- the overlay ----

const OVERLAY_ID = 'standaloneTaskCenter';

function overlay(): HTMLElement {
  let el = document.getElementById(OVERLAY_ID);
  if (el) return el;
  el = document.createElement('section');
  el.id = OVERLAY_ID;
  el.className = 'standalone-task-center';
  el.hidden = true;
  document.body.append(el);
  render(html`<header class="standalone-task-center__head">
      <button type="button" class="vl-btn" id="standaloneTaskCenterBack" @click=${() => closeTaskCenter()}>
        <i class="fa-solid fa-arrow-left" aria-hidden="true"></i> 返回项目管理</button>
      <h2>任务中心</h2>
    </header>
    <div id="standaloneTaskCenterHost" class="standalone-task-center__host"></div>`, el);
  return el;
}

function overlayOpen(): boolean {
  return !document.getElementById(OVERLAY_ID)?.hidden;
}

export function openTaskCenter(): void {
  document.getElementById('pmUserPopover')?.remove();
  const el = overlay();
  el.hidden = false;
  document.body.classList.add('standalone-task-center-open');
  runLayoutPass();
  const host = document.getElementById('standaloneTaskCenterHost');
  if (host) void renderTaskCenter(host);
}

export function closeTaskCenter(): void {
  const el = document.getElementById(OVERLAY_ID);
  if (!el || el.hidden) return;
  el.hidden = true;
  document.body.classList.remove('standalone-task-center-open');
  runLayoutPass();
  const host = document.getElementById('standaloneTaskCenterHost');
  if (host) {
    clearTaskCenterView(host);
    render(html``, host);
  }
}

function headerButton(): void {
  if (document.getElementById('pmTaskCenterBtn')) return;
  const anchor = document.getElementById('pmNewProjectBtn');
  if (!anchor) return;
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.id = 'pmTaskCenterBtn';
  btn.className = 'vl-btn';
  render(html`<i class="fa-solid fa-list-check" aria-hidden="true"></i> 任务中心`, btn);
  btn.addEventListener('click', openTaskCenter);
  anchor.insertAdjacentElement('beforebegin', btn);
}

function rerenderOpen(): void {
  const host = document.getElementById('standaloneTaskCenterHost');
  if (overlayOpen() && host) void renderTaskCenter(host);
  else if (isWorkspaceShown() && getCurrentModule() === 'taskCenter') {
    const main = document.querySelector<HTMLElement>('#mainContent .task-center-view');
    if (main) void renderTaskCenter(main);
  }
}

export function installStatistics(): void {
  registerModule({
    name: 'taskCenter', label: '任务中心', icon: 'fa-solid fa-list-check', place: 'list', order: 70, scroll: true,
    renderer: {
      render(view) {
        view.classList.add('task-center-view');
        void renderTaskCenter(view);
      },
      leave() {
        const main = document.querySelector<HTMLElement>('#mainContent .task-center-view');
        if (main) clearTaskCenterView(main);
      },
      onExternalChange() {
        redrawTaskCenter();
      },
    },
  });
  trackBody();
  onHomeRendered(headerButton);
  window.addEventListener('vellam:user-session', rerenderOpen);
  window.addEventListener('vellam:usage-changed', rerenderOpen);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    if (escapeTaskCenter()) return;
    if (overlayOpen()) closeTaskCenter();
  });
}
