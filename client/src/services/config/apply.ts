// Applying the adopted configuration to the page: the top banner, the switched-off action buttons,
// the assistant buttons locked for guests, then `vellam:remote-config`. The sidebar's tabs follow
// through the shell's feature gate, which re-renders on that event.

import { html, render } from 'lit-html';
import { adoptedConfig } from './state';
import { ACTION_BUTTONS, featureEnabled } from './features';

export const BANNER_ID = 'remoteControlBanner';
export const MSG_MAINTENANCE_DEFAULT = '系统维护中，部分功能暂不可用。';
export const GUEST_LOCKED_BUTTONS = ['headCorrectBtn', 'headExtractBtn', 'headNamingBtn', 'novelCorrectRunBtn'];
export const GUEST_LOCK_TITLE = '登录后可使用 AI 功能';

export function maintenanceOn(): boolean {
  return adoptedConfig()?.maintenance?.enabled === true;
}

/** The banner's text: maintenance message and announcement joined with " · " (empty: hidden). */
export function bannerText(): string {
  const c = adoptedConfig();
  const parts: string[] = [];
  if (c?.maintenance?.enabled) parts.push(c.maintenance.message?.trim() || MSG_MAINTENANCE_DEFAULT);
  const note = c?.announcement?.trim();
  if (note) parts.push(note);
  return parts.join(' · ');
}

export function applyBanner(): void {
  let el = document.getElementById(BANNER_ID);
  if (!el) {
    el = document.createElement('div');
    el.id = BANNER_ID;
    el.className = 'remote-control-banner';
    el.setAttribute('role', 'status');
    document.body.prepend(el);
  }
  const text = bannerText();
  render(html`<i class="fa-solid fa-bullhorn" aria-hidden="true"></i><span class="remote-control-banner__text">${text}</span>`, el);
  el.hidden = !text;
  el.classList.toggle('remote-control-banner--maintenance', maintenanceOn());
  document.documentElement.classList.toggle('vl-has-remote-banner', Boolean(text));
}

// Marks a button this module hid, so showing it again never undoes its owner's own hiding.
const HIDDEN_MARK = 'vlFeatureHidden';

export function applyActionSwitches(root: ParentNode = document): void {
  for (const [key, id] of Object.entries(ACTION_BUTTONS)) {
    const btn = root.querySelector<HTMLElement>(`#${id}`);
    if (!btn) continue;
    if (!featureEnabled(key)) {
      if (!btn.hidden) btn.dataset[HIDDEN_MARK] = '1';
      btn.hidden = true;
    } else if (btn.dataset[HIDDEN_MARK]) {
      delete btn.dataset[HIDDEN_MARK];
      btn.hidden = false;
    }
  }
}

export function applyGuestLock(signedIn: boolean, root: ParentNode = document): void {
  for (const id of GUEST_LOCKED_BUTTONS) {
    const btn = root.querySelector<HTMLElement>(`#${id}`);
    if (!btn) continue;
    const locked = btn.classList.contains('ai-guest-locked');
    if (!signedIn && !locked) {
      btn.classList.add('ai-guest-locked');
      btn.setAttribute('aria-disabled', 'true');
      btn.dataset.vlTitleBeforeLock = btn.title;
      btn.title = GUEST_LOCK_TITLE;
    } else if (signedIn && locked) {
      btn.classList.remove('ai-guest-locked');
      btn.removeAttribute('aria-disabled');
      btn.title = btn.dataset.vlTitleBeforeLock ?? '';
      delete btn.dataset.vlTitleBeforeLock;
    }
  }
}

export function fireRemoteConfig(): void {
  window.dispatchEvent(new CustomEvent('vellam:remote-config', { detail: adoptedConfig() ?? {} }));
}
