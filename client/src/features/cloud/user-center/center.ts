// The user center: account, cloud projects, account security and system notices, drawn into a
// container (the workspace tab or the full-window overlay). Every rendering starts from a fresh
// user record and an empty verification state.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { showConfirm, showToast } from '../../../core/shell';
import { isRecord, readKey, writeKey } from '../../../core/storage';
import { store } from '../../../core/store';
import { ApiClient, currentUser, mergeUser, refreshCurrentUser, signOut, signedIn, type ApiResult } from '../../../services';
import { openAuthView } from '../../account/sign-in';
import { cloudSync } from '../sync';
import { openAvatarEditor } from './avatar-editor';
import { deviceName, localDateTime, normalisePhone, staleDevice, validCode, validEmail, validPhone } from './rules';

export type Pane = 'account' | 'cloud' | 'security' | 'system';
export const PANE_KEY = 'vellam_user_center_pane_v1';
const PANES: Array<[Pane, string]> = [['account', '账号'], ['cloud', '云项目'], ['security', '账号安全'], ['system', '系统信息']];

export function storedPane(): Pane {
  const v = readKey(PANE_KEY);
  return v === 'cloud' || v === 'security' || v === 'system' ? v : 'account';
}

type Action = 'phone' | 'email' | 'question' | 'password';
type Proof = { password: string } | { emailCode: string; emailCodePurpose: string } | { phoneCode: string; phoneCodePurpose: string };

interface State {
  host: HTMLElement;
  pane: Pane;
  status: { text: string; error: boolean };
  channels: { email: boolean; phoneAllowed: boolean; phoneEnabled: boolean };
  unlocked: Set<Action>;
  proofs: Map<Action, Proof>;
  fieldErrors: Map<string, string>;
  devices: Record<string, unknown>[];
  notices: Record<string, unknown>[] | null;
  noticesError: string;
  running: Set<string>;
  cooldowns: Map<string, number>;
  flash: boolean;
}

let st: State | null = null;
let ticker: ReturnType<typeof setInterval> | null = null;

// ---- requests ----

async function call(path: string, method: 'GET' | 'POST' | 'PUT' | 'DELETE' = 'GET', body?: unknown): Promise<ApiResult> {
  return ApiClient.request(path, { method, body, timeoutMs: 15000, fallbackError: '请求失败', noStore: method === 'GET' });
}

function sec(u = currentUser()): Record<string, unknown> {
  return isRecord(u?.security) ? u!.security : {};
}

const bound = (v: unknown) => Boolean(v);
const txt = (v: unknown) => (typeof v === 'string' ? v : '');

// ---- drawing helpers ----

function setStatus(text: string, error = false): void {
  if (!st) return;
  st.status = { text, error };
  draw();
}

function fieldError(key: string): TemplateResult | typeof nothing {
  const e = st?.fieldErrors.get(key);
  return e ? html`<p class="uc-field-error" data-field=${key}>${e}</p>` : nothing;
}

function val(id: string): string {
  const el = document.getElementById(id);
  return el instanceof HTMLInputElement ? el.value.trim() : '';
}

function cooldownLeft(key: string): number {
  const until = st?.cooldowns.get(key) ?? 0;
  return Math.max(0, Math.ceil((until - Date.now()) / 1000));
}

function startCooldown(key: string, seconds = 120): void {
  if (!st) return;
  st.cooldowns.set(key, Date.now() + seconds * 1000);
  ticker ??= setInterval(() => {
    if (!st || ![...st.cooldowns.keys()].some((k) => cooldownLeft(k) > 0)) {
      if (ticker) clearInterval(ticker);
      ticker = null;
    }
    draw();
  }, 1000);
}

function codeButton(key: string, label: string, send: () => Promise<void>) {
  const left = cooldownLeft(key);
  return html`<button type="button" class="vl-btn uc-code-btn" data-code-key=${key} ?disabled=${left > 0}
    @click=${() => { if (cooldownLeft(key) > 0 || st?.running.has(key)) return; void send(); }}>${left > 0 ? `${label}（${left}秒）` : label}</button>`;
}

/** Sends a code: status while sending, success text (or the development note), cooldown. */
async function sendCode(key: string, path: string, body: unknown, sending: string, done: string, errorField?: string): Promise<void> {
  if (!st) return;
  st.running.add(key);
  st.fieldErrors.clear();
  setStatus(sending);
  const r = await call(path, 'POST', body);
  st?.running.delete(key);
  if (!st) return;
  if (r.ok) {
    startCooldown(key);
    setStatus(r.data.dev === true ? '开发模式：验证码见服务端控制台' : done);
    return;
  }
  if (r.status === 429) startCooldown(key, Number(r.retryAfter) > 0 ? Math.ceil(Number(r.retryAfter)) : 120);
  if (errorField) {
    st.fieldErrors.set(errorField, r.error);
    draw();
  } else {
    setStatus(r.error, true);
  }
}

