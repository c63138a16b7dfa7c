import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readRemembered, rememberSignIn, SAVED_ACCOUNTS_KEY } from '../../../../../src/features/account/sign-in/accounts/remembered';
import { CONSENT_KEY, signOut, startSessionState } from '../../../../../src/services/session/session';

// Each start runs a fresh copy of the auto sign-in module (it runs once per page).
// The desktop host's secret store, as the host commands see it.
const secrets = new Map<string, string>();
let secretSetFails = false;
const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
  const account = String(args.account);
  if (cmd === 'secret_get') return secrets.get(account) ?? null;
  if (cmd === 'secret_set') {
    if (secretSetFails) throw new Error('secret service unavailable');
    secrets.set(account, String(args.secret));
    return null;
  }
  if (cmd === 'secret_delete') return void secrets.delete(account);
  throw new Error(`unexpected ${cmd}`);
});

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

startSessionState();

beforeEach(() => {
  localStorage.clear();
  secrets.clear();
  secretSetFails = false;
  invoke.mockClear();
  signOut();
  window.__VELLAM_HOST__ = { invoke } as unknown as NonNullable<Window['__VELLAM_HOST__']>;
});

afterEach(() => {
  delete window.__VELLAM_HOST__;
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe('remembered passwords on the desktop', () => {
  it('go to the protected store only, and are forgotten when the store fails', async () => {
    await rememberSignIn('a@a.cn', 'pw-one', { rememberPassword: true, autoLogin: true });
    expect(secrets.get('a@a.cn')).toBe('pw-one');
    expect(localStorage.getItem(SAVED_ACCOUNTS_KEY)).not.toContain('pw-one');
    expect(readRemembered()[0]).toMatchObject({ account: 'a@a.cn', rememberPassword: true, autoLogin: true });

    secretSetFails = true;
    await rememberSignIn('a@a.cn', 'pw-two', { rememberPassword: true, autoLogin: true });
    expect(secrets.has('a@a.cn')).toBe(false);
    expect(readRemembered()[0]).toMatchObject({ rememberPassword: false, autoLogin: false });
  });
});

describe('automatic sign-in at start', () => {
  async function run(reply: Response, consent = true) {
    if (consent) localStorage.setItem(CONSENT_KEY, '1');
    await rememberSignIn('a@a.cn', 'pw-one', { rememberPassword: true, autoLogin: true });
    const fetchMock = vi.fn().mockResolvedValue(reply);
    vi.stubGlobal('fetch', fetchMock);
    const { tryAutoSignIn } = await import('../../../../../src/features/account/sign-in/auth/auto-login');
    await tryAutoSignIn();
    return fetchMock;
  }

  it('without stored consent, waits for the consent gate; an unticked box is refused', async () => {
    const started = run(json(200, { token: 'tok', user: { id: 1 } }), false);
    await vi.waitFor(() => expect(document.getElementById('legalUseGate')).not.toBeNull());
    const gate = document.getElementById('legalUseGate')!;
    expect(gate.textContent!.replace(/\s+/g, '')).toContain('同意并开启自动登入');
    expect(gate.querySelector('.legal-agree')!.textContent!.replace(/\s+/g, '')).toBe('我已阅读并同意《用户服务协议》与《隐私政策》');
    gate.querySelector<HTMLButtonElement>('.legal-gate__accept')!.click();
    expect(document.getElementById('vellamAppToast')?.textContent).toBe('请先阅读并同意用户服务协议与隐私政策');
    expect(localStorage.getItem('vellam_user_token')).toBeNull();
    const box = gate.querySelector<HTMLInputElement>('#legalUseGateAgree')!;
    box.checked = true;
    box.dispatchEvent(new Event('change'));
    gate.querySelector<HTMLButtonElement>('.legal-gate__accept')!.click();
    await started;
    expect(document.getElementById('legalUseGate')).toBeNull();
    expect(localStorage.getItem(CONSENT_KEY)).toBe('1');
    expect(localStorage.getItem('vellam_user_token')).toBe('tok');
  });

  it('signs in with the remembered password', async () => {
    const fetchMock = await run(json(200, { token: 'tok', user: { id: 1, nickname: '青山' } }));
    expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual({ account: 'a@a.cn', password: 'pw-one' });
    expect(localStorage.getItem('vellam_user_token')).toBe('tok');
  });

  it('a 401 leaves the account remembered without password and auto sign-in', async () => {
    await run(json(401, { error: '账号或密码错误', code: 'bad_credentials' }));
    expect(localStorage.getItem('vellam_user_token')).toBeNull();
    expect(readRemembered()).toEqual([expect.objectContaining({ account: 'a@a.cn', rememberPassword: false, autoLogin: false })]);
    expect(secrets.has('a@a.cn')).toBe(false);
  });

  it('another failure keeps everything for the next start', async () => {
    await run(json(503, { error: '服务维护中' }));
    expect(readRemembered()[0]).toMatchObject({ rememberPassword: true, autoLogin: true });
    expect(secrets.get('a@a.cn')).toBe('pw-one');
  });
});
