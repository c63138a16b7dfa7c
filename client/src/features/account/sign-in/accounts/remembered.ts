// Remembered accounts (`vellam_saved_accounts`): at most 8, newest sign-in first, at most one with
// auto sign-in. Passwords never live here (see secrets.ts); a readable `password` left by earlier
// versions is moved into the protected store once and removed.

import { isRecord, readJson, writeKey } from '../../../../core/storage';
import { deleteSecret, readSecret, storeSecret } from './secrets';

export const SAVED_ACCOUNTS_KEY = 'vellam_saved_accounts';
export const SAVED_ACCOUNTS_MAX = 8;

export interface RememberedAccount {
  account: string;
  rememberPassword: boolean;
  autoLogin: boolean;
  lastUsedAt: string;
}

interface StoredEntry extends RememberedAccount { legacyPassword?: string }

function parseEntries(raw: unknown): StoredEntry[] {
  if (!Array.isArray(raw)) return [];
  const out: StoredEntry[] = [];
  for (const e of raw) {
    if (!isRecord(e) || typeof e.account !== 'string' || !e.account.trim()) continue;
    const remember = e.rememberPassword === true;
    const entry: StoredEntry = {
      account: e.account.trim(),
      rememberPassword: remember,
      autoLogin: remember && e.autoLogin === true,
      lastUsedAt: typeof e.lastUsedAt === 'string' ? e.lastUsedAt : '',
    };
    if (typeof e.password === 'string' && e.password) entry.legacyPassword = e.password;
    out.push(entry);
  }
  return out;
}

export function readRemembered(): RememberedAccount[] {
  return parseEntries(readJson(SAVED_ACCOUNTS_KEY)).map(({ legacyPassword: _p, ...e }) => e);
}

export function writeRemembered(list: readonly RememberedAccount[]): void {
  const clean = list.slice(0, SAVED_ACCOUNTS_MAX).map(({ account, rememberPassword, autoLogin, lastUsedAt }) => ({
    account, rememberPassword, autoLogin: rememberPassword && autoLogin, lastUsedAt,
  }));
  writeKey(SAVED_ACCOUNTS_KEY, JSON.stringify(clean));
}

const time = (e: RememberedAccount) => Date.parse(e.lastUsedAt) || 0;

export function byRecentUse(list: readonly RememberedAccount[]): RememberedAccount[] {
  return [...list].sort((a, b) => time(b) - time(a));
}

/** The account the sign-in view starts with: the auto sign-in one, else the most recent. */
export function preferredAccount(list: readonly RememberedAccount[]): RememberedAccount | null {
  const sorted = byRecentUse(list);
  return sorted.find((e) => e.autoLogin && e.rememberPassword) ?? sorted[0] ?? null;
}

/** The list after a password sign-in: the account first, auto sign-in cleared elsewhere, at most 8. */
export function afterPasswordSignIn(
  list: readonly RememberedAccount[], account: string, opts: { rememberPassword: boolean; autoLogin: boolean }, now: Date,
): RememberedAccount[] {
  const autoLogin = opts.rememberPassword && opts.autoLogin;
  const entry: RememberedAccount = { account, rememberPassword: opts.rememberPassword, autoLogin, lastUsedAt: now.toISOString() };
  const others = list.filter((e) => e.account !== account).map((e) => (autoLogin ? { ...e, autoLogin: false } : e));
  return [entry, ...others].slice(0, SAVED_ACCOUNTS_MAX);
}

export function withoutPassword(list: readonly RememberedAccount[], account: string): RememberedAccount[] {
  return list.map((e) => (e.account === account ? { ...e, rememberPassword: false, autoLogin: false } : e));
}

/** Remembers a password sign-in; the password goes to the protected store or is forgotten. */
export async function rememberSignIn(account: string, password: string, opts: { rememberPassword: boolean; autoLogin: boolean }): Promise<void> {
  const before = readRemembered();
  let list = afterPasswordSignIn(before, account, opts, new Date());
  if (opts.rememberPassword && (await storeSecret(account, password))) {
    writeRemembered(list);
  } else {
    list = withoutPassword(list, account);
    writeRemembered(list);
    await deleteSecret(account);
  }
  const kept = new Set(list.map((e) => e.account));
  for (const e of before) if (!kept.has(e.account) && e.rememberPassword) await deleteSecret(e.account);
}

export async function forgetPassword(account: string): Promise<void> {
  writeRemembered(withoutPassword(readRemembered(), account));
  await deleteSecret(account);
}

export async function rememberedPassword(entry: RememberedAccount): Promise<string | null> {
  return entry.rememberPassword ? readSecret(entry.account) : null;
}

/** Moves readable passwords of earlier versions into the protected store, or drops them. */
export async function migrateLegacyPasswords(): Promise<void> {
  const entries = parseEntries(readJson(SAVED_ACCOUNTS_KEY));
  if (!entries.some((e) => e.legacyPassword)) return;
  const out: RememberedAccount[] = [];
  for (const { legacyPassword, ...e } of entries) {
    if (legacyPassword && !(await storeSecret(e.account, legacyPassword))) out.push({ ...e, rememberPassword: false, autoLogin: false });
    else out.push(legacyPassword ? { ...e, rememberPassword: true } : e);
  }
  writeRemembered(out);
}
