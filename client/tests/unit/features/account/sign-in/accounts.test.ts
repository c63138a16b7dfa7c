import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountKind, maskAccount, normalizeAccount } from '../../../../../src/features/account/sign-in/accounts/account';
import {
  afterPasswordSignIn, migrateLegacyPasswords, preferredAccount, readRemembered, SAVED_ACCOUNTS_KEY, type RememberedAccount,
} from '../../../../../src/features/account/sign-in/accounts/remembered';
import { cooldownLeft, paintCooldown, retryAfterSeconds, startCooldown } from '../../../../../src/features/account/sign-in/auth/cooldown';
import { checkRegistration, codeTarget, sendErrorText } from '../../../../../src/features/account/sign-in/auth/rules';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('account text', () => {
  it.each([
    ['+86 138 0013 8000', '13800138000', 'phone'],
    ['8613800138000', '13800138000', 'phone'],
    [' 138-0013-8000 ', '13800138000', 'phone'],
    ['  Writer@Example.CN ', 'writer@example.cn', 'email'],
    ['qingshan', 'qingshan', 'username'],
    ['12345', '12345', 'username'],
  ])('%j normalises to %j (%s)', (raw, normal, kind) => {
    expect(normalizeAccount(raw)).toBe(normal);
    expect(accountKind(raw)).toBe(kind);
  });

  it.each([
    ['ab@example.cn', 'a******@example.cn'],
    ['hello@example.cn', 'he******o@example.cn'],
    ['13800138000', '138******00'],
    ['abc', 'a***'],
    ['qingshan', 'qi******an'],
  ])('masks %j as %j', (account, masked) => {
    expect(maskAccount(account)).toBe(masked);
  });
});

describe('remembered accounts', () => {
  const entry = (account: string, day: number, extra: Partial<RememberedAccount> = {}): RememberedAccount => ({
    account, rememberPassword: false, autoLogin: false, lastUsedAt: new Date(Date.UTC(2025, 0, day)).toISOString(), ...extra,
  });

  it('a ninth account drops the least recently used one', () => {
    const list = Array.from({ length: 8 }, (_, i) => entry(`u${i}@a.cn`, 20 - i));
    const next = afterPasswordSignIn(list, 'new@a.cn', { rememberPassword: false, autoLogin: false }, new Date());
    expect(next).toHaveLength(8);
    expect(next[0].account).toBe('new@a.cn');
    expect(next.map((e) => e.account)).not.toContain('u7@a.cn');
  });

  it('setting auto sign-in on one account clears it on all others; it needs remember-password', () => {
    const list = [entry('a@a.cn', 1, { rememberPassword: true, autoLogin: true }), entry('b@a.cn', 2)];
    const next = afterPasswordSignIn(list, 'b@a.cn', { rememberPassword: true, autoLogin: true }, new Date());
    expect(next.filter((e) => e.autoLogin).map((e) => e.account)).toEqual(['b@a.cn']);
    const without = afterPasswordSignIn(list, 'c@a.cn', { rememberPassword: false, autoLogin: true }, new Date());
    expect(without[0].autoLogin).toBe(false);
    expect(without.find((e) => e.account === 'a@a.cn')?.autoLogin).toBe(true);
  });

  it('prefers the auto sign-in account, else the most recent', () => {
    const list = [entry('old@a.cn', 1, { rememberPassword: true, autoLogin: true }), entry('new@a.cn', 9)];
    expect(preferredAccount(list)?.account).toBe('old@a.cn');
    expect(preferredAccount([entry('x@a.cn', 1), entry('y@a.cn', 5)])?.account).toBe('y@a.cn');
  });

  it('reads an unreadable value as empty and drops entries without an account', () => {
    localStorage.setItem(SAVED_ACCOUNTS_KEY, '{not json');
    expect(readRemembered()).toEqual([]);
    localStorage.setItem(SAVED_ACCOUNTS_KEY, JSON.stringify([{ rememberPassword: true }, { account: ' a@a.cn ', autoLogin: true }]));
    expect(readRemembered()).toEqual([{ account: 'a@a.cn', rememberPassword: false, autoLogin: false, lastUsedAt: '' }]);
  });

  it('without a protected store, a legacy readable password is removed and not remembered', async () => {
    localStorage.setItem(SAVED_ACCOUNTS_KEY, JSON.stringify([
      { account: 'a@a.cn', password: 'hunter22', rememberPassword: true, autoLogin: true, lastUsedAt: '2025-01-01T00:00:00.000Z' },
    ]));
    await migrateLegacyPasswords();
    const raw = localStorage.getItem(SAVED_ACCOUNTS_KEY)!;
    expect(raw).not.toContain('hunter22');
    expect(JSON.parse(raw)).toEqual([{ account: 'a@a.cn', rememberPassword: false, autoLogin: false, lastUsedAt: '2025-01-01T00:00:00.000Z' }]);
  });

  it('on the desktop, a legacy password moves into the protected store', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__VELLAM_HOST__ = { invoke } as unknown as NonNullable<Window['__VELLAM_HOST__']>;
    try {
      localStorage.setItem(SAVED_ACCOUNTS_KEY, JSON.stringify([{ account: 'a@a.cn', password: 'hunter22', rememberPassword: true, autoLogin: true }]));
      await migrateLegacyPasswords();
      expect(invoke).toHaveBeenCalledWith('secret_set', { service: 'com.vellam.studio', account: 'a@a.cn', secret: 'hunter22' });
      expect(localStorage.getItem(SAVED_ACCOUNTS_KEY)).not.toContain('hunter22');
      expect(readRemembered()[0]).toMatchObject({ rememberPassword: true, autoLogin: true });
    } finally {
      delete window.__VELLAM_HOST__;
    }
  });
});