async function afterChange(message: string): Promise<void> {
  await refreshCurrentUser({ silent: true });
  await loadDevices();
  setStatus(message);
}

// ---- panes ----

function accountPane() {
  const u = currentUser();
  if (!u) return nothing;
  const avatar = txt(u.avatar);
  const name = txt(u.nickname) || txt(u.username) || `用户#${u.id}`;
  const s = sec(u);
  const email = txt(s.emailMasked) || txt(u.email);
  const phone = txt(s.phoneMasked) || txt(u.phone);
  return html`<section class="uc-card uc-profile" id="accountPanelCard">
      <button type="button" class="uc-avatar" id="ucAvatarBtn" title="更换头像" @click=${editAvatar}>
        ${avatar ? html`<img src=${avatar} alt="" />` : html`<span>${Array.from(name)[0] ?? '?'}</span>`}</button>
      <div class="uc-profile__who"><div class="uc-profile__name">${name}</div>
        ${u.username ? html`<div class="uc-profile__user">@${u.username}</div>` : nothing}</div>
      <button type="button" class="vl-btn" @click=${editAvatar}>更换</button>
      <button type="button" class="vl-btn vl-btn--danger" id="ucSignOutBtn" @click=${async () => {
        if (await showConfirm('确定退出登录？', { title: '退出登录', confirmText: '退出', danger: true }).catch(() => false)) signOut();
      }}>退出</button>
    </section>
    <section class="uc-card"><h3>笔名</h3>
      <div class="uc-row"><input id="ucNickname" maxlength="32" .value=${txt(u.nickname)} />
        <button type="button" class="vl-btn vl-btn--primary" id="ucNicknameSave" @click=${saveNickname}>保存</button></div>
    </section>
    <section class="uc-card"><h3>账号信息</h3>
      <dl class="uc-facts">
        <div><dt>用户名</dt><dd>${txt(u.username) || '—'}</dd></div>
        <div><dt>手机号</dt><dd>${phone || '未绑定'}</dd></div>
        <div><dt>邮箱</dt><dd>${email || '未绑定'}</dd></div>
        <div><dt>上次登录</dt><dd>${localDateTime(u.lastLoginAt)}</dd></div>
        <div><dt>注册时间</dt><dd>${localDateTime(u.createdAt)}</dd></div>
      </dl>
    </section>
    ${!bound(u.email) && st?.channels.email ? html`<section class="uc-card"><h3>绑定邮箱</h3>
      <p class="uc-hint">补全邮箱，便于找回账号与接收通知。手机号请在「账号安全」中绑定。</p>
      <div class="uc-row"><input id="ucBindEmail" type="email" placeholder="邮箱" />
        ${codeButton('bind-email', '获取验证码', async () => {
          const email = val('ucBindEmail').toLowerCase();
          if (!validEmail(email)) return setStatus('输入邮箱不正确', true);
          await sendCode('bind-email', '/api/v1/user/email/send', { email, purpose: 'bind' }, '发送验证码…', '验证码已发送到邮箱');
        })}</div>
      <div class="uc-row"><input id="ucBindCode" inputmode="numeric" maxlength="6" placeholder="验证码" />
        <button type="button" class="vl-btn vl-btn--primary" @click=${async () => {
          const code = val('ucBindCode');
          if (!code) return setStatus('请输入验证码', true);
          setStatus('绑定中…');
          const r = await ApiClient.request('/api/v1/user/bind', {
            method: 'POST', headerMode: 'json', headers: { Authorization: `Bearer ${ApiClient.token() ?? ''}` },
            body: { email: val('ucBindEmail').toLowerCase(), code, channel: 'email' }, timeoutMs: 15000,
          });
          if (!r.ok) return setStatus(r.error || '绑定失败', true);
          await afterChange('绑定成功');
        }}>确认绑定</button></div>
    </section>` : nothing}`;
}

function editAvatar(): void {
  const u = currentUser();
  openAvatarEditor(txt(u?.avatar) || null, async (dataUrl) => {
    setStatus('上传头像中…');
    const r = await call('/api/v1/user/profile', 'PUT', { avatar: dataUrl });
    if (!r.ok) {
      setStatus(r.error || '头像保存失败', true);
      return r.error || '头像保存失败';
    }
    if (isRecord(r.data.user)) mergeUser(r.data.user);
    setStatus(r.data.avatarStatus === 'pending' ? txt(r.data.message) || '头像已提交审核，通过后将自动更新' : '头像已更新');
    return null;
  });
}

