// The account in the project manager's header: the sign-in button (`pmAuthLoginBtn`) while signed
// out, the user entry (`pmUserSession`) while signed in, and the user popover (`pmUserPopover`)
// with the account details and sign-out. Elements marked `data-user-auth-label` show the display
// name; buttons marked `data-user-auth-btn` open the sign-in view.

import { html, nothing, render } from 'lit-html';
import { showConfirm } from '../../../../core/shell';
import { openAuthView, setPopoverOpener } from '../auth/view';
import { currentUser, onUserChange, pendingAvatar, sessionAvatar, signedIn, signOut } from '../../../../services/session/session';
import { accountLine, avatarImage, avatarInitial, displayName, type UserRecord } from '../../../../services/session/user';

const POPOVER_ID = 'pmUserPopover';
const POPOVER_GAP = 8;

export function avatarTemplate(user: UserRecord, size: 'sm' | 'lg' = 'sm') {
  const img = avatarImage(user, pendingAvatar(user.id), sessionAvatar(user.id));
  return html`<span class="vl-avatar vl-avatar--${size}" aria-hidden="true">${img
    ? html`<img src=${img} alt="" draggable="false" />`
    : avatarInitial(user)}</span>`;
}

function userEntry(user: UserRecord) {
  const name = displayName(user);
  return html`<button type="button" id="pmUserSession" class="pm-user-session" data-user-auth-btn
      title=${`${name} · 点击查看账号`} aria-haspopup="dialog"
      @click=${(e: MouseEvent) => { e.stopPropagation(); togglePopover(e.currentTarget as HTMLElement); }}>
    ${avatarTemplate(user)}
    <span class="pm-user-session__text">
      <span class="pm-user-session__name" data-user-auth-label>${name}</span>
      <span class="pm-user-session__account">${accountLine(user)}</span>
    </span>
  </button>`;
}

export function renderHeader(): void {
  const corner = document.getElementById('pmUserCorner');
  if (corner) {
    const user = currentUser();
    render(signedIn() && user
      ? userEntry(user)
      : signedIn()
        ? html`<button type="button" id="pmUserSession" class="pm-user-session" data-user-auth-btn title="账号与退出"
            @click=${(e: MouseEvent) => { e.stopPropagation(); togglePopover(e.currentTarget as HTMLElement); }}>
            <span class="pm-user-session__name" data-user-auth-label>账号</span></button>`
        : html`<button type="button" id="pmAuthLoginBtn" class="vl-btn pm-auth-login" data-user-auth-btn title="登入或注册"
            @click=${() => openAuthView({ placement: 'embedded' })}>
            <i class="fa-solid fa-circle-user" aria-hidden="true"></i><span data-user-auth-label>登入 / 注册</span></button>`,
      corner);
  }
  refreshAuthMarks();
  if (!signedIn()) closePopover();
  else if (popoverAnchor) drawPopover();
}

/** Labels and titles of marked elements elsewhere in the page. */
export function refreshAuthMarks(root: ParentNode = document): void {
  const user = currentUser();
  const label = signedIn() ? displayName(user) : '登入 / 注册';
  for (const el of root.querySelectorAll<HTMLElement>('[data-user-auth-label]')) el.textContent = label;
  for (const el of root.querySelectorAll<HTMLElement>('[data-user-auth-btn]')) {
    if (el.id !== 'pmUserSession') el.title = signedIn() ? '账号与退出' : '登入或注册';
  }
}

// ---- popover ----

let popoverAnchor: HTMLElement | null = null;

function place(): void {
  const el = document.getElementById(POPOVER_ID);
  if (!el || !popoverAnchor) return;
  const r = popoverAnchor.getBoundingClientRect();
  const width = el.offsetWidth || 280;
  const left = Math.max(8, Math.min(r.right - width, window.innerWidth - width - 8));
  el.style.left = `${left}px`;
  el.style.top = `${r.bottom + POPOVER_GAP}px`;
}

async function confirmSignOut(): Promise<void> {
  const ok = await showConfirm('确定退出登录？', { title: '退出登录', confirmText: '退出', danger: true }).catch(() => false);
  if (ok) signOut();
}

export function accountDetails(user: UserRecord) {
  const field = (label: string, v: unknown) => html`<div class="vl-account-field"><dt>${label}</dt>
    <dd>${typeof v === 'string' && v.trim() ? v : html`<span class="vl-account-field__none">未绑定</span>`}</dd></div>`;
  return html`<dl class="vl-account-fields">${field('手机', user.phone)}${field('邮箱', user.email)}</dl>`;
}

function drawPopover(): void {
  const user = currentUser();
  let el = document.getElementById(POPOVER_ID);
  if (!user || !popoverAnchor) return;
  if (!el) {
    el = document.createElement('div');
    el.id = POPOVER_ID;
    el.className = 'pm-user-popover';
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-label', '账号');
    el.addEventListener('click', (e) => e.stopPropagation());
    document.body.append(el);
  }
  render(html`<div class="pm-user-popover__head">
      ${avatarTemplate(user, 'lg')}
      <div class="pm-user-popover__who">
        <div class="pm-user-popover__name">${displayName(user)}</div>
        <div class="pm-user-popover__account">${accountLine(user)}</div>
      </div>
    </div>
    ${accountDetails(user)}
    <button type="button" class="vl-btn vl-btn--danger pm-user-popover__signout" id="pmUserSignOutBtn"
      @click=${() => void confirmSignOut()}><i class="fa-solid fa-right-from-bracket" aria-hidden="true"></i> 退出登录</button>`, el);
  place();
}

function onOutside(e: Event): void {
  if (popoverAnchor && e.target instanceof Node && popoverAnchor.contains(e.target)) return;
  closePopover();
}

function onKey(e: KeyboardEvent): void {
  if (e.key === 'Escape') closePopover();
}

export function closePopover(): void {
  if (!popoverAnchor) return;
  popoverAnchor = null;
  const el = document.getElementById(POPOVER_ID);
  if (el) {
    render(nothing, el);
    el.remove();
  }
  document.removeEventListener('click', onOutside);
  document.removeEventListener('keydown', onKey);
  window.removeEventListener('resize', place);
  window.removeEventListener('scroll', place, true);
}

export function openPopoverAt(anchor?: HTMLElement | null): void {
  const target = anchor && anchor.isConnected ? anchor : document.getElementById('pmUserSession');
  if (!target || !currentUser()) return;
  closePopover();
  popoverAnchor = target;
  drawPopover();
  document.addEventListener('click', onOutside);
  document.addEventListener('keydown', onKey);
  window.addEventListener('resize', place);
  window.addEventListener('scroll', place, true);
}

function togglePopover(anchor: HTMLElement): void {
  if (popoverAnchor === anchor) closePopover();
  else openPopoverAt(anchor);
}

export function installHeader(): void {
  setPopoverOpener(openPopoverAt);
  onUserChange(renderHeader);
  // Other buttons marked `data-user-auth-btn` open the sign-in view (or, signed in, the popover).
  document.addEventListener('click', (e) => {
    const btn = (e.target as Element | null)?.closest?.<HTMLElement>('[data-user-auth-btn]');
    if (!btn || btn.closest('#pmUserCorner')) return;
    e.preventDefault();
    openAuthView({ anchor: btn });
  });
  renderHeader();
}
