// The service client and accounts in Chromium against the real service binary (SQLite in a temp
// folder, codes written to its log): remote configuration applied, register and sign in by
// password and code, and a session revoked on the service side signing every window out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';
import { codeFromLog as codeInLog, serviceBinary as binary, startService as launchService } from './service-fixture.mjs';

const shots = SHOTS;

const EMAIL = 'Writer@Example.cn';
const PASSWORD = 'qingshan-2025';

let server;
let browser;
let service;
let dataDir;

async function startService(corsOrigin) {
  const started = await launchService(corsOrigin, ['--rate-send-target', '20/60']);
  dataDir = started.dataDir;
  return started;
}

function admin(...args) {
  const r = spawnSync(binary, ['--data-dir', dataDir, 'admin', ...args], { encoding: 'utf8' });
  assert.equal(r.status, 0, `admin ${args.join(' ')}: ${r.stderr}`);
}

/** The newest code the service logged for a target and purpose. */
function codeFromLog(target, purpose) {
  return codeInLog(service, target, purpose);
}

before(async () => {
  assert.ok(fs.existsSync(binary), `service binary missing: ${binary}`);
  server = await serve();
  service = await startService(server.url);
  browser = await launch();
  await browser.context.addInitScript((base) => localStorage.setItem('vellam_api_base', `${base}/`), service.base);
});

after(async () => {
  await browser?.close();
  await server?.close();
  service?.child.kill('SIGTERM');
});

async function boot(page) {
  await bootPage(page, server.url);
}

const status = (page) => page.textContent('#userAuthStatus');
const headerName = (page) => page.textContent('#pmUserSession .pm-user-session__name');