async function saveNickname(): Promise<void> {
  const nickname = val('ucNickname');
  if (!nickname) return setStatus('笔名不能为空', true);
  setStatus('保存中…');
  const r = await call('/api/v1/user/profile', 'PUT', { nickname });
  if (!r.ok) return setStatus(r.error || '保存失败', true);
  await refreshCurrentUser({ silent: true });
  setStatus('笔名已保存');
}

function cloudPane() {
  const sum = cloudSync.summary();
  const list = cloudSync.entries();
  const act = (label: string, run: () => Promise<unknown>, done: string, fail: string) => async () => {
    setStatus(label);
    try {
      await run();
      setStatus(done);
    } catch (e) {
      setStatus(e instanceof Error && e.message ? e.message : fail, true);
    }
  };
  return html`<section class="uc-card"><h3>云项目状态</h3>
      ${sum.available
        ? html`<div class="uc-counts"><span>本地 <b>${sum.localCount}</b></span><span>已同步 <b>${sum.syncedCount}</b></span>
            <span>云端 <b>${sum.cloudCount}</b></span>${sum.cloudOnlyCount ? html`<span>仅云端 <b>${sum.cloudOnlyCount}</b></span>` : nothing}</div>`
        : html`<p class="uc-hint">请先登录并确保后端云同步已开启</p>`}
      <p class="uc-hint">编辑保存后自动上传；删除本地后项目管理页仍显示「云同步」卡片。</p>
    </section>
    <section class="uc-card"><h3>已同步项目</h3>
      ${!sum.available ? html`<p class="uc-hint">登录且服务端已启用云同步后，可在此查看并删除云端项目。</p>`
        : list.length === 0 ? html`<p class="uc-hint">暂无已同步项目。打开项目并保存后会自动上传；也可在下方一键同步全部本地项目。</p>`
          : html`<ul class="uc-cloud-list">${list.map((e) => {
            const local = cloudSync.hasLocal(e.projectUid);
            return html`<li class="uc-cloud-item" data-cloud-id=${e.projectUid}>
              <div class="uc-cloud-item__main"><strong>${e.name || '未命名项目'}</strong>
                <span class="uc-badge ${local ? 'is-synced' : ''}">${local ? '已同步' : '仅云端'}</span>
                <small>更新于 ${localDateTime(e.clientModifiedAt || e.updatedAt)}</small></div>
              <div class="uc-cloud-item__actions">
                ${local ? nothing : html`<button type="button" class="vl-btn" @click=${act('正在从云端打开…', async () => {
                  const id = await cloudSync.download(e.projectUid);
                  store.rememberLastProject(id);
                  await store.flush();
                  location.reload();
                }, '正在打开…', '打开失败')}>打开</button>`}
                <button type="button" class="vl-btn" @click=${act('下载中…', () => cloudSync.download(e.projectUid), '已下载到本机', '下载失败')}>下载到本机</button>
                <button type="button" class="vl-btn vl-btn--danger" @click=${async () => {
                  try {
                    if (await cloudSync.deleteCloud(e.projectUid)) setStatus('已从云端删除');
                  } catch (err) {
                    setStatus(err instanceof Error && err.message ? err.message : '删除失败', true);
                  }
                }}>删除云端</button>
              </div></li>`;
          })}</ul>`}
      <div class="uc-row">
        <button type="button" class="vl-btn" @click=${act('刷新中…', () => cloudSync.refresh(), '已刷新', '刷新失败')}>刷新列表</button>
        <button type="button" class="vl-btn vl-btn--primary" ?disabled=${!sum.available}
          @click=${act('正在上传全部本地项目…', () => cloudSync.uploadAll(), '已同步全部本地项目', '同步失败')}>同步全部本地项目</button>
      </div>
    </section>`;
}

// ---- security ----

type VerifyKind = { kind: 'password' } | { kind: 'email'; purpose: string; path: string; label: string; sent: string; sending: string }
  | { kind: 'phone' } | { kind: 'none' };

function verifyKind(action: Action): VerifyKind {
  const s = sec();
  const u = currentUser();
  if (action === 'email') {
    return { kind: 'email', purpose: 'change_email_old', path: '/api/v1/user/security/email/old-code', label: '发送原邮箱验证码', sent: '已发送到当前绑定邮箱', sending: '发送原邮箱验证码…' };
  }
  if (action === 'phone') return { kind: 'phone' };
  if (s.hasPassword) return { kind: 'password' };
  if (bound(u?.email)) {
    return action === 'password'
      ? { kind: 'email', purpose: 'set_password', path: '/api/v1/user/security/password/set-code', label: '发送验证码', sent: '验证码已发送', sending: '发送验证码…' }
      : { kind: 'email', purpose: 'security_verify', path: '/api/v1/user/security/verify-code', label: '发送验证码', sent: '验证码已发送', sending: '发送验证码…' };
  }
  return { kind: 'none' };
}

