// The workspace's 用户中心 item: a small account panel (who is signed in, sign-in or sign-out)
// until the full user center takes its place.

import { html, render } from 'lit-html';
import { moduleHeader, registerModule, showConfirm } from '../../../../core/shell';
import { openAuthView } from '../auth/view';
import { currentUser, onUserChange, signedIn, signOut } from '../../../../services/session/session';
import { accountLine, displayName } from '../../../../services/session/user';
import { accountDetails, avatarTemplate } from './header';

let host: HTMLElement | null = null;

function draw(): void {
  if (!host?.isConnected) {
    host = null;
    return;
  }
  const user = currentUser();
  const body = signedIn() && user
    ? html`<div class="vl-account-card" id="accountPanelCard">
        <div class="vl-account-card__head">
          ${avatarTemplate(user, 'lg')}
          <div>
            <div class="vl-account-card__name">${displayName(user)}</div>
            <div class="vl-account-card__account">${accountLine(user)}</div>
          </div>
        </div>
        ${accountDetails(user)}
        <div class="vl-account-card__actions">
          <button type="button" class="vl-btn vl-btn--danger" id="accountPanelSignOutBtn" @click=${async () => {
            const ok = await showConfirm('确定退出登录？', { title: '退出登录', confirmText: '退出', danger: true }).catch(() => false);
            if (ok) signOut();
          }}><i class="fa-solid fa-right-from-bracket" aria-hidden="true"></i> 退出登录</button>
        </div>
      </div>`
    : html`<div class="vl-account-card vl-account-card--guest" id="accountPanelCard">
        <i class="fa-solid fa-circle-user vl-account-card__icon" aria-hidden="true"></i>
        <p class="vl-account-card__name">尚未登入</p>
        <p class="vl-account-card__note">登入后可使用小栖、云同步与账号数据。本地项目无需登入即可使用。</p>
        <button type="button" class="vl-btn vl-btn--primary" id="accountPanelSignInBtn" @click=${() => openAuthView()}>登入 / 注册</button>
      </div>`;
  render(html`${moduleHeader('用户中心')}<div class="vl-account-panel">${body}</div>`, host);
}

export function installAccountPanel(): void {
  registerModule({
    name: 'userProfile', label: '用户中心', icon: 'fa-solid fa-circle-user', place: 'foot', order: 10,
    renderer: {
      render(main) {
        host = main;
        draw();
      },
      leave() {
        host = null;
      },
    },
  });
  onUserChange(draw);
}
