// What the sign-in view's buttons do: sign in by password or code, send a code, register, look up
// and answer the security question. Each checks its form first, shows progress and the outcome
// in the status line, and ignores a second press while a request runs.

import { showToast } from '../../../../core/shell';
import { normalizeAccount } from '../accounts/account';
import { rememberSignIn } from '../accounts/remembered';
import { startSession } from '../../../../services/session/session';
import { codeChannels } from './channels';
import { cooldownLeft, retryAfterSeconds, startCooldown, DEFAULT_COOLDOWN_S } from './cooldown';
import type { AuthForm } from './form';
import { codeSignIn, confirmReset, lookupReset, passwordSignIn, register, sendCode, type SignInReply } from './requests';
import { checkCodeSignIn, checkPasswordSignIn, checkRegistration, checkReset, codeTarget, sendErrorText } from './rules';

export const MSG_DEV_HINT = '开发模式：验证码已写入服务日志';
export const MSG_SESSION_CONFLICT = '已在其他电脑登入，原设备将被退出';

export interface ViewPort {
  form: AuthForm;
  redraw(): void;
  close(): void;
}

function status(v: ViewPort, text: string, error = false): void {
  v.form.status = text;
  v.form.statusError = error;
  v.redraw();
}

async function run(v: ViewPort, work: () => Promise<void>): Promise<void> {
  if (v.form.busy) return;
  v.form.busy = true;
  try {
    await work();
  } finally {
    v.form.busy = false;
    v.redraw();
  }
}

async function establish(v: ViewPort, reply: SignInReply, remember?: { account: string; password: string }): Promise<void> {
  startSession(reply.token, reply.user);
  if (remember) {
    await rememberSignIn(remember.account, remember.password, {
      rememberPassword: v.form.rememberPassword, autoLogin: v.form.rememberPassword && v.form.autoLogin,
    }).catch((e) => console.warn('[accounts] 记住账号失败', e));
  }
  if (reply.sessionConflict) showToast(reply.sessionConflictMessage?.trim() || MSG_SESSION_CONFLICT, 'info');
  v.close();
}

export function submitPassword(v: ViewPort): Promise<void> {
  const f = v.form;
  const problem = checkPasswordSignIn(f.account, f.password, f.agreed);
  if (problem) {
    status(v, problem, true);
    return Promise.resolve();
  }
  return run(v, async () => {
    status(v, '登入中…');
    const account = normalizeAccount(f.account);
    const r = await passwordSignIn(account, f.password);
    if (!r.ok) return status(v, r.error, true);
    await establish(v, r.reply, { account, password: f.password });
  });
}

export function submitCode(v: ViewPort): Promise<void> {
  const f = v.form;
  const problem = checkCodeSignIn(f.account, f.code, f.agreed);
  if (problem) {
    status(v, problem, true);
    return Promise.resolve();
  }
  const target = codeTarget(f.account, 'login');
  if (typeof target === 'string') {
    status(v, target, true);
    return Promise.resolve();
  }
  return run(v, async () => {
    status(v, '登入中…');
    const r = await codeSignIn(target, f.code.trim());
    if (!r.ok) return status(v, r.error, true);
    await establish(v, r.reply);
  });
}

export function submitRegistration(v: ViewPort): Promise<void> {
  const f = v.form;
  const problem = checkRegistration({
    nickname: f.nickname, account: f.regAccount, password: f.regPassword, confirm: f.regConfirm, code: f.regCode, agreed: f.agreed,
  });
  const target = codeTarget(f.regAccount, 'register');
  if (problem || typeof target === 'string') {
    status(v, problem ?? (target as string), true);
    return Promise.resolve();
  }
  return run(v, async () => {
    status(v, '注册中…');
    const r = await register(target, {
      nickname: f.nickname.trim(), password: f.regPassword, confirmPassword: f.regConfirm, code: f.regCode.trim(),
    });
    if (!r.ok) return status(v, r.error, true);
    await establish(v, r.reply);
  });
}

const sending = new Set<string>();

/** Sends a code for the login or register form; `key` is the button's cooldown key. */
export async function sendCodeFor(v: ViewPort, purpose: 'login' | 'register', key: string): Promise<void> {
  if (sending.has(key) || cooldownLeft(key) > 0) return;
  const raw = purpose === 'login' ? v.form.account : v.form.regAccount;
  const channels = codeChannels();
  const target = codeTarget(raw, purpose, channels);
  if (typeof target === 'string') return status(v, target, true);
  sending.add(key);
  v.redraw();
  try {
    status(v, '发送中…');
    const r = await sendCode(target, purpose);
    if (r.status === 429) startCooldown(key, retryAfterSeconds(r.retryAfter));
    if (!r.ok) return status(v, sendErrorText(r.error), true);
    const dev = r.data.dev === true || r.data.dev === 1 || r.data.dev === 'true';
    const devHint = typeof r.data.devHint === 'string' && r.data.devHint.trim() ? r.data.devHint.trim() : MSG_DEV_HINT;
    startCooldown(key, DEFAULT_COOLDOWN_S);
    status(v, dev ? devHint : target.channel === 'email' ? '验证码已发送到邮箱' : '验证码已发送到手机');
  } finally {
    sending.delete(key);
    v.redraw();
  }
}

export function isSending(key: string): boolean {
  return sending.has(key);
}

export function lookupQuestion(v: ViewPort): Promise<void> {
  const f = v.form;
  if (!f.resetAccount.trim()) {
    status(v, '请输入邮箱或用户名', true);
    return Promise.resolve();
  }
  return run(v, async () => {
    status(v, '查询中…');
    const r = await lookupReset(normalizeAccount(f.resetAccount));
    if (!r.ok) {
      f.question = '';
      return status(v, r.error, true);
    }
    const question = typeof r.data.securityQuestion === 'string' ? r.data.securityQuestion.trim() : '';
    if (!question) return status(v, '该账号未设置密保问题，无法通过此方式找回', true);
    f.question = question;
    const masked = typeof r.data.emailMasked === 'string' ? r.data.emailMasked.trim() : '';
    status(v, masked ? `已找到账号（${masked}）` : '请回答密保问题');
  });
}

export function submitReset(v: ViewPort): Promise<void> {
  const f = v.form;
  const problem = checkReset(f.resetAccount, f.answer, f.newPassword, f.newConfirm);
  if (problem) {
    status(v, problem, true);
    return Promise.resolve();
  }
  return run(v, async () => {
    status(v, '提交中…');
    const account = normalizeAccount(f.resetAccount);
    const r = await confirmReset({ account, answer: f.answer.trim(), newPassword: f.newPassword, confirmPassword: f.newConfirm });
    if (!r.ok) return status(v, r.error, true);
    f.mode = 'password';
    f.account = account;
    f.password = '';
    f.answer = f.newPassword = f.newConfirm = f.question = '';
    status(v, '密码已重置，请使用新密码登入');
  });
}
