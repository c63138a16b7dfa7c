// The account requests to the service. Each returns an ApiResult; a sign-in reply without a
// token and a user is malformed and changes nothing.

import { apiRequest, type ApiResult } from '../../../../services/api/client';
import { MSG_MALFORMED } from '../../../../services/api/errors';
import { toUser, type UserRecord } from '../../../../services/session/user';

const AUTH_TIMEOUT_MS = 20000;

export interface SignInReply { token: string; user: UserRecord; sessionConflict: boolean; sessionConflictMessage?: string }

export type SignInResult = { ok: true; reply: SignInReply } | { ok: false; result: ApiResult; error: string };

function signInReply(r: ApiResult, fallback: string): SignInResult {
  if (!r.ok) return { ok: false, result: r, error: r.error || fallback };
  const token = typeof r.data.token === 'string' ? r.data.token.trim() : '';
  const user = toUser(r.data.user);
  if (!token || !user) return { ok: false, result: r, error: MSG_MALFORMED };
  const msg = r.data.sessionConflictMessage;
  return {
    ok: true,
    reply: { token, user, sessionConflict: r.data.sessionConflict === true, sessionConflictMessage: typeof msg === 'string' ? msg : undefined },
  };
}

export async function passwordSignIn(account: string, password: string): Promise<SignInResult> {
  const r = await apiRequest('/api/v1/user/login/password', { method: 'POST', body: { account, password }, fallbackError: '登入失败', timeoutMs: AUTH_TIMEOUT_MS });
  return signInReply(r, '登入失败');
}

export type CodeTarget = { channel: 'email'; email: string } | { channel: 'phone'; phone: string };

export async function codeSignIn(target: CodeTarget, code: string): Promise<SignInResult> {
  const r = await apiRequest('/api/v1/user/login', { method: 'POST', body: { ...target, code }, fallbackError: '登入失败', timeoutMs: AUTH_TIMEOUT_MS });
  return signInReply(r, '登入失败');
}

export interface Registration { nickname: string; password: string; confirmPassword: string; code: string }

export async function register(target: CodeTarget, reg: Registration): Promise<SignInResult> {
  const r = await apiRequest('/api/v1/user/register', { method: 'POST', body: { ...reg, ...target }, fallbackError: '注册失败', timeoutMs: AUTH_TIMEOUT_MS });
  return signInReply(r, '注册失败');
}

export async function sendCode(target: CodeTarget, purpose: 'login' | 'register'): Promise<ApiResult> {
  const path = target.channel === 'email' ? '/api/v1/user/email/send' : '/api/v1/user/sms/send';
  const body = target.channel === 'email' ? { email: target.email, purpose } : { phone: target.phone, purpose };
  return apiRequest(path, { method: 'POST', body, headerMode: 'json', fallbackError: '发送失败', timeoutMs: AUTH_TIMEOUT_MS });
}

export async function lookupReset(account: string): Promise<ApiResult> {
  return apiRequest('/api/v1/user/password-reset/lookup', { method: 'POST', body: { account }, headerMode: 'json', fallbackError: '查询失败', timeoutMs: AUTH_TIMEOUT_MS });
}

export async function confirmReset(body: { account: string; answer: string; newPassword: string; confirmPassword: string }): Promise<ApiResult> {
  return apiRequest('/api/v1/user/password-reset/confirm', { method: 'POST', body, headerMode: 'json', fallbackError: '重置失败', timeoutMs: AUTH_TIMEOUT_MS });
}
