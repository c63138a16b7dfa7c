// The sign-in view: a modal (`userAuthModal`) or embedded in the project manager's overlay
// (`pmAuthOverlay`). One view is open at a time. Opening it while signed in opens the user
// popover instead; any sign-in or sign-out closes it.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { isDialogOpen } from '../../../../core/shell';
import { maskAccount } from '../accounts/account';
import { byRecentUse, preferredAccount, readRemembered, rememberedPassword, type RememberedAccount } from '../accounts/remembered';
import { secretStoreAvailable } from '../accounts/secrets';
import { legalViewerOpen, agreementBox } from '../../legal';
import { consentGiven, onUserChange, signedIn } from '../../../../services/session/session';
import {
  isSending, lookupQuestion, sendCodeFor, submitCode, submitPassword, submitRegistration, submitReset, type ViewPort,
} from './actions';
import { codeChannels, onChannelsChange } from './channels';
import { CooldownTicker, DEFAULT_SEND_LABEL } from './cooldown';
import { emptyForm, MODE_DESCRIPTIONS, MODE_TITLES, type AuthForm, type AuthMode } from './form';

export type Placement = 'modal' | 'embedded';

interface OpenView { placement: Placement; host: HTMLElement; port: ViewPort; ticker: CooldownTicker }

let open: OpenView | null = null;
let openPopover: (anchor?: HTMLElement | null) => void = () => {};

/** The user popover opener (set by the header, avoiding a cycle). */
export function setPopoverOpener(fn: (anchor?: HTMLElement | null) => void): void {
  openPopover = fn;
}

export function authViewOpen(): boolean {
  return open !== null;
}

const SEND_KEYS = { login: 'login', register: 'register' } as const;

function input(id: string, label: string, value: string, set: (v: string) => void, opts: {
  type?: string; placeholder?: string; autocomplete?: string; onEnter?: () => void; note?: string;
} = {}) {
  return html`<label class="user-auth__field" for=${id}>
    <span class="user-auth__label">${label}</span>
    <input id=${id} class="user-auth__input" type=${opts.type ?? 'text'} .value=${value}
      placeholder=${opts.placeholder ?? ''} autocomplete=${opts.autocomplete ?? 'off'}
      @input=${(e: Event) => set((e.target as HTMLInputElement).value)}
      @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' && !e.isComposing && opts.onEnter) { e.preventDefault(); opts.onEnter(); } }} />
    ${opts.note ? html`<span class="user-auth__note">${opts.note}</span>` : nothing}
  </label>`;
}

function sendButton(id: string, key: string, onClick: () => void) {
  const off = !codeChannels().email && !codeChannels().phone;
  return html`<button type="button" id=${id} class="vl-btn btn-send-code" data-send-code-key=${key}
    data-blocked=${off ? '1' : ''} title=${off ? '验证码通道未开启' : ''} @click=${onClick}></button>`;
}

function accountPicker(v: ViewPort, remembered: RememberedAccount[]) {
  const f = v.form;
  if (remembered.length === 0) return nothing;
  const choose = async (e: RememberedAccount) => {
    f.account = e.account;
    f.pickerOpen = false;
    f.rememberPassword = e.rememberPassword;
    f.autoLogin = e.autoLogin;
    f.password = '';
    v.redraw();
    const pw = await rememberedPassword(e);
    if (pw && f.account === e.account) {
      f.password = pw;
      v.redraw();
    }
  };
  return html`<button type="button" class="user-auth__picker-btn" id="userAuthAccountPickerBtn" title="已保存的账号"
      aria-label="已保存的账号" aria-expanded=${String(f.pickerOpen)} @click=${() => { f.pickerOpen = !f.pickerOpen; v.redraw(); }}>
      <i class="fa-solid fa-chevron-down" aria-hidden="true"></i></button>
    ${f.pickerOpen
      ? html`<ul class="user-auth__picker" role="listbox" aria-label="已保存的账号">
          ${byRecentUse(remembered).map((e) => html`<li role="option" aria-selected=${String(e.account === f.account)}>
            <button type="button" class="user-auth__picker-item" data-account=${e.account} @click=${() => void choose(e)}>
              <span>${maskAccount(e.account)}</span>
              ${e.autoLogin ? html`<span class="user-auth__tag">自动登入</span>` : e.rememberPassword ? html`<span class="user-auth__tag">已记住密码</span>` : nothing}
            </button></li>`)}
        </ul>`
      : nothing}`;
}

