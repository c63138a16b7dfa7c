// Draws the current module into the main panel (`mainContent`). Each draw gets a fresh view
// element, so a module never inherits another module's markup. A module whose feature has not
// arrived says so plainly.

import { html, nothing, render } from 'lit-html';
import { scheduleLayoutPass } from '../../platform/layout';
import { moduleSpec } from './modules';
import { pageParams } from './page-params';

export interface RenderOptions { resetPane?: boolean }

/** Header of a module view; in a detached module window it carries the window-control slot. */
export function moduleHeader(title: string) {
  const inPopout = pageParams().role.kind === 'module';
  return html`<header class="module-header" data-vellam-drag-region>
    <h1 class="module-header__title">${title}</h1>
    <span class="module-header__spacer"></span>
    ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
  </header>`;
}

/** What a module without its feature shows. */
export function notOpenYetNote(label: string): string {
  return `「${label}」尚未开放，敬请期待。`;
}

export function renderEmptyState(host: HTMLElement, title: string, icon: string, note: string): void {
  render(
    html`${moduleHeader(title)}
      <div class="module-empty">
        <i class="${icon} module-empty__icon" aria-hidden="true"></i>
        <p class="module-empty__title">${title}</p>
        <p class="module-empty__note">${note}</p>
      </div>`,
    host,
  );
}

function freshView(name: string): HTMLElement | null {
  const main = document.getElementById('mainContent');
  if (!main) return null;
  const scroll = moduleSpec(name)?.scroll === true;
  main.classList.toggle('main-content--scroll', scroll);
  main.classList.toggle('main-content--clip', !scroll);
  const view = document.createElement('div');
  view.className = 'module-view';
  view.dataset.module = name;
  main.replaceChildren(view);
  return view;
}

/** Draws a module; `resetPane` tells a module with panes to start on its first one (a switch). */
export function renderModuleView(name: string, opts: RenderOptions = {}): void {
  const view = freshView(name);
  const info = moduleSpec(name);
  if (!view || !info) return;
  try {
    if (info.renderer) info.renderer.render(view, opts);
    else renderEmptyState(view, info.label, info.icon, notOpenYetNote(info.label));
  } catch (e) {
    console.error(`[shell] ${info.label} 渲染失败`, e);
    renderEmptyState(view, info.label, 'fa-solid fa-triangle-exclamation', `加载失败：${e instanceof Error ? e.message : String(e)}`);
  }
  scheduleLayoutPass();
}

/** The message a detached module window shows when it has no project. */
export function renderPopoutWithoutProject(message: string): void {
  const view = freshView('popout');
  if (view) renderEmptyState(view, document.title || '栖文', 'fa-solid fa-folder-open', message);
  scheduleLayoutPass();
}