describe('code-sending cooldown', () => {
  afterEach(() => vi.useRealTimers());

  it.each([[45, 45], [12.2, 13], [0, 120], [-5, 120], [undefined, 120], ['abc', 120]])('retry_after %j waits %d s', (v, s) => {
    expect(retryAfterSeconds(v)).toBe(s);
  });

  it('a 45 s wait survives a reload (session storage) and ends on time', () => {
    const t0 = Date.UTC(2025, 0, 1);
    startCooldown('login', retryAfterSeconds(45), t0);
    // A reloaded page has only session storage to go on.
    const btn = document.createElement('button');
    btn.dataset.sendCodeKey = 'login';
    expect(paintCooldown(btn, '发送验证码', t0 + 10_000)).toBe(true);
    expect(btn.disabled).toBe(true);
    expect(btn.textContent).toBe('发送验证码（35秒）');
    expect(btn.classList.contains('btn-send-code--cooldown')).toBe(true);
    expect(paintCooldown(btn, '发送验证码', t0 + 45_000)).toBe(false);
    expect(btn.disabled).toBe(false);
    expect(btn.textContent).toBe('发送验证码');
    expect(cooldownLeft('login', t0 + 45_000)).toBe(0);
  });

  it('keys by the button id when no data key is set', () => {
    startCooldown('bindSendBtn', 30, 1000);
    const btn = document.createElement('button');
    btn.id = 'bindSendBtn';
    expect(paintCooldown(btn, '获取验证码', 2000)).toBe(true);
  });
});

describe('form checks', () => {
  it.each([
    ['138001', 'login', '请输入正确的 11 位手机号'],
    ['qingshan', 'login', '验证码登入请填写邮箱或手机号'],
    ['qingshan', 'register', '请填写邮箱或手机号'],
  ] as const)('%j cannot receive a %s code', (raw, purpose, msg) => {
    expect(codeTarget(raw, purpose)).toBe(msg);
  });

  it('picks the channel and refuses a switched-off one', () => {
    expect(codeTarget('A@B.cn', 'login')).toEqual({ channel: 'email', email: 'a@b.cn' });
    expect(codeTarget('+86 13800138000', 'register')).toEqual({ channel: 'phone', phone: '13800138000' });
    expect(codeTarget('13800138000', 'login', { email: true, phone: false })).toBe('手机验证码通道未开启');
    expect(codeTarget('a@b.cn', 'login', { email: false, phone: true })).toBe('邮箱验证码通道未开启');
  });

  it('registration checks run in order', () => {
    const ok = { nickname: '青山', account: 'a@b.cn', password: 'secret1', confirm: 'secret1', code: '123456', agreed: true };
    expect(checkRegistration(ok)).toBeNull();
    expect(checkRegistration({ ...ok, nickname: ' ' })).toBe('请填写笔名');
    expect(checkRegistration({ ...ok, confirm: 'other' })).toBe('两次输入的密码不一致');
    expect(checkRegistration({ ...ok, agreed: false })).toBe('请先阅读并同意用户服务协议与隐私政策');
  });

  it('removes mentions of the SMS provider from send errors', () => {
    expect(sendErrorText('短信发送失败（阿里云 isv.BUSINESS_LIMIT_CONTROL）')).toBe('短信发送失败');
    expect(sendErrorText('阿里云短信服务异常，请稍后再试')).toBe('请稍后再试');
  });
});
