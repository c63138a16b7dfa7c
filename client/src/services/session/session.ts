// The account session of this window: token and user, sign-in, sign-out, the current-user
// refresh, the revoked session, and the page events other features listen to. The token and
// profile live in local storage, shared by every window: a sign-in or sign-out in one window is
// followed by the others through the storage event.

import { showToast } from '../../core/shell';
import { apiRequest, MSG_SESSION_REVOKED, setSessionPorts, TOKEN_KEY } from '../api/client';
import { readJson, readKey, removeKey, writeKey, isRecord } from '../../core/storage';
import { PENDING_AVATAR_PREFIX, profileForCache, SESSION_AVATAR_PREFIX, toUser, type UserRecord } from './user';

export const PROFILE_KEY = 'vellam_user_profile';
export const CONSENT_KEY = 'vellam_legal_auto_login_agreed_v1';
export const ME_PATH = '/api/v1/user/me';

let token: string | null = null;
let user: UserRecord | null = null;
const listeners = new Set<() => void>();
let openSignIn: () => void = () => {};

export function currentUser(): UserRecord | null {
  return user;
}

export function currentToken(): string | null {
  return token;
}

export function signedIn(): boolean {
  return Boolean(token);
}

/** Called after every change of the user shown (header, account panel). */
export function onUserChange(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** The sign-in view opener used after a revoked session (set by the view, avoiding a cycle). */
export function setSignInOpener(fn: () => void): void {
  openSignIn = fn;
}

function notify(silent: boolean): void {
  for (const fn of listeners) {
    try { fn(); } catch (e) { console.warn('[session] 刷新账号显示失败', e); }
  }
  if (!silent) window.dispatchEvent(new CustomEvent('vellam:user-session', { detail: { user, silent } }));
}

function fireAuthChanged(): void {
  window.dispatchEvent(new CustomEvent('vellam:auth-changed'));
}

export function sessionAvatar(id: string): string | null {
  return readKey(SESSION_AVATAR_PREFIX + id, 'session');
}

export function pendingAvatar(id: string): string | null {
  return readKey(PENDING_AVATAR_PREFIX + id, 'session');
}

function cacheProfile(u: UserRecord): void {
  if (!writeKey(PROFILE_KEY, JSON.stringify(profileForCache(u)))) writeKey(PROFILE_KEY, JSON.stringify(profileForCache(u, false)));
}

function adoptUser(u: UserRecord): void {
  user = u;
  if (typeof u.avatar === 'string' && u.avatar) {
    writeKey(SESSION_AVATAR_PREFIX + u.id, u.avatar, 'session');
    removeKey(PENDING_AVATAR_PREFIX + u.id, 'session');
  }
  cacheProfile(u);
}

function cachedProfile(): UserRecord | null {
  const u = toUser(readJson(PROFILE_KEY));
  if (u && !u.avatar) {
    const a = sessionAvatar(u.id);
    if (a) u.avatar = a;
  }
  return u;
}

/** Stores the new session's token and user and tells everyone (step 1 of an established session). */
export function startSession(newToken: string, newUser: UserRecord): void {
  token = newToken;
  adoptUser(newUser);
  // The profile goes first: other windows read it when they see the token change.
  writeKey(TOKEN_KEY, newToken);
  writeKey(CONSENT_KEY, '1');
  fireAuthChanged();
  notify(false);
}

function dropSession(): void {
  token = null;
  user = null;
  removeKey(TOKEN_KEY);
  removeKey(PROFILE_KEY);
}

export function signOut(): void {
  dropSession();
  fireAuthChanged();
  notify(false);
}

/** A revoked session: signs out here (and through storage in every other window), warns, offers sign-in. */
export function handleSessionRevoked(message: string = MSG_SESSION_REVOKED): void {
  const was = signedIn();
  dropSession();
  if (was) {
    fireAuthChanged();
    notify(false);
  }
  showToast(message || MSG_SESSION_REVOKED, 'error');
  openSignIn();
}

/** Merges a partial update into the current user (the user center's edits). */
export function mergeUser(patch: Partial<UserRecord>): void {
  if (!user) return;
  const merged = toUser({ ...user, ...patch, id: user.id });
  if (!merged) return;
  adoptUser(merged);
  notify(false);
}

/** Asks the service who is signed in. Only a 401 ends the session; other failures keep the user. */
export async function refreshCurrentUser(opts: { silent?: boolean } = {}): Promise<void> {
  const silent = Boolean(opts.silent);
  if (!token) {
    user = null;
    notify(silent);
    return;
  }
  const sent = token;
  const r = await apiRequest(ME_PATH, { timeoutMs: 15000 });
  if (token !== sent) return;
  if (r.ok) {
    const u = toUser(isRecord(r.data.user) ? r.data.user : r.data);
    if (!u) {
      console.warn('[session] 账号信息无法识别');
      return;
    }
    adoptUser(u);
    notify(silent);
    return;
  }
  if (r.status === 401 && r.code !== 'session_revoked') signOut();
}

/** Follows another window's sign-in and sign-out. */
function onStorage(e: StorageEvent): void {
  if (e.key === TOKEN_KEY || e.key === null) {
    const next = readKey(TOKEN_KEY);
    if (next === token) return;
    token = next;
    user = next ? cachedProfile() : null;
    fireAuthChanged();
    notify(false);
  } else if (e.key === PROFILE_KEY && token) {
    const u = cachedProfile();
    if (u) {
      const first = !user;
      user = u;
      notify(!first);
    }
  }
}

/** Boot: adopt the stored token and cached profile; refresh the user when a token exists. */
export function startSessionState(): { hadToken: boolean } {
  setSessionPorts({ token: () => token, onRevoked: handleSessionRevoked });
  token = readKey(TOKEN_KEY);
  user = token ? cachedProfile() : null;
  window.addEventListener('storage', onStorage);
  if (token) void refreshCurrentUser();
  return { hadToken: Boolean(token) };
}

export function consentGiven(): boolean {
  return readKey(CONSENT_KEY) === '1';
}

export function storeConsent(): void {
  writeKey(CONSENT_KEY, '1');
}
