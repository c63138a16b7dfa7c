// The workspace sidebar: the registered modules in their places (the scrolling list, one place set
// apart, the foot; hidden while their feature switch is off), 返回项目, and the collapse toggle.

import { html, render } from 'lit-html';
import { store } from '../store';
import { setNavCollapsedChrome } from '../../platform/chrome';
import { readSidebarCollapsed, writeSidebarCollapsed } from './app-settings';
import { modulesAt, type ModuleSpec } from './modules';
import { moduleVisible } from './contributions';
import { getCurrentModule } from './screens';

type Navigate = (target: string) => unknown;
let navigate: Navigate = () => undefined;

/** The sidebar sends clicks to the navigation (set once at start, avoiding an import cycle). */
export function setSidebarNavigator(fn: Navigate): void {
  navigate = fn;
}

function item(info: ModuleSpec) {
  const name = info.name;
  const active = getCurrentModule() === name;
  return html`<button type="button" class="sidebar-item ${active ? 'is-active' : ''}" data-module=${name}
    title=${info.label} aria-current=${active ? 'page' : 'false'} ?hidden=${!moduleVisible(name)}
    @click=${() => navigate(name)}>
    <i class="${info.icon} sidebar-item__icon" aria-hidden="true"></i><span class="sidebar-item__label">${info.label}</span>
  </button>`;
}

export function renderSidebar(): void {
  const nav = document.getElementById('sidebarNav');
  if (nav) render(html`${modulesAt('list').map(item)}`, nav);
  const apart = document.getElementById('sidebarAssistant');
  if (apart) render(html`${modulesAt('apart').map(item)}`, apart);
  const foot = document.getElementById('sidebarFoot');
  if (foot) {
    render(
      html`${modulesAt('foot').map(item)}
        <button type="button" class="sidebar-item sidebar-item--back" data-module="backToProjects" title="返回项目"
          @click=${() => navigate('backToProjects')}>
          <i class="fa-solid fa-arrow-left sidebar-item__icon" aria-hidden="true"></i><span class="sidebar-item__label">返回项目</span>
        </button>`,
      foot,
    );
  }
  const name = document.getElementById('sidebarProjectName');
  if (name) {
    const project = store.currentProject();
    name.textContent = project?.name ?? '';
    name.title = project?.name ?? '';
  }
}

export function markSidebarActive(name: string): void {
  for (const el of document.querySelectorAll<HTMLElement>('#appContainer .sidebar-item[data-module]')) {
    const on = el.dataset.module === name;
    el.classList.toggle('is-active', on);
    el.setAttribute('aria-current', on ? 'page' : 'false');
  }
}

// ---- collapse ----

const COLLAPSE_ANIMATION_MS = 450;

function applyCollapsed(collapsed: boolean): void {
  const app = document.getElementById('appContainer');
  const btn = document.getElementById('sidebarCollapseBtn');
  app?.classList.toggle('nav-collapsed', collapsed);
  if (btn) {
    const title = collapsed ? '展开导航' : '收起导航（仅图标）';
    btn.title = title;
    btn.setAttribute('aria-label', title);
    btn.setAttribute('aria-expanded', String(!collapsed));
    const icon = btn.querySelector('i');
    if (icon) icon.className = collapsed ? 'fa-solid fa-angles-right' : 'fa-solid fa-angles-left';
  }
  setNavCollapsedChrome(collapsed);
}

export function toggleSidebarCollapsed(): void {
  const app = document.getElementById('appContainer');
  if (!app) return;
  const collapsed = !app.classList.contains('nav-collapsed');
  app.classList.add('nav-collapse-animating');
  applyCollapsed(collapsed);
  writeSidebarCollapsed(collapsed);
  const sidebar = document.getElementById('sidebar');
  let timer: ReturnType<typeof setTimeout> | undefined;
  const done = (e?: TransitionEvent) => {
    if (e && (e.target !== sidebar || e.propertyName !== 'width')) return;
    clearTimeout(timer);
    sidebar?.removeEventListener('transitionend', done);
    app.classList.remove('nav-collapse-animating');
  };
  sidebar?.addEventListener('transitionend', done);
  timer = setTimeout(() => done(), COLLAPSE_ANIMATION_MS);
}

/** Applies the stored collapse state and wires the toggle (acts on primary pointer-down). */
export function installSidebarCollapse(): void {
  applyCollapsed(readSidebarCollapsed());
  const btn = document.getElementById('sidebarCollapseBtn');
  btn?.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    toggleSidebarCollapsed();
  });
  btn?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      toggleSidebarCollapsed();
    }
  });
}