async function verify(action: Action): Promise<void> {
  if (!st) return;
  const k = verifyKind(action);
  st.fieldErrors.clear();
  let body: Proof;
  if (k.kind === 'password') {
    const password = (document.getElementById(`ucVerifyPwd-${action}`) as HTMLInputElement | null)?.value ?? '';
    if (!password) { st.fieldErrors.set(`pwd-${action}`, '请输入登录密码'); draw(); return; }
    body = { password };
  } else if (k.kind === 'email' || k.kind === 'phone') {
    const code = val(`ucVerifyCode-${action}`);
    if (!code) { st.fieldErrors.set(`code-${action}`, '请输入验证码'); draw(); return; }
    if (!validCode(code)) { st.fieldErrors.set(`code-${action}`, '验证码不正确'); draw(); return; }
    body = k.kind === 'email' ? { emailCode: code, emailCodePurpose: k.purpose } : { phoneCode: code, phoneCodePurpose: 'change_phone_old' };
  } else {
    return;
  }
  setStatus('验证中…');
  const r = await call('/api/v1/user/security/verify', 'POST', body);
  if (!st) return;
  if (!r.ok) {
    st.status = { text: '', error: false };
    st.fieldErrors.set(/密码/.test(r.error) && k.kind === 'password' ? `pwd-${action}` : `code-${action}`, r.error);
    draw();
    return;
  }
  st.unlocked.add(action);
  st.proofs.set(action, body);
  setStatus(action === 'email' ? '原邮箱已验证，请填写新邮箱' : action === 'phone' ? '原手机号已验证，请填写新手机号' : '验证通过，请继续操作');
}

function verifyBlock(action: Action) {
  if (st?.unlocked.has(action)) return html`<p class="uc-ok"><i class="fa-solid fa-circle-check" aria-hidden="true"></i> 已验证</p>`;
  const k = verifyKind(action);
  if (k.kind === 'none') return html`<p class="uc-hint uc-notice">请先在「账号」页绑定邮箱，或先设置登录密码后再操作。</p>`;
  return html`<div class="uc-verify">
    ${k.kind === 'password'
      ? html`<input type="password" id=${`ucVerifyPwd-${action}`} placeholder="登录密码" autocomplete="current-password" />${fieldError(`pwd-${action}`)}`
      : html`<div class="uc-row"><input id=${`ucVerifyCode-${action}`} inputmode="numeric" maxlength="6" placeholder="验证码" />
          ${k.kind === 'email'
            ? codeButton(`verify-${action}`, k.label, () => sendCode(`verify-${action}`, k.path, {}, k.sending, k.sent))
            : codeButton('verify-phone', '发送原手机号验证码', () => sendCode('verify-phone', '/api/v1/user/security/phone/old-code', {}, '发送原手机号验证码…', '已发送到当前绑定手机号'))}
        </div>${fieldError(`code-${action}`)}`}
    <button type="button" class="vl-btn" @click=${() => void verify(action)}>验证并继续</button>
  </div>`;
}

function locked(action: Action): boolean {
  if (st?.unlocked.has(action)) return false;
  setStatus('请先点击「验证并继续」完成身份验证', true);
  return true;
}

function card(id: string, title: string, body: unknown) {
  return html`<section class="uc-card uc-sec-card" id=${id}><h3>${title}</h3>${body}</section>`;
}

function phoneCard() {
  const u = currentUser();
  const c = st!.channels;
  if (!c.phoneAllowed) return nothing;
  const has = bound(u?.phone);
  const title = has ? '更改手机号绑定' : '绑定手机号';
  if (!c.phoneEnabled) return card('ucPhoneCard', title, html`<p class="uc-hint uc-notice">短信服务尚未配置，暂无法绑定或更换手机号。</p>`);
  return card('ucPhoneCard', title, html`${has ? verifyBlock('phone') : nothing}
    <div class="uc-row"><input id="ucNewPhone" inputmode="tel" placeholder="手机号" />
      ${codeButton('new-phone', has ? '发送到新手机号' : '获取验证码', async () => {
        const phone = normalisePhone(val('ucNewPhone'));
        if (!phone) { st!.fieldErrors.set('new-phone', '请输入手机号'); return draw(); }
        if (!validPhone(phone)) { st!.fieldErrors.set('new-phone', '输入手机号不正确'); return draw(); }
        await sendCode('new-phone', '/api/v1/user/security/phone/new-code', { phone }, '发送验证码…', '验证码已发送', 'new-phone');
      })}</div>${fieldError('new-phone')}
    <div class="uc-row"><input id="ucNewPhoneCode" inputmode="numeric" maxlength="6" placeholder="验证码" />
      <button type="button" class="vl-btn vl-btn--primary" @click=${async () => {
        if (has && !st!.unlocked.has('phone')) return setStatus('请先完成原手机号验证', true);
        const phone = normalisePhone(val('ucNewPhone'));
        const code = val('ucNewPhoneCode');
        if (!phone) return setStatus('请输入手机号', true);
        if (!validPhone(phone)) return setStatus('输入手机号不正确', true);
        if (!code) return setStatus('请输入验证码', true);
        if (!validCode(code)) return setStatus('验证码不正确', true);
        setStatus(has ? '换绑中…' : '绑定中…');
        const proof = st!.proofs.get('phone') as { phoneCode?: string } | undefined;
        const r = await call('/api/v1/user/security/phone', 'PUT', has ? { oldCode: proof?.phoneCode ?? '', newPhone: phone, newCode: code } : { newPhone: phone, newCode: code });
        if (!r.ok) return setStatus(r.error, true);
        await afterChange(has ? '手机号已换绑' : '手机号已绑定');
      }}>${has ? '确认换绑' : '确认绑定'}</button></div>`);
}