function signInBody(v: ViewPort): TemplateResult {
  const f = v.form;
  const remembered = readRemembered();
  const canRemember = secretStoreAvailable();
  const setMode = (m: AuthMode) => { f.mode = m; f.status = ''; f.pickerOpen = false; v.redraw(); };
  const submit = () => void (f.mode === 'password' ? submitPassword(v) : submitCode(v));
  return html`
    <div class="user-auth__tabs" role="tablist">
      <button type="button" role="tab" class="user-auth__tab ${f.mode === 'password' ? 'is-active' : ''}" data-auth-mode="password"
        aria-selected=${String(f.mode === 'password')} @click=${() => setMode('password')}>密码</button>
      <button type="button" role="tab" class="user-auth__tab ${f.mode === 'code' ? 'is-active' : ''}" data-auth-mode="code"
        aria-selected=${String(f.mode === 'code')} @click=${() => setMode('code')}>验证码</button>
    </div>
    <p class="user-auth__desc">${MODE_DESCRIPTIONS[f.mode]}</p>
    <div class="user-auth__account">
      ${input('userAuthAccount', f.mode === 'password' ? '邮箱 / 用户名 / 手机号' : '邮箱 / 手机号', f.account,
        (x) => { f.account = x; }, { autocomplete: 'username', onEnter: submit })}
      ${accountPicker(v, remembered)}
    </div>
    ${f.mode === 'password'
      ? input('userAuthPassword', '密码', f.password, (x) => { f.password = x; }, { type: 'password', autocomplete: 'current-password', onEnter: submit })
      : html`<div class="user-auth__code-row">
          ${input('userAuthCode', '验证码', f.code, (x) => { f.code = x; }, { placeholder: '6 位验证码', autocomplete: 'one-time-code', onEnter: submit })}
          ${sendButton('userAuthSendCodeBtn', SEND_KEYS.login, () => void sendCodeFor(v, 'login', SEND_KEYS.login))}
        </div>
        <button type="button" class="user-auth__link" id="userAuthNoCodeBtn"
          @click=${() => { f.resetAccount = f.account; f.question = ''; setMode('reset'); }}>无法收到验证码</button>`}
    ${f.mode === 'password'
      ? html`<div class="user-auth__checks">
          <label class="user-auth__check" title=${canRemember ? '' : '当前环境没有系统凭据库，无法安全保存密码'}>
            <input type="checkbox" id="userAuthRemember" .checked=${f.rememberPassword && canRemember} ?disabled=${!canRemember}
              @change=${(e: Event) => { f.rememberPassword = (e.target as HTMLInputElement).checked; if (!f.rememberPassword) f.autoLogin = false; v.redraw(); }} />
            记住密码</label>
          <label class="user-auth__check">
            <input type="checkbox" id="userAuthAutoLogin" .checked=${f.autoLogin && f.rememberPassword && canRemember}
              ?disabled=${!f.rememberPassword || !canRemember}
              @change=${(e: Event) => { f.autoLogin = (e.target as HTMLInputElement).checked; v.redraw(); }} />
            自动登入</label>
          <button type="button" class="user-auth__link user-auth__link--end" id="userAuthForgotBtn"
            @click=${() => { f.resetAccount = f.account; f.question = ''; setMode('reset'); }}>忘记密码？</button>
        </div>`
      : nothing}
    ${agreementBox(f.agreed, (x) => { f.agreed = x; }, 'userAuthAgree')}
    <div class="user-auth__actions">
      <button type="button" class="vl-btn" id="userAuthRegisterBtn" @click=${() => setMode('register')}>注册</button>
      <button type="button" class="vl-btn vl-btn--primary" id="userAuthSubmitBtn" ?disabled=${f.busy} @click=${submit}>登入</button>
    </div>`;
}

