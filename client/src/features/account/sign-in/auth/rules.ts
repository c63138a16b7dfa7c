// What the sign-in, registration and reset forms check before they send anything, and how a
// code-sending failure is worded. Each check gives the message to show, or null when fine.

import { accountKind, normalizeAccount } from '../accounts/account';
import type { CodeChannels } from './channels';
import type { CodeTarget } from './requests';
import { MSG_AGREE } from '../../legal';

export { MSG_AGREE };

export const MSG_CODE_ACCOUNT = '验证码登入请填写邮箱或手机号';
export const MSG_REG_ACCOUNT = '请填写邮箱或手机号';
export const MSG_BAD_PHONE = '请输入正确的 11 位手机号';
export const MSG_NO_CODE = '请输入验证码';

/** The code target of an account, or the message when the account cannot receive a code. */
export function codeTarget(raw: string, purpose: 'login' | 'register', channels?: CodeChannels): CodeTarget | string {
  const kind = accountKind(raw);
  if (kind === 'username') {
    const v = raw.trim();
    if (/\d/.test(v) && !v.includes('@')) return MSG_BAD_PHONE;
    return purpose === 'register' ? MSG_REG_ACCOUNT : MSG_CODE_ACCOUNT;
  }
  if (channels && kind === 'email' && !channels.email) return '邮箱验证码通道未开启';
  if (channels && kind === 'phone' && !channels.phone) return '手机验证码通道未开启';
  const account = normalizeAccount(raw);
  return kind === 'email' ? { channel: 'email', email: account } : { channel: 'phone', phone: account };
}

export function checkPasswordSignIn(account: string, password: string, agreed: boolean): string | null {
  if (!account.trim()) return '请输入邮箱、用户名或手机号';
  if (!password) return '请输入密码';
  if (!agreed) return MSG_AGREE;
  return null;
}

export function checkCodeSignIn(account: string, code: string, agreed: boolean): string | null {
  if (accountKind(account) === 'username') return MSG_CODE_ACCOUNT;
  if (!code.trim()) return MSG_NO_CODE;
  if (!agreed) return MSG_AGREE;
  return null;
}

export interface RegisterForm { nickname: string; account: string; password: string; confirm: string; code: string; agreed: boolean }

export function checkRegistration(f: RegisterForm): string | null {
  if (!f.nickname.trim()) return '请填写笔名';
  const target = codeTarget(f.account, 'register');
  if (typeof target === 'string') return target;
  if (!f.password) return '请设置密码';
  if (f.password !== f.confirm) return '两次输入的密码不一致';
  if (!f.code.trim()) return MSG_NO_CODE;
  if (!f.agreed) return MSG_AGREE;
  return null;
}

export function checkReset(account: string, answer: string, password: string, confirm: string): string | null {
  if (!account.trim() || !answer.trim() || !password) return '请填写账号、密保答案与新密码';
  if (password !== confirm) return '两次输入的新密码不一致';
  return null;
}

/** A code-sending error without any mention of the SMS provider. */
export function sendErrorText(text: string): string {
  return text.replace(/（阿里云[^）]*）/g, '').replace(/阿里云[^，。；]*[，。；]?/g, '').trim() || '发送失败';
}