describe('service client and accounts against the real service', () => {
  let page;
  let errors;
  before(async () => {
    page = await browser.context.newPage();
    errors = watchErrors(page);
  });

  it('applies the remote configuration: a switched-off tab hides, the announcement shows', async () => {
    admin('feature', 'set', 'outline', 'off');
    admin('announcement', 'set', '今晚 23:00 起服务维护半小时');
    await boot(page);
    await page.waitForFunction(() => localStorage.getItem('vellam_remote_config_cache')?.includes('"outline"'));
    assert.equal(await page.textContent('#remoteControlBanner .remote-control-banner__text'), '今晚 23:00 起服务维护半小时');
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    await page.waitForSelector('.sidebar-item[data-module="outline"][hidden]', { state: 'attached' });
    assert.equal(await page.isVisible('.sidebar-item[data-module="setting"]'), true);
    await page.screenshot({ path: path.join(shots, 'cloud-config-applied.png') });

    // switched back on: the next fetch (on focus) shows the tab again
    admin('feature', 'set', 'outline', 'on');
    admin('announcement', 'clear');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.sidebar-item[data-module="outline"]:not([hidden])');
    await page.waitForSelector('#remoteControlBanner', { state: 'hidden' });
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
  });

  it('registers with an e-mail code and shows the account in the header', async () => {
    await page.click('#pmAuthLoginBtn');
    await page.waitForSelector('#pmAuthOverlay .user-auth');
    await page.screenshot({ path: path.join(shots, 'cloud-sign-in.png') });
    await page.click('#userAuthRegisterBtn');
    assert.equal(await page.textContent('#userAuthTitle'), '注册');
    await page.fill('#userRegNickname', '青山');
    await page.fill('#userRegAccount', EMAIL);
    await page.fill('#userRegPassword', PASSWORD);
    await page.fill('#userRegConfirm', 'different');
    await page.click('#userRegSendCodeBtn');
    await page.waitForFunction(() => document.getElementById('userAuthStatus')?.textContent === '验证码已发送到邮箱');
    assert.match(await page.textContent('#userRegSendCodeBtn'), /^发送验证码（1[12]\d秒）$/);
    assert.equal(await page.isDisabled('#userRegSendCodeBtn'), true);
    const code = await codeFromLog('writer@example.cn', 'register');

    await page.fill('#userRegCode', code);
    await page.click('#userRegSubmitBtn');
    assert.equal(await status(page), '两次输入的密码不一致');
    await page.fill('#userRegConfirm', PASSWORD);
    await page.click('#userRegSubmitBtn');
    assert.equal(await status(page), '请先阅读并同意用户服务协议与隐私政策');
    await page.check('#userRegAgree');
    await page.screenshot({ path: path.join(shots, 'cloud-register.png') });
    await page.click('#userRegSubmitBtn');
    await page.waitForSelector('#pmUserSession');
    assert.equal(await page.isHidden('#pmAuthOverlay'), true);
    assert.equal(await headerName(page), '青山');
    assert.equal(await page.textContent('#pmUserSession .pm-user-session__account'), 'writer@example.cn');
    assert.equal(await page.getAttribute('#pmUserSession', 'title'), '青山 · 点击查看账号');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_legal_auto_login_agreed_v1')), '1');
    const profile = await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_user_profile')));
    assert.equal(profile.nickname, '青山');
    assert.equal('security' in profile, false);
  });

  it('the popover shows the account and signs out after confirmation', async () => {
    await page.click('#pmUserSession');
    await page.waitForSelector('#pmUserPopover');
    assert.match(await page.textContent('#pmUserPopover'), /手机\s*未绑定[\s\S]*邮箱\s*writer@example\.cn/);
    await page.screenshot({ path: path.join(shots, 'cloud-popover.png') });
    await page.click('#pmUserSignOutBtn');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.match(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), /确定退出登录？/);
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await page.waitForSelector('#pmAuthLoginBtn');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_user_token')), null);
  });

  it('signs in by password (wrong password shows the service error) and by code', async () => {
    await page.click('#pmAuthLoginBtn');
    assert.equal(await page.isChecked('#userAuthAgree'), true, 'consent was stored');
    await page.fill('#userAuthAccount', EMAIL);
    await page.fill('#userAuthPassword', 'wrong-password');
    await page.press('#userAuthPassword', 'Enter');
    await page.waitForFunction(() => {
      const s = document.getElementById('userAuthStatus');
      return s?.classList.contains('is-error') && s.textContent !== '登入中…';
    });
    assert.notEqual((await status(page)).trim(), '');
    await page.fill('#userAuthPassword', PASSWORD);
    await page.click('#userAuthSubmitBtn');
    await page.waitForSelector('#pmUserSession');
    assert.equal(await headerName(page), '青山');
    // the account is remembered (no password in a plain browser)
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_saved_accounts')));
    assert.deepEqual(saved.map((e) => [e.account, e.rememberPassword, e.autoLogin]), [['writer@example.cn', false, false]]);
    assert.equal(JSON.stringify(saved).includes(PASSWORD), false);

    await page.evaluate(() => document.getElementById('pmUserSession').click());
    await page.click('#pmUserSignOutBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await page.click('#pmAuthLoginBtn');
    assert.equal(await page.inputValue('#userAuthAccount'), 'writer@example.cn', 'pre-filled from remembered accounts');
    await page.click('.user-auth__tab[data-auth-mode="code"]');
    await page.click('#userAuthSendCodeBtn');
    await page.waitForFunction(() => document.getElementById('userAuthStatus')?.textContent === '验证码已发送到邮箱');
    const code = await codeFromLog('writer@example.cn', 'login');
    await page.fill('#userAuthCode', code);
    await page.click('#userAuthSubmitBtn');
    await page.waitForSelector('#pmUserSession');
  });

  it('the code-sending cooldown survives a reload', async () => {
    await page.evaluate(() => document.getElementById('pmUserSession').click());
    await page.click('#pmUserSignOutBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await boot(page);
    await page.click('#pmAuthLoginBtn');
    await page.click('.user-auth__tab[data-auth-mode="code"]');
    assert.equal(await page.isDisabled('#userAuthSendCodeBtn'), true);
    assert.match(await page.textContent('#userAuthSendCodeBtn'), /^发送验证码（\d+秒）$/);
    await page.screenshot({ path: path.join(shots, 'cloud-cooldown.png') });
    await page.click('.user-auth__tab[data-auth-mode="password"]');
    await page.fill('#userAuthPassword', PASSWORD);
    await page.click('#userAuthSubmitBtn');
    await page.waitForSelector('#pmUserSession');
  });

  it('a session revoked on the service signs every window out', async () => {
    const other = await browser.context.newPage();
    const otherErrors = watchErrors(other);
    await boot(other);
    await other.waitForSelector('#pmUserSession');
    await other.click('.project-card');
    await other.waitForSelector('#appContainer:not([hidden])');
    await other.click('.sidebar-item[data-module="userProfile"]');
    assert.match(await other.textContent('#accountPanelCard'), /青山/);

    admin('session', 'revoke', 'writer@example.cn');
    await boot(page); // the start-up refresh meets the revoked session
    await page.waitForSelector('#userAuthModal .user-auth');
    await page.waitForSelector('#pmAuthLoginBtn');
    assert.equal(await page.textContent('#vellamAppToast'), '登录已在其他设备失效，请重新登入');
    await page.screenshot({ path: path.join(shots, 'cloud-revoked.png') });

    // the other window leaves its project and shows the project manager, signed out
    await other.waitForSelector('#projectManager:not([hidden])');
    await other.waitForSelector('#pmAuthLoginBtn');
    assert.equal(await other.isHidden('#appContainer'), true);
    assert.deepEqual(otherErrors, []);
    await other.close();
  });

  it('opens the legal documents in the viewer', async () => {
    await page.click('#userAuthModal [data-legal="privacy"]');
    await page.waitForSelector('#legalViewerOverlay:not([hidden]) iframe');
    assert.equal(await page.textContent('#legalViewerTitle'), '隐私政策');
    const frame = page.frameLocator('#legalViewerOverlay iframe');
    assert.equal(await frame.locator('h1').textContent(), '隐私政策');
    await page.screenshot({ path: path.join(shots, 'cloud-legal.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#legalViewerOverlay', { state: 'hidden' });
    assert.equal(await page.isVisible('#userAuthModal'), true, 'Escape closes the viewer first');
    assert.deepEqual(errors, []);
  });

  it('resets a forgotten password by the security question, then signs in with the new one', async () => {
    // the question is set from the user center later; here straight through the service
    const signIn = await fetch(`${service.base}/api/v1/user/login/password`, {
      method: 'POST', headers: { 'content-type': 'application/json', 'x-device-id': 'e2e-setup' },
      body: JSON.stringify({ account: EMAIL, password: PASSWORD }),
    }).then((r) => r.json());
    assert.ok(signIn.token, JSON.stringify(signIn));
    const set = await fetch(`${service.base}/api/v1/user/security/question`, {
      method: 'PUT',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${signIn.token}`, 'x-device-id': 'e2e-setup' },
      body: JSON.stringify({ password: PASSWORD, question: '第一本书的书名？', answer: '青灯夜话' }),
    });
    assert.equal(set.status, 200, await set.text());

    await boot(page);
    await page.click('#pmAuthLoginBtn');
    await page.click('.user-auth__tab[data-auth-mode="password"]');
    await page.click('text=忘记密码？');
    assert.equal(await page.textContent('#userAuthTitle'), '找回密码');
    await page.fill('#userResetAccount', EMAIL);
    await page.click('#userResetLookupBtn');
    await page.waitForSelector('#userResetQuestion');
    assert.match(await page.textContent('#userResetQuestion'), /第一本书的书名？/);
    await page.fill('#userResetAnswer', '错误答案');
    await page.fill('#userResetPassword', 'new-pass-2026');
    await page.fill('#userResetConfirm', 'new-pass-2026');
    await page.click('#userResetSubmitBtn');
    await page.waitForFunction(() => {
      const s = document.getElementById('userAuthStatus');
      return s?.classList.contains('is-error') && s.textContent !== '提交中…';
    });
    await page.fill('#userResetAnswer', ' 青灯夜话 ');
    await page.click('#userResetSubmitBtn');
    await page.waitForFunction(() => document.getElementById('userAuthStatus')?.textContent === '密码已重置，请使用新密码登入');
    assert.equal(await page.inputValue('#userAuthAccount'), 'writer@example.cn');
    await page.fill('#userAuthPassword', 'new-pass-2026');
    await page.click('#userAuthSubmitBtn');
    await page.waitForSelector('#pmUserSession');
    assert.equal(await headerName(page), '青山');
  });

});