function registerBody(v: ViewPort): TemplateResult {
  const f = v.form;
  const back = () => { f.mode = 'password'; f.status = ''; v.redraw(); };
  const submit = () => void submitRegistration(v);
  return html`
    <p class="user-auth__desc">${MODE_DESCRIPTIONS.register}</p>
    ${input('userRegNickname', '笔名', f.nickname, (x) => { f.nickname = x; }, { note: '笔名仅用于展示，与登录用户名不同', autocomplete: 'nickname' })}
    ${input('userRegAccount', '邮箱 / 手机号', f.regAccount, (x) => { f.regAccount = x; }, { autocomplete: 'username' })}
    ${input('userRegPassword', '密码', f.regPassword, (x) => { f.regPassword = x; }, { type: 'password', placeholder: '至少 6 位', autocomplete: 'new-password' })}
    ${input('userRegConfirm', '再输入一遍', f.regConfirm, (x) => { f.regConfirm = x; }, { type: 'password', autocomplete: 'new-password' })}
    <div class="user-auth__code-row">
      ${input('userRegCode', '验证码', f.regCode, (x) => { f.regCode = x; }, { placeholder: '6 位验证码', autocomplete: 'one-time-code', onEnter: submit })}
      ${sendButton('userRegSendCodeBtn', SEND_KEYS.register, () => void sendCodeFor(v, 'register', SEND_KEYS.register))}
    </div>
    ${agreementBox(f.agreed, (x) => { f.agreed = x; }, 'userRegAgree')}
    <div class="user-auth__actions">
      <button type="button" class="user-auth__link" id="userRegBackBtn" @click=${back}>已有账号？返回登入</button>
      <button type="button" class="vl-btn vl-btn--primary" id="userRegSubmitBtn" ?disabled=${f.busy} @click=${submit}>注册</button>
    </div>`;
}

function resetBody(v: ViewPort): TemplateResult {
  const f = v.form;
  const back = () => { f.mode = 'password'; f.status = ''; v.redraw(); };
  return html`
    <p class="user-auth__desc">${MODE_DESCRIPTIONS.reset}</p>
    <div class="user-auth__code-row">
      ${input('userResetAccount', '邮箱 / 用户名', f.resetAccount, (x) => { f.resetAccount = x; }, { autocomplete: 'username', onEnter: () => void lookupQuestion(v) })}
      <button type="button" class="vl-btn" id="userResetLookupBtn" ?disabled=${f.busy} @click=${() => void lookupQuestion(v)}>查询密保问题</button>
    </div>
    ${f.question ? html`<p class="user-auth__question" id="userResetQuestion"><span>密保问题</span>${f.question}</p>` : nothing}
    ${input('userResetAnswer', '密保答案', f.answer, (x) => { f.answer = x; }, { autocomplete: 'off' })}
    ${input('userResetPassword', '新密码', f.newPassword, (x) => { f.newPassword = x; }, { type: 'password', placeholder: '至少 6 位', autocomplete: 'new-password' })}
    ${input('userResetConfirm', '再输入一遍', f.newConfirm, (x) => { f.newConfirm = x; }, { type: 'password', autocomplete: 'new-password', onEnter: () => void submitReset(v) })}
    <div class="user-auth__actions">
      <button type="button" class="user-auth__link" id="userResetBackBtn" @click=${back}>返回登入</button>
      <button type="button" class="vl-btn vl-btn--primary" id="userResetSubmitBtn" ?disabled=${f.busy} @click=${() => void submitReset(v)}>重置密码</button>
    </div>`;
}

function viewTemplate(v: ViewPort, placement: Placement): TemplateResult {
  const f = v.form;
  const body = f.mode === 'register' ? registerBody(v) : f.mode === 'reset' ? resetBody(v) : signInBody(v);
  return html`<section class="user-auth" role="dialog" aria-modal=${placement === 'modal' ? 'true' : 'false'} aria-labelledby="userAuthTitle" data-mode=${f.mode}>
    <header class="user-auth__head">
      <h2 id="userAuthTitle" class="user-auth__title">${MODE_TITLES[f.mode]}</h2>
      ${placement === 'modal'
        ? html`<button type="button" class="user-auth__close" id="userAuthCloseBtn" title="关闭" aria-label="关闭" @click=${closeAuthView}>
            <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>`
        : nothing}
    </header>
    ${body}
    <p id="userAuthStatus" class="user-auth__status ${f.statusError ? 'is-error' : ''}" role=${f.statusError ? 'alert' : 'status'}>${f.status}</p>
  </section>`;
}

