import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiHeaders, apiRequest } from '../../../src/services/api/client';
import { CLIENT_ID_KEY } from '../../../src/services/api/device';
import { MSG_MALFORMED } from '../../../src/services/api/errors';
import { bannerText } from '../../../src/services/config/apply';
import { featureEnabled, requireFeature } from '../../../src/services/config/features';
import { fetchRemoteConfig } from '../../../src/services/config/lifecycle';
import { CONFIG_CACHE_KEY, adoptedConfig, configPresent, configSource, resetConfigState } from '../../../src/services/config/state';
import { currentUser, signedIn, signOut, startSession, startSessionState } from '../../../src/services/session/session';
import { isDialogOpen } from '../../../src/core/shell/dialogs';

const json = (status: number, body: unknown) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

const usable = (features: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({ version: 3, features, ai: { mode: 'gateway' }, ...extra });

let fetchMock: ReturnType<typeof vi.fn>;
const lastCall = () => fetchMock.mock.calls.at(-1) as [string, RequestInit];
const online = (on: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(on);

startSessionState();

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  document.body.innerHTML = '';
  resetConfigState();
  signOut();
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('request headers', () => {
  it('carry the device id (made once and kept), the channel, and the token when signed in', () => {
    const a = apiHeaders();
    expect(a['Content-Type']).toBe('application/json');
    expect(a['X-App-Channel']).toBe('web');
    expect(a['X-Device-Id']).toBe(localStorage.getItem(CLIENT_ID_KEY));
    expect(a.Authorization).toBeUndefined();
    expect(apiHeaders()['X-Device-Id']).toBe(a['X-Device-Id']);

    startSession('tok-1', { id: '7', nickname: '青山' });
    expect(apiHeaders().Authorization).toBe('Bearer tok-1');
    expect(apiHeaders({ 'X-App-Channel': 'desktop' })['X-App-Channel']).toBe('desktop');
  });

  it('code-sending style requests send only the content type', async () => {
    startSession('tok-1', { id: '7' });
    fetchMock.mockResolvedValue(json(200, { ok: true }));
    await apiRequest('/api/v1/user/email/send', { method: 'POST', body: { email: 'a@b.cn' }, headerMode: 'json' });
    expect(lastCall()[1].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(lastCall()[0]).toBe('http://127.0.0.1:8787/api/v1/user/email/send');
  });
});

describe('replies', () => {
  it.each([
    ['JSON error with retry_after', json(429, { error: '发送过于频繁', code: 'rate_limited', retry_after: 45 }),
      { ok: false, status: 429, error: '发送过于频繁', code: 'rate_limited', retryAfter: 45 }],
    ['non-JSON failure', new Response('<html>502</html>', { status: 502 }), { ok: false, status: 502, error: '请求失败', data: {} }],
    ['non-JSON success is malformed', new Response('oops', { status: 200 }), { ok: false, status: 200, error: MSG_MALFORMED }],
    ['array success is malformed', json(200, [1, 2]), { ok: false, error: MSG_MALFORMED }],
  ])('%s', async (_name, res, expected) => {
    fetchMock.mockResolvedValue(res);
    expect(await apiRequest('/api/v1/x')).toMatchObject(expected);
  });

  it('a connection failure gives the network text, never a throw', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const r = await apiRequest('/api/v1/x');
    expect(r).toMatchObject({ ok: false, status: 0 });
    expect(r.error).toContain('无法连接后端（http://127.0.0.1:8787）');
  });
});

describe('revoked session', () => {
  it('a 401 session_revoked signs out, tells every listener, warns and offers sign-in', async () => {
    startSession('tok-1', { id: '7', nickname: '青山' });
    const sessions: unknown[] = [];
    const onSession = (e: Event) => sessions.push((e as CustomEvent).detail);
    window.addEventListener('vellam:user-session', onSession);
    fetchMock.mockResolvedValue(json(401, { code: 'session_revoked', error: '您的账号已在别处登入' }));
    const r = await apiRequest('/api/v1/sync/status');
    window.removeEventListener('vellam:user-session', onSession);
    expect(r.status).toBe(401);
    expect(signedIn()).toBe(false);
    expect(currentUser()).toBeNull();
    expect(localStorage.getItem('vellam_user_token')).toBeNull();
    expect(localStorage.getItem('vellam_user_profile')).toBeNull();
    expect(sessions).toEqual([{ user: null, silent: false }]);
    expect(document.getElementById('vellamAppToast')?.textContent).toBe('您的账号已在别处登入');
  });

  it('another 401, or one for a request without the token, keeps the session', async () => {
    startSession('tok-1', { id: '7' });
    fetchMock.mockResolvedValue(json(401, { code: 'session_revoked' }));
    await apiRequest('/api/v1/user/email/send', { headerMode: 'json' });
    fetchMock.mockResolvedValue(json(401, { code: 'bad_password', error: '密码错误' }));
    await apiRequest('/api/v1/user/login/password', { method: 'POST' });
    expect(signedIn()).toBe(true);
  });

  it('a sign-out in another window (token removed) signs this window out', () => {
    startSession('tok-1', { id: '7' });
    const seen: unknown[] = [];
    const onSession = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('vellam:user-session', onSession);
    localStorage.removeItem('vellam_user_token');
    window.dispatchEvent(new StorageEvent('storage', { key: 'vellam_user_token', oldValue: 'tok-1', newValue: null }));
    window.removeEventListener('vellam:user-session', onSession);
    expect(signedIn()).toBe(false);
    expect(seen).toEqual([{ user: null, silent: false }]);
  });
});

describe('remote configuration', () => {
  it('sends the client id and token, adopts, records and caches the normalised reply', async () => {
    startSession('tok-1', { id: '7' });
    fetchMock.mockResolvedValue(json(200, usable({ outline: { enabled: false, label: '大纲' } }, {
      ai: { mode: 'gateway', requireLogin: true, requireUserKey: true, usage: { used: 3 } },
    })));
    expect(await fetchRemoteConfig()).toBe('fetched');
    const [url, init] = lastCall();
    expect(url).toBe('http://127.0.0.1:8787/api/v1/client/config');
    expect(init.cache).toBe('no-store');
    expect(init.headers).toMatchObject({ 'X-Client-Id': localStorage.getItem(CLIENT_ID_KEY), Authorization: 'Bearer tok-1' });
    expect(configSource()).toBe('fetched');
    const cached = JSON.parse(localStorage.getItem(CONFIG_CACHE_KEY)!);
    expect(cached.ai).toEqual({ mode: 'gateway', usage: { used: 3 } });
    expect(featureEnabled('outline')).toBe(false);
  });

  it('drops per-user assistant usage while nobody is signed in', async () => {
    fetchMock.mockResolvedValue(json(200, usable({}, { ai: { mode: 'gateway', usage: { used: 3 } } })));
    await fetchRemoteConfig();
    expect(adoptedConfig()?.ai).toEqual({ mode: 'gateway' });
  });

  it('a failure or a malformed reply keeps the adopted configuration; with none, adopts the cache', async () => {
    fetchMock.mockResolvedValue(json(200, usable({ map: { enabled: false } })));
    await fetchRemoteConfig();
    const adopted = adoptedConfig();
    for (const bad of [json(500, { error: 'x' }), json(200, 'not json at all'), json(200, { features: {} })]) {
      fetchMock.mockResolvedValue(bad);
      expect(await fetchRemoteConfig({ silent: true })).toBe('failed');
      expect(adoptedConfig()).toBe(adopted);
    }
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await fetchRemoteConfig({ silent: true });
    expect(featureEnabled('map')).toBe(false);

    resetConfigState();
    expect(await fetchRemoteConfig({ silent: true })).toBe('failed');
    expect(configSource()).toBe('cached');
    expect(configPresent()).toBe(true);
    expect(featureEnabled('map')).toBe(false);
  });

  it('unreachable at first start without a cache: everything on, banner hidden', async () => {
    localStorage.setItem(CONFIG_CACHE_KEY, '{broken');
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    await fetchRemoteConfig({ silent: true });
    expect(configPresent()).toBe(false);
    for (const key of ['novelBody', 'outline', 'ai.correct', 'project.export']) expect(featureEnabled(key)).toBe(true);
    expect(document.getElementById('remoteControlBanner')?.hidden ?? true).toBe(true);
  });

  it('applies the banner and fires vellam:remote-config', async () => {
    const events: unknown[] = [];
    window.addEventListener('vellam:remote-config', (e) => events.push((e as CustomEvent).detail), { once: true });
    fetchMock.mockResolvedValue(json(200, usable({}, { maintenance: { enabled: true, message: '' }, announcement: '  今晚 22 点升级  ' })));
    await fetchRemoteConfig();
    const banner = document.getElementById('remoteControlBanner')!;
    expect(document.body.firstElementChild).toBe(banner);
    expect(banner.hidden).toBe(false);
    expect(banner.textContent?.trim()).toBe('系统维护中，部分功能暂不可用。 · 今晚 22 点升级');
    expect(banner.classList.contains('remote-control-banner--maintenance')).toBe(true);
    expect(events).toHaveLength(1);

    fetchMock.mockResolvedValue(json(200, usable({})));
    await fetchRemoteConfig();
    expect(bannerText()).toBe('');
    expect(banner.hidden).toBe(true);
  });
});

describe('feature switches', () => {
  async function adopt(features: Record<string, unknown>) {
    fetchMock.mockResolvedValue(json(200, usable(features)));
    await fetchRemoteConfig();
  }

  it.each([
    ['absent key stays on', {}, 'outline', true, true],
    ['switched off', { outline: { enabled: false } }, 'outline', true, false],
    ['switched on', { outline: { enabled: true } }, 'outline', true, true],
    ['sandbox absent counts as off', {}, 'sandbox', true, false],
    ['sandbox on and online', { sandbox: { enabled: true } }, 'sandbox', true, true],
    ['sandbox on but offline', { sandbox: { enabled: true } }, 'sandbox', false, false],
  ])('%s', async (_name, features, key, isOnline, expected) => {
    online(isOnline);
    await adopt(features);
    expect(featureEnabled(key)).toBe(expected);
  });

  it('hides switched-off action buttons and shows them again when switched on', async () => {
    document.body.innerHTML = '<button id="exportNovelBtn"></button><button id="headNamingBtn" hidden></button>';
    await adopt({ 'project.export': { enabled: false }, 'ai.naming': { enabled: true } });
    expect(document.getElementById('exportNovelBtn')!.hidden).toBe(true);
    expect(document.getElementById('headNamingBtn')!.hidden).toBe(true);
    await adopt({ 'project.export': { enabled: true } });
    expect(document.getElementById('exportNovelBtn')!.hidden).toBe(false);
    expect(document.getElementById('headNamingBtn')!.hidden).toBe(true);
  });

  it('requireFeature refuses with the feature label, or the offline text for the sandbox', async () => {
    await adopt({ 'ai.naming': { enabled: false, label: '起名工具' }, sandbox: { enabled: true } });
    expect(requireFeature('ai.naming')).toBe(false);
    await vi.waitFor(() => expect(isDialogOpen()).toBe(true));
    expect(document.querySelector('#vellamAppDialog .vellam-app-dialog__message')?.textContent).toBe('「起名工具」暂未开放，请稍后再试。');
    document.querySelector<HTMLButtonElement>('#vellamAppDialog .vellam-app-dialog__ok')!.click();
    await vi.waitFor(() => expect(isDialogOpen()).toBe(false));

    online(false);
    expect(requireFeature('sandbox')).toBe(false);
    await vi.waitFor(() => expect(isDialogOpen()).toBe(true));
    expect(document.querySelector('#vellamAppDialog .vellam-app-dialog__message')?.textContent).toBe('沙盒工作台需联网后使用，请检查网络连接。');
    document.querySelector<HTMLButtonElement>('#vellamAppDialog .vellam-app-dialog__ok')!.click();
    online(true);
    expect(requireFeature('outline')).toBe(true);
  });
});