function securityPane() {
  const u = currentUser();
  const s = sec(u);
  const deletion = isRecord(u?.accountDeletion) ? u!.accountDeletion : {};
  const canRename = s.canChangeUsername !== false;
  const hasPassword = Boolean(s.hasPassword);
  const deletionCard = deletionTemplate(deletion);
  return html`${deletion.pending ? deletionCard : nothing}
    ${phoneCard()}
    ${card('ucUsernameCard', '更改用户名', html`<p class="uc-hint">${canRename ? '每月仅可修改 1 次，无需额外验证。' : '本月已修改过用户名，请下月再试。'}</p>
      <div class="uc-row"><input id="ucUsername" maxlength="20" placeholder="新用户名" ?disabled=${!canRename} />
        <button type="button" class="vl-btn vl-btn--primary" @click=${async () => {
          if (!canRename) return setStatus('用户名每月仅可修改 1 次，请下月再试', true);
          const username = val('ucUsername');
          if (!username) return setStatus('请输入新用户名', true);
          setStatus('保存用户名…');
          const r = await call('/api/v1/user/security/username', 'PUT', { username });
          if (!r.ok) return setStatus(r.error, true);
          await afterChange('用户名已更新');
        }}>保存</button></div>`)}
    ${card('ucEmailCard', '更改邮箱绑定', bound(u?.email) ? html`${verifyBlock('email')}
      <div class="uc-row"><input id="ucNewEmail" type="email" placeholder="新邮箱" />
        ${codeButton('new-email', '发送到新邮箱', async () => {
          if (locked('email')) return;
          const email = val('ucNewEmail').toLowerCase();
          if (!email) { st!.fieldErrors.set('new-email', '请输入新邮箱'); return draw(); }
          if (!validEmail(email)) { st!.fieldErrors.set('new-email', '输入邮箱不正确'); return draw(); }
          await sendCode('new-email', '/api/v1/user/security/email/new-code', { email }, '发送新邮箱验证码…', '已发送到新邮箱', 'new-email');
        })}</div>${fieldError('new-email')}
      <div class="uc-row"><input id="ucNewEmailCode" inputmode="numeric" maxlength="6" placeholder="新邮箱验证码" />
        <button type="button" class="vl-btn vl-btn--primary" @click=${async () => {
          if (!st!.unlocked.has('email')) return setStatus('请先完成原邮箱验证', true);
          const email = val('ucNewEmail').toLowerCase();
          const code = val('ucNewEmailCode');
          if (!email) return setStatus('请输入新邮箱', true);
          if (!validEmail(email)) return setStatus('输入邮箱不正确', true);
          if (!code) return setStatus('请输入新邮箱验证码', true);
          if (!validCode(code)) return setStatus('验证码不正确', true);
          setStatus('换绑邮箱中…');
          const proof = st!.proofs.get('email') as { emailCode?: string } | undefined;
          const r = await call('/api/v1/user/security/email', 'PUT', { oldCode: proof?.emailCode ?? '', newEmail: email, newCode: code });
          if (!r.ok) return setStatus(r.error, true);
          await afterChange('邮箱已更新');
        }}>确认换绑</button></div>` : html`<p class="uc-hint uc-notice">请先在「账号」页绑定邮箱后再换绑。</p>`)}
    ${card('ucQuestionCard', '设置密保', hasPassword ? html`${s.hasSecurityQuestion ? html`<p class="uc-hint">当前密保问题：${txt(s.securityQuestion)}</p>` : nothing}
      ${verifyBlock('question')}
      <input id="ucQuestion" maxlength="200" placeholder="你的第一本书主角叫什么名字？" />
      <input id="ucAnswer" maxlength="200" placeholder="密保答案" />
      <button type="button" class="vl-btn vl-btn--primary" id="ucQuestionSave" @click=${async () => {
        const proof = st!.proofs.get('question') as { password?: string } | undefined;
        if (!st!.unlocked.has('question') || !proof?.password) return setStatus('请先完成上方身份验证', true);
        const answer = val('ucAnswer');
        if (!answer) return setStatus('请填写密保答案', true);
        setStatus('保存密保…');
        const r = await call('/api/v1/user/security/question', 'PUT', { password: proof.password, question: val('ucQuestion') || '你的第一本书主角叫什么名字？', answer });
        if (!r.ok) return setStatus(r.error, true);
        await afterChange('密保已保存');
      }}>保存密保</button>` : html`<p class="uc-hint uc-notice">请先完成「设置 / 更改密码」后再配置密保。</p>`)}
    ${card('ucPasswordCard', hasPassword ? '更改密码' : '设置密码', html`${verifyBlock('password')}
      <input id="ucNewPassword" type="password" placeholder="新密码（至少 6 位）" autocomplete="new-password" />
      <input id="ucConfirmPassword" type="password" placeholder="再次输入新密码" autocomplete="new-password" />
      <button type="button" class="vl-btn vl-btn--primary" id="ucPasswordSave" @click=${async () => {
        if (!st!.unlocked.has('password')) return setStatus(hasPassword ? '请先完成上方身份验证' : '请先完成上方邮箱验证', true);
        const pw = (document.getElementById('ucNewPassword') as HTMLInputElement).value;
        const confirm = (document.getElementById('ucConfirmPassword') as HTMLInputElement).value;
        if (!pw) return setStatus('请输入新密码', true);
        if (pw.length < 6) return setStatus('密码至少 6 位', true);
        if (!confirm) return setStatus('请再次输入新密码', true);
        if (pw !== confirm) return setStatus('两次输入的密码不一致', true);
        const proof = st!.proofs.get('password') as Record<string, string> | undefined;
        const body = proof && 'password' in proof
          ? { oldPassword: proof.password, newPassword: pw, confirmPassword: confirm }
          : { newPassword: pw, confirmPassword: confirm, emailCode: proof?.emailCode ?? '' };
        setStatus('保存密码…');
        const r = await call('/api/v1/user/security/password', 'PUT', body);
        if (!r.ok) return setStatus(r.error, true);
        st!.unlocked.delete('password');
        st!.proofs.delete('password');
        (document.getElementById('ucNewPassword') as HTMLInputElement).value = '';
        (document.getElementById('ucConfirmPassword') as HTMLInputElement).value = '';
        await afterChange('密码已更新');
      }}>保存密码</button>`)}
    ${devicesCard()}
    ${deletion.pending ? nothing : deletionCard}`;
}

