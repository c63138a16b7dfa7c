// The user center: the workspace tab `userProfile` and the full-window overlay
// `standaloneUserCenter` opened from the project manager.

import './user-center.css';
import { html, nothing, render } from 'lit-html';
import { moduleHeader, onHomeRendered, setModuleRenderer } from '../../../core/shell';
import { runLayoutPass } from '../../../platform';
import { cloudSync } from '../sync';
import { forgetUserCenter, redrawUserCenter, renderUserCenter, userCenterHost, type Pane } from './center';

const OVERLAY_ID = 'standaloneUserCenter';

function overlay(): HTMLElement {
  let el = document.getElementById(OVERLAY_ID);
  if (el) return el;
  el = document.createElement('section');
  el.id = OVERLAY_ID;
  el.className = 'standalone-user-center';
  el.hidden = true;
  document.body.append(el);
  render(html`<header class="standalone-user-center__head">
      <button type="button" class="vl-btn" id="standaloneUserCenterBack" @click=${() => closeUserCenter()}>
        <i class="fa-solid fa-arrow-left" aria-hidden="true"></i> 返回项目管理</button>
      <h2>用户中心</h2></header>
    <div id="standaloneUserCenterHost" class="standalone-user-center__host"></div>`, el);
  return el;
}

export function openUserCenter(pane?: Pane): void {
  document.getElementById('pmUserPopover')?.remove();
  const el = overlay();
  el.hidden = false;
  document.body.classList.add('standalone-user-center-open');
  runLayoutPass();
  const host = document.getElementById('standaloneUserCenterHost');
  if (host) void cloudSync.refresh().catch(() => undefined).finally(() => renderUserCenter(host, pane));
}

export function closeUserCenter(): void {
  const el = document.getElementById(OVERLAY_ID);
  if (!el || el.hidden) return;
  el.hidden = true;
  document.body.classList.remove('standalone-user-center-open');
  runLayoutPass();
  const host = document.getElementById('standaloneUserCenterHost');
  if (host) {
    forgetUserCenter(host);
    render(nothing, host);
  }
}

function headerButton(): void {
  if (document.getElementById('pmUserCenterBtn')) return;
  const anchor = document.getElementById('pmNewProjectBtn');
  if (!anchor) return;
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.id = 'pmUserCenterBtn';
  btn.className = 'vl-btn';
  render(html`<i class="fa-solid fa-circle-user" aria-hidden="true"></i> 用户中心`, btn);
  btn.addEventListener('click', () => openUserCenter());
  anchor.insertAdjacentElement('beforebegin', btn);
}

export function installUserCenter(): void {
  setModuleRenderer('userProfile', {
    render(view) {
      render(html`${moduleHeader('用户中心')}<div class="user-center-module"></div>`, view);
      const host = view.querySelector<HTMLElement>('.user-center-module');
      if (host) void renderUserCenter(host);
    },
    leave() {
      const host = userCenterHost();
      if (host) forgetUserCenter(host);
    },
  });
  onHomeRendered(headerButton);
  const rerender = (e: Event) => {
    const silent = Boolean((e as CustomEvent).detail?.silent);
    const host = userCenterHost();
    if (host && !silent) void renderUserCenter(host);
  };
  window.addEventListener('vellam:user-session', rerender);
  window.addEventListener('vellam:remote-config', rerender);
  cloudSync.onChange(() => redrawUserCenter());
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !document.getElementById(OVERLAY_ID)?.hidden && !document.querySelector('#avatarEditorModal, .vellam-app-dialog--open')) closeUserCenter();
  });
}
