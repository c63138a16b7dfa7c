// The signed-in user as the page reads it, and how it is shown: display name, account line,
// avatar. The cached profile (`vellam_user_profile`) leaves out `usage` and `security`, and keeps
// `avatar` only as a string of 1 to 4096 characters.

import { isRecord } from '../../core/storage';

export interface UserRecord {
  id: string;
  nickname?: string;
  username?: string;
  email?: string;
  phone?: string;
  avatar?: string;
  [key: string]: unknown;
}

export const AVATAR_MAX = 4096;
export const SESSION_AVATAR_PREFIX = 'vellam_session_avatar_';
export const PENDING_AVATAR_PREFIX = 'vellam_pending_avatar_';

/** A user record from a reply, or null when it has no id. */
export function toUser(raw: unknown): UserRecord | null {
  if (!isRecord(raw)) return null;
  const id = raw.id;
  if ((typeof id !== 'string' || !id.trim()) && (typeof id !== 'number' || !Number.isFinite(id))) return null;
  const user: UserRecord = { ...raw, id: String(id) };
  for (const k of ['nickname', 'username', 'email', 'phone', 'avatar'] as const) {
    if (user[k] !== undefined && typeof user[k] !== 'string') delete user[k];
  }
  return user;
}

export function profileForCache(user: UserRecord, withAvatar = true): Record<string, unknown> {
  const { usage: _u, security: _s, avatar, ...rest } = user;
  const keep = withAvatar && typeof avatar === 'string' && avatar.length >= 1 && avatar.length <= AVATAR_MAX;
  return keep ? { ...rest, avatar } : rest;
}

const str = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

export function displayName(user: UserRecord | null): string {
  if (!user) return '登入';
  return str(user.nickname) || str(user.phone) || str(user.email) || `用户#${user.id}`;
}

export function accountLine(user: UserRecord): string {
  const username = str(user.username);
  if (username) return `@${username}`;
  return str(user.email) || str(user.phone) || `ID ${user.id}`;
}

/** The avatar image, or null when the initial is shown instead. */
export function avatarImage(user: UserRecord, pending: string | null, session: string | null): string | null {
  return str(user.avatar) || pending || session || null;
}

export function avatarInitial(user: UserRecord): string {
  return Array.from(displayName(user))[0]?.toUpperCase() ?? '?';
}