async function loadDevices(): Promise<void> {
  const r = await call('/api/v1/user/devices');
  if (!st) return;
  if (r.ok && Array.isArray(r.data.devices)) st.devices = r.data.devices.filter(isRecord);
  draw();
}

function devicesCard() {
  const list = st?.devices ?? [];
  return card('ucDevicesCard', '登入设备', html`<p class="uc-hint uc-warn">发现陌生设备时请立即移除并
      <a href="#ucPasswordCard" @click=${(e: Event) => {
        e.preventDefault();
        const target = document.getElementById('ucPasswordCard');
        target?.scrollIntoView({ behavior: 'smooth', block: 'center' });
        target?.classList.add('is-flash');
        setTimeout(() => target?.classList.remove('is-flash'), 1900);
      }}>修改密码</a></p>
    <button type="button" class="vl-btn" @click=${async () => { setStatus('刷新中…'); await loadDevices(); setStatus('已刷新'); }}>刷新</button>
    ${list.length === 0 ? html`<p class="uc-hint">暂无登入设备记录，完成一次登入后将显示在此。</p>`
      : html`<ul class="uc-devices">${list.map((d) => html`<li class="uc-device" data-device-id=${txt(d.id)}>
        <div><strong>${deviceName(d)}</strong>
          ${d.isCurrent ? html`<span class="uc-badge is-synced">本机</span>` : nothing}
          ${d.isOnline ? html`<span class="uc-badge">在线</span>` : nothing}
          ${staleDevice(d) ? html`<span class="uc-badge is-warn">超过 60 天未登录</span>` : nothing}</div>
        <small>${localDateTime(d.lastSeenAt)} · ${txt(d.lastRegion) || '未知地区'}</small>
        <button type="button" class="vl-btn vl-btn--danger" @click=${async () => {
          const ok = await showConfirm(d.isCurrent ? '确定移除此设备？本机将立即退出登入。' : '确定移除此设备的登入权限？该设备上的会话将立即失效。', {
            title: '移除设备', confirmText: '删除', danger: true,
          }).catch(() => false);
          if (!ok) return;
          setStatus('处理中…');
          const r = await call(`/api/v1/user/devices/${encodeURIComponent(txt(d.id))}`, 'DELETE');
          if (!r.ok) return setStatus(r.error || '移除失败', true);
          if (d.isCurrent) {
            // this device's session is gone: the next request takes the revoked-session path
            await refreshCurrentUser();
            return;
          }
          await afterChange('已删除设备');
        }}>删除</button></li>`)}</ul>`}`);
}