function frame(placement: Placement, inner: TemplateResult): TemplateResult {
  if (placement === 'modal') {
    return html`<div class="user-auth-modal__backdrop" @click=${closeAuthView}></div>${inner}`;
  }
  return html`<div class="pm-auth-overlay__backdrop" @click=${closeAuthView}></div>
    <div class="pm-auth-overlay__panel">
      <aside class="pm-auth-overlay__intro">
        <p class="pm-auth-overlay__kicker">栖文 · 用户中心</p>
        <h2 class="pm-auth-overlay__headline">你需要一个身份，创世主。</h2>
        <p class="pm-auth-overlay__lead">登入或注册，同步你的世界观与创作资产。</p>
        <button type="button" class="vl-btn vl-btn--ghost pm-auth-overlay__back" id="pmAuthOverlayCloseBtn" @click=${closeAuthView}>
          <i class="fa-solid fa-arrow-left" aria-hidden="true"></i> 返回项目</button>
      </aside>
      ${inner}
    </div>`;
}

function paintSendButtons(host: HTMLElement): Array<{ btn: HTMLButtonElement; label: string }> {
  return [...host.querySelectorAll<HTMLButtonElement>('.btn-send-code')].map((btn) => {
    btn.dataset.sending = isSending(btn.dataset.sendCodeKey ?? '') ? '1' : '';
    return { btn, label: DEFAULT_SEND_LABEL };
  });
}

function onKeyDown(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || !open || legalViewerOpen() || isDialogOpen()) return;
  if (open.port.form.pickerOpen) {
    open.port.form.pickerOpen = false;
    open.port.redraw();
    return;
  }
  closeAuthView();
}

export function closeAuthView(): void {
  const v = open;
  if (!v) return;
  open = null;
  v.ticker.stop();
  document.removeEventListener('keydown', onKeyDown);
  render(nothing, v.host);
  if (v.placement === 'modal') v.host.remove();
  else v.host.hidden = true;
  document.documentElement.classList.remove('vl-auth-open');
}

function hostFor(placement: Placement): HTMLElement {
  if (placement === 'modal') {
    const el = document.createElement('div');
    el.id = 'userAuthModal';
    el.className = 'user-auth-modal';
    document.body.append(el);
    return el;
  }
  const slot = document.getElementById('pmLoginOverlayHost') ?? document.body;
  let el = document.getElementById('pmAuthOverlay');
  if (!el) {
    el = document.createElement('div');
    el.id = 'pmAuthOverlay';
    el.className = 'pm-auth-overlay';
    slot.append(el);
  }
  el.hidden = false;
  return el;
}

/** Opens the sign-in view; while signed in, the user popover opens instead. */
export function openAuthView(opts: { placement?: Placement; anchor?: HTMLElement | null } = {}): void {
  if (signedIn()) {
    openPopover(opts.anchor);
    return;
  }
  closeAuthView();
  const placement = opts.placement ?? 'modal';
  const host = hostFor(placement);
  const form: AuthForm = emptyForm(consentGiven());
  const port: ViewPort = {
    form,
    redraw: () => {
      if (open?.port !== port) return;
      render(frame(placement, viewTemplate(port, placement)), host);
      open.ticker.tick();
    },
    close: closeAuthView,
  };
  const ticker = new CooldownTicker(() => paintSendButtons(host));
  open = { placement, host, port, ticker };
  document.addEventListener('keydown', onKeyDown);
  document.documentElement.classList.add('vl-auth-open');

  const preferred = preferredAccount(readRemembered());
  if (preferred) {
    form.account = preferred.account;
    form.rememberPassword = preferred.rememberPassword;
    form.autoLogin = preferred.autoLogin;
    void rememberedPassword(preferred).then((pw) => {
      if (pw && open?.port === port && form.account === preferred.account && !form.password) {
        form.password = pw;
        port.redraw();
      }
    });
  }
  port.redraw();
  host.querySelector<HTMLInputElement>(form.account ? '#userAuthPassword' : '#userAuthAccount')?.focus();
}

/** Closes the view on every sign-in or sign-out; redraws the send buttons when the channels change. */
export function installAuthView(): void {
  let was = signedIn();
  onUserChange(() => {
    const now = signedIn();
    if (now !== was) closeAuthView();
    was = now;
  });
  onChannelsChange(() => open?.port.redraw());
}