function deletionTemplate(del: Record<string, unknown>) {
  const u = currentUser();
  const s = sec(u);
  if (del.pending) {
    const days = Number(del.daysRemaining ?? del.graceDays ?? 7);
    return html`<section class="uc-card uc-banner" id="ucDeletionBanner"><h3>账号注销缓冲期</h3>
      <p>账号将在 ${Number.isFinite(days) ? days : 7} 天后注销，${localDateTime(del.effectiveAt)} 前可取消。</p>
      <button type="button" class="vl-btn vl-btn--primary" @click=${async () => {
        if (!(await showConfirm('确定取消账号注销？取消后账号与云资产将照常保留。', { title: '取消注销' }).catch(() => false))) return;
        setStatus('取消注销…');
        const r = await call('/api/v1/user/account/deletion/cancel', 'POST', {});
        if (!r.ok) return setStatus(r.error, true);
        if (isRecord(r.data.user)) mergeUser(r.data.user);
        await refreshCurrentUser({ silent: true });
        setStatus(txt(r.data.message) || '已取消注销');
      }}>取消注销</button></section>`;
  }
  const email = bound(u?.email);
  const phone = bound(u?.phone) && Boolean(st?.channels.phoneEnabled);
  if (!email && !phone) return card('ucDeletionCard', '注销账号', html`<p class="uc-hint uc-notice">请先在「账号」页绑定邮箱或手机号后再申请注销。</p>`);
  const channel = () => (email && phone ? ((document.querySelector('input[name="ucDelChannel"]:checked') as HTMLInputElement | null)?.value ?? 'email') : email ? 'email' : 'phone');
  return card('ucDeletionCard', '注销账号', html`
    ${email && phone ? html`<div class="uc-row">
        <label><input type="radio" name="ucDelChannel" value="email" checked /> 邮箱验证（${txt(s.emailMasked) || txt(u?.email)}）</label>
        <label><input type="radio" name="ucDelChannel" value="phone" /> 手机号验证（${txt(s.phoneMasked) || txt(u?.phone)}）</label></div>`
      : html`<p class="uc-hint">验证码将发送到${email ? `邮箱 ${txt(s.emailMasked) || txt(u?.email)}` : `手机号 ${txt(s.phoneMasked) || txt(u?.phone)}`}</p>`}
    <div class="uc-row"><input id="ucDeletionCode" inputmode="numeric" maxlength="6" placeholder="验证码" />
      ${codeButton('deletion', '获取验证码', () => sendCode('deletion', '/api/v1/user/account/deletion/send-code', { channel: channel() }, '发送验证码…', '验证码已发送'))}</div>
    <button type="button" class="vl-btn vl-btn--danger" id="ucDeletionRequest" @click=${async () => {
      const code = val('ucDeletionCode');
      if (!validCode(code)) return setStatus('验证码不正确', true);
      if (!(await showConfirm('确定申请注销账号？提交后有 7 天缓冲期，期间可登录并取消；期满后账号与全部云资产将被永久清空。', { title: '注销账号', confirmText: '申请注销', danger: true }).catch(() => false))) return;
      setStatus('提交注销申请…');
      const r = await call('/api/v1/user/account/deletion/request', 'POST', { channel: channel(), code });
      if (!r.ok) return setStatus(r.error, true);
      const message = txt(r.data.message) || '注销申请已提交。7 天内可重新登录并取消注销；期满后账号与云资产将被清空。';
      signOut();
      showToast(message);
    }}>申请注销账号</button>`);
}

async function loadNotices(): Promise<void> {
  const r = await call('/api/v1/user/moderation-notifications');
  if (!st) return;
  st.notices = r.ok && Array.isArray(r.data.items) ? r.data.items.filter(isRecord) : [];
  st.noticesError = r.ok ? '' : r.error || '加载失败';
  draw();
}

const NOTICE_STATUS: Record<string, string> = { pending: '正在审核', approved: '审核通过', rejected: '审核驳回' };

function systemPane() {
  const items = st?.notices;
  return html`<section class="uc-card"><h3>内容审核</h3>
      <p class="uc-hint">头像、书封与正文同步的审核状态与结果将显示在此。</p>
      <button type="button" class="vl-btn" @click=${() => void loadNotices()}>刷新</button>
      ${st?.noticesError ? html`<p class="uc-status is-error">${st.noticesError}</p>`
        : items === null ? html`<p class="uc-hint">加载中…</p>`
          : !items?.length ? html`<p class="uc-hint">暂无内容审核相关通知。</p>`
            : html`<ul class="uc-notices">${items.map((n) => html`<li class="uc-notice-item is-${txt(n.status)}">
              <div><span class="uc-badge">${txt(n.kindLabel)}</span> <span class="uc-badge">${NOTICE_STATUS[txt(n.status)] ?? txt(n.status)}</span>
                <strong>${txt(n.resourceLabel) || txt(n.kindLabel) || '内容'}</strong></div>
              ${n.previewText ? html`<p class="uc-preview">${Array.from(txt(n.previewText)).slice(0, 160).join('')}</p>` : nothing}
              ${n.status === 'rejected' && n.reviewerNote ? html`<p class="uc-note">${txt(n.reviewerNote)}</p>` : nothing}
              <small>${localDateTime(n.reviewedAt || n.createdAt)}</small></li>`)}</ul>`}
    </section>
    <section class="uc-card"><h3>法律与隐私</h3>
      <p><a href="./legal/privacy.html" target="_blank" rel="noopener noreferrer">《隐私政策》</a>
        <a href="./legal/terms.html" target="_blank" rel="noopener noreferrer">《用户服务协议》</a></p></section>`;
}

// ---- frame ----

function switchPane(p: Pane): void {
  if (!st) return;
  st.pane = p;
  st.status = { text: '', error: false };
  st.fieldErrors.clear();
  writeKey(PANE_KEY, p);
  draw();
  if (!signedIn()) return;
  if (p === 'cloud') void cloudSync.refresh().then(draw);
  if (p === 'system') void loadNotices();
  if (p === 'security') void refreshCurrentUser({ silent: true }).then(loadDevices);
}

function draw(): void {
  if (!st?.host.isConnected) return;
  const s = st;
  const signed = signedIn() && currentUser();
  const body = !signed ? html`<div class="uc-placeholder"><p class="uc-hint">登入后可管理账号、云项目与账号安全。</p></div>`
    : s.pane === 'cloud' ? cloudPane() : s.pane === 'security' ? securityPane() : s.pane === 'system' ? systemPane() : accountPane();
  render(html`<div class="user-center" data-pane=${s.pane}>
    <nav class="uc-nav" aria-label="用户中心">${PANES.map(([id, label]) => html`<button type="button" class="uc-nav__item ${s.pane === id ? 'is-active' : ''}"
      data-pane=${id} aria-current=${s.pane === id ? 'page' : 'false'} @click=${() => switchPane(id)}>${label}</button>`)}</nav>
    <div class="uc-main">
      <p class="uc-status ${s.status.error ? 'is-error' : ''}" id="userCenterStatus" role="status">${s.status.text}</p>
      ${body}
    </div>
    ${signed ? nothing : html`<div id="userCenterAuthEmbedHost" class="uc-auth-embed">
      <div class="uc-auth-embed__card"><i class="fa-solid fa-circle-user" aria-hidden="true"></i><p>尚未登入</p>
        <button type="button" class="vl-btn vl-btn--primary" @click=${() => openAuthView()}>登入 / 注册</button></div></div>`}
  </div>`, s.host);
}

async function fetchChannels(): Promise<void> {
  if (!st) return;
  const r = await call('/api/v1/user/auth/channels');
  const cfg = r.ok ? r.data : (ApiClient.config()?.auth as Record<string, unknown> | undefined) ?? {};
  const email = isRecord(cfg.email) ? cfg.email.enabled === true : false;
  const pb = isRecord(cfg.phoneBind) ? cfg.phoneBind : {};
  st.channels = {
    email,
    phoneAllowed: typeof pb.allowed === 'boolean' ? pb.allowed : pb.enabled === true,
    phoneEnabled: pb.enabled === true,
  };
}

/** Draws the user center into a container: a fresh user, the channels, an empty verification state. */
export async function renderUserCenter(host: HTMLElement, pane: Pane = storedPane()): Promise<void> {
  const keepScroll = st?.host === host ? host.scrollTop : 0;
  st = {
    host, pane, status: { text: '', error: false }, channels: { email: false, phoneAllowed: false, phoneEnabled: false },
    unlocked: new Set(), proofs: new Map(), fieldErrors: new Map(), devices: st?.host === host ? st.devices : [],
    notices: null, noticesError: '', running: new Set(), cooldowns: st?.cooldowns ?? new Map(), flash: false,
  };
  draw();
  if (signedIn()) {
    await Promise.all([refreshCurrentUser({ silent: true }), fetchChannels()]);
    if (st?.host !== host) return;
    draw();
    switchPane(pane);
  }
  host.scrollTop = keepScroll;
}

export function userCenterHost(): HTMLElement | null {
  return st?.host.isConnected ? st.host : null;
}

export function forgetUserCenter(host: HTMLElement): void {
  if (st?.host === host) st = null;
}

export function redrawUserCenter(): void {
  draw();
}
