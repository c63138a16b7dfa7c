// Cloud sync, the user center and the statistics page in Chromium against the real service
// binary (SQLite in a temp folder, codes read from its log). Two browser profiles are two devices
// of one account editing the same project: one conflict is settled with "用云端", the next with
// "覆盖云端", and no text reaches the cloud or a device except by the writer's choice.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';
import { codeFromLog, serviceBinary as binary, startService } from './service-fixture.mjs';
import { readStoredProjects } from './stored-library.mjs';

const EMAIL = 'twodevices@example.cn';
const PASSWORD = 'shuangcheng-2026';
const PROJECT = '双城记';

let server;
let service;
const devices = {};

async function api(pathname, { method = 'GET', body, token, device = 'e2e-node' } = {}) {
  const res = await fetch(service.base + pathname, {
    method,
    headers: { 'Content-Type': 'application/json', 'X-Device-Id': device, 'X-App-Channel': 'web', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, json: await res.json().catch(() => ({})) };
}

async function device(name) {
  const browser = await launch({ userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), `vellam-sync-${name}-`)) });
  await browser.context.addInitScript((base) => localStorage.setItem('vellam_api_base', base), service.base);
  const page = await browser.context.newPage();
  const errors = watchErrors(page);
  page.on('dialog', (d) => d.dismiss());
  if (process.env.SYNC_E2E_DEBUG) page.on('console', (m) => console.log(`[${name}] ${m.type()} ${m.text()}`));
  devices[name] = { browser, page, errors };
  return devices[name];
}

async function signIn(page) {
  await bootPage(page, server.url);
  await page.click('#pmAuthLoginBtn');
  await page.fill('#userAuthAccount', EMAIL);
  await page.fill('#userAuthPassword', PASSWORD);
  if (!(await page.isChecked('#userAuthAgree'))) await page.check('#userAuthAgree');
  await page.click('#userAuthSubmitBtn');
  await page.waitForSelector('#pmUserSession');
  await page.waitForSelector('#cloudSyncBar:not(.cloud-sync-bar--off):not(.cloud-sync-bar--unavailable)');
}

const shot = (page, file) => page.screenshot({ path: path.join(SHOTS, file) });
const editorText = (page) => page.inputValue('#novelBodyTextarea');

async function type(page, text) {
  await page.click('#novelBodyTextarea');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

const chip = (page, text) => page.waitForFunction((t) => document.getElementById('sidebarCloudSync')?.textContent?.trim() === t, text, { timeout: 15000 });

/** Waits until the edit just typed is pending (after the editor's autosave) and then uploaded. */
async function synced(page) {
  await chip(page, '同步中…');
  await chip(page, '已同步');
}

/** The cloud copy's chapter texts, read as device `name`. */
async function cloudText(name) {
  const { page } = devices[name];
  const [token, deviceId] = await page.evaluate(() => [localStorage.getItem('vellam_user_token'), localStorage.getItem('vellam_client_id')]);
  const list = await api('/api/v1/sync/projects', { token, device: deviceId });
  const uid = list.json.projects.find((p) => p.name === PROJECT).projectUid;
  const r = await api(`/api/v1/sync/projects/${encodeURIComponent(uid)}`, { token, device: deviceId });
  return { version: r.json.syncVersion, text: r.json.project.outlines.map((o) => o.content ?? '').join('\n'), project: r.json.project };
}

async function answerConflict(page, button) {
  await page.waitForSelector('#vellamAppDialog:not([hidden]) .vellam-app-dialog__extra', { timeout: 15000 });
  assert.match(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), /该项目在其它设备已更新/);
  await page.click(`#vellamAppDialog button:has-text("${button}")`);
}

before(async () => {
  assert.ok(fs.existsSync(binary), `service binary missing: ${binary}`);
  server = await serve();
  service = await startService(server.url);
  const sent = await api('/api/v1/user/email/send', { method: 'POST', body: { email: EMAIL, purpose: 'register' } });
  assert.equal(sent.status, 200, JSON.stringify(sent.json));
  assert.equal('dev' in sent.json, false, 'a reply never says that codes are kept locally');
  const code = await codeFromLog(service, EMAIL, 'register');
  const reg = await api('/api/v1/user/register', {
    method: 'POST', body: { nickname: '双城', email: EMAIL, password: PASSWORD, confirmPassword: PASSWORD, code, channel: 'email' },
  });
  assert.equal(reg.status, 200, JSON.stringify(reg.json));
  await device('a');
  await device('b');
});

after(async () => {
  for (const d of Object.values(devices)) await d.browser.close();
  await server?.close();
  service?.child.kill('SIGTERM');
});

describe('two devices of one account', () => {
  it('device A writes a project; it reaches the cloud after the pause', async () => {
    const { page } = devices.a;
    await signIn(page);
    await shot(page, 'sync-bar-signed-in.png');
    await page.click('#pmNewProjectBtn');
    await page.fill('#coverEditorName', PROJECT);
    await page.click('.cover-editor__ok');
    await page.waitForSelector('#novelBodyModule');
    await page.click('#novelNewChapterBtn');
    await type(page, '甲写下第一句。');
    await synced(page);
    assert.match((await cloudText('a')).text, /甲写下第一句。/);
  });

  it('device B sees it as a cloud card, opens it and continues', async () => {
    const { page } = devices.b;
    await signIn(page);
    const card = page.locator('.project-card--cloud', { hasText: PROJECT });
    await card.waitFor();
    assert.equal(await card.locator('.book-card-badge--cloud').textContent(), '云同步');
    await shot(page, 'sync-cloud-card.png');
    await card.click();
    await page.waitForSelector('#novelBodyModule');
    await page.click('.novel-chapter-row');
    assert.match(await editorText(page), /甲写下第一句。/);
    await type(page, '乙接着写。');
    await synced(page);
    assert.match((await cloudText('b')).text, /甲写下第一句。[\s\S]*乙接着写。/);
  });

  it('A, still on the old version, gets the conflict once and takes the cloud copy ("用云端")', async () => {
    const { page } = devices.a;
    await type(page, '甲未同步的改动。');
    await answerConflict(page, '用云端');
    await page.waitForFunction(() => document.getElementById('novelBodyTextarea')?.value.includes('乙接着写。'), null, { timeout: 10000 });
    await chip(page, '已同步');
    await shot(page, 'sync-after-take-cloud.png');
    assert.doesNotMatch(await editorText(page), /甲未同步的改动。/);
    assert.doesNotMatch((await cloudText('a')).text, /甲未同步的改动。/);
  });

  it('the next conflict is settled with "覆盖云端": the cloud takes A, and B then pulls it', async () => {
    const a = devices.a.page;
    const b = devices.b.page;
    // B writes and uploads while A keeps the version it pulled
    await type(b, '乙的第二段。');
    await synced(b);
    await type(a, '甲坚持的版本。');
    await answerConflict(a, '覆盖云端');
    await chip(a, '已同步');
    const cloud = await cloudText('a');
    assert.match(cloud.text, /乙接着写。[\s\S]*甲坚持的版本。/);
    assert.doesNotMatch(cloud.text, /乙的第二段。/);
    // no modal comes back while A keeps typing
    await type(a, '再补一句。');
    await synced(a);
    assert.equal(await a.isHidden('#vellamAppDialog'), true);

    // B is clean: leaving and reopening brings the cloud's newer version in
    await b.click('.sidebar-item[data-module="backToProjects"]');
    await b.waitForSelector('#projectManager:not([hidden])');
    await b.click('#projectManager', { button: 'right', position: { x: 700, y: 600 } });
    await b.click('.vellam-context-menu__item:has-text("刷新")');
    await b.locator('.project-card', { hasText: PROJECT }).first().click();
    await b.waitForSelector('#novelBodyModule');
    await b.click('.novel-chapter-row');
    await b.waitForFunction(() => document.getElementById('novelBodyTextarea')?.value.includes('再补一句。'), null, { timeout: 10000 });
    assert.doesNotMatch(await editorText(b), /乙的第二段。/);
    assert.deepEqual(devices.a.errors, []);
    assert.deepEqual(devices.b.errors, []);
  });

  it('the keep-cloud-copy delete removes only the local copy; the card stays as a cloud card', async () => {
    const b = devices.b.page;
    await b.click('.sidebar-item[data-module="backToProjects"]');
    await b.waitForSelector('#projectManager:not([hidden])');
    const card = b.locator('.project-card:not(.project-card--cloud)', { hasText: PROJECT });
    await card.locator('.project-card__action--danger').click();
    assert.match(await b.textContent('#vellamAppDialog .vellam-app-dialog__message'), /确定删除本地副本？云端将保留/);
    await b.click('#vellamAppDialog .vellam-app-dialog__ok');
    await b.locator('.project-card--cloud', { hasText: PROJECT }).waitFor();
    await shot(b, 'sync-after-local-delete.png');
  });
  it('a card added in a detached window reaches the cloud through the main window, and no conflict follows', async () => {
    const a = devices.a.page;
    const id = (await readStoredProjects(a)).find((p) => p.name === PROJECT).id;
    const before = (await cloudText('a')).version;
    const popout = await devices.a.browser.context.newPage();
    const popoutErrors = watchErrors(popout);
    await popout.goto(`${server.url}/index.html?popout=character&project=${encodeURIComponent(id)}`);
    await popout.waitForSelector('#characterAddBtn');
    await popout.click('#characterAddBtn');
    await synced(a);
    let cloud = await cloudText('a');
    assert.equal(cloud.version, before + 1, 'one upload, by the main window');
    assert.ok(cloud.project.characters.some((c) => c.name === '新角色'), JSON.stringify(cloud.project.characters));
    // the main window's next edit is an ordinary upload, not another device's conflict
    await type(a, '窗口之后的一句。');
    await synced(a);
    assert.equal(await a.isHidden('#vellamAppDialog'), true);
    cloud = await cloudText('a');
    assert.match(cloud.text, /窗口之后的一句。/);
    assert.ok(cloud.project.characters.some((c) => c.name === '新角色'));
    await popout.close();
    assert.deepEqual(popoutErrors, []);
  });
});

describe('user center and statistics (device A)', () => {
  it('shows the panes and sets the security question behind the password check', async () => {
    const { page } = devices.a;
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    await page.click('#pmUserCenterBtn');
    await page.waitForSelector('#standaloneUserCenter .uc-profile');
    await shot(page, 'user-center-account.png');
    await page.click('.uc-nav__item[data-pane="cloud"]');
    await page.waitForSelector('.uc-cloud-item');
    await shot(page, 'user-center-cloud.png');
    await page.click('.uc-nav__item[data-pane="security"]');
    await page.waitForSelector('#ucQuestionCard #ucVerifyPwd-question');
    await page.click('#ucQuestionSave');
    assert.equal(await page.textContent('#userCenterStatus'), '请先完成上方身份验证');
    await page.fill('#ucVerifyPwd-question', 'wrong-password');
    await page.click('#ucQuestionCard button:has-text("验证并继续")');
    await page.waitForSelector('#ucQuestionCard .uc-field-error');
    await page.fill('#ucVerifyPwd-question', PASSWORD);
    await page.click('#ucQuestionCard button:has-text("验证并继续")');
    await page.waitForFunction(() => document.getElementById('userCenterStatus')?.textContent === '验证通过，请继续操作');
    await page.fill('#ucAnswer', '阿澄');
    await page.click('#ucQuestionSave');
    await page.waitForFunction(() => document.getElementById('userCenterStatus')?.textContent === '密保已保存');
    await page.waitForSelector('.uc-device');
    await shot(page, 'user-center-security.png');
    await page.click('.uc-nav__item[data-pane="system"]');
    await page.waitForSelector('.uc-notices, .uc-card .uc-hint:has-text("暂无内容审核相关通知。")');
    await shot(page, 'user-center-system.png');
    await page.click('#standaloneUserCenterBack');
    await page.waitForSelector('#standaloneUserCenter', { state: 'hidden' });
  });

  it('changes the avatar through the editor (a file that is no image is refused) and the password behind the check', async () => {
    const { page } = devices.a;
    await page.click('#pmUserCenterBtn');
    await page.click('.uc-nav__item[data-pane="account"]');
    await page.waitForSelector('#standaloneUserCenter .uc-profile');
    await page.click('#ucAvatarBtn');
    await page.waitForSelector('#avatarEditorModal .uc-avatar-view');
    const choose = async (file) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#avatarEditorModal button:has-text("更换图片")')]);
      await chooser.setFiles(file);
    };
    await choose({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('不是图片') });
    await page.waitForSelector('#avatarEditorModal .uc-status.is-error:has-text("请选择图片文件")');
    // a real picture, drawn by the browser itself
    const png = Buffer.from(await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 320; c.height = 200;
      const g = c.getContext('2d');
      g.fillStyle = '#2f5d50'; g.fillRect(0, 0, 320, 200);
      g.fillStyle = '#f2c14e'; g.beginPath(); g.arc(160, 100, 70, 0, Math.PI * 2); g.fill();
      return c.toDataURL('image/png').split(',')[1];
    }), 'base64');
    await choose({ name: 'face.png', mimeType: 'image/png', buffer: png });
    await page.waitForSelector('#avatarEditorModal .uc-avatar-view img');
    const view = await page.locator('#avatarEditorModal .uc-avatar-view').boundingBox();
    await page.mouse.move(view.x + view.width / 2, view.y + view.height / 2);
    await page.mouse.down();
    await page.mouse.move(view.x + view.width / 2 + 30, view.y + view.height / 2 + 10, { steps: 4 });
    await page.mouse.up();
    await shot(page, 'user-center-avatar-editor.png');
    await page.click('#avatarEditorConfirm');
    await page.waitForSelector('#avatarEditorModal', { state: 'detached' });
    // the saved picture is the account's avatar now: drawn in the profile and kept by the service
    await page.waitForSelector('#ucAvatarBtn img');
    const [token, deviceId] = await page.evaluate(() => [localStorage.getItem('vellam_user_token'), localStorage.getItem('vellam_client_id')]);
    const me = await api('/api/v1/user/me', { token, device: deviceId });
    assert.match(JSON.stringify(me.json), /"avatar":"[^"]+"/, JSON.stringify(me.json).slice(0, 300));

    await page.click('.uc-nav__item[data-pane="security"]');
    await page.waitForSelector('#ucPasswordCard #ucVerifyPwd-password');
    await page.fill('#ucNewPassword', 'xinmima-2026');
    await page.fill('#ucConfirmPassword', 'xinmima-2026');
    await page.click('#ucPasswordSave');
    assert.equal(await page.textContent('#userCenterStatus'), '请先完成上方身份验证');
    await page.fill('#ucVerifyPwd-password', PASSWORD);
    await page.click('#ucPasswordCard button:has-text("验证并继续")');
    await page.waitForFunction(() => document.getElementById('userCenterStatus')?.textContent === '验证通过，请继续操作');
    await page.fill('#ucNewPassword', 'xinmima-2026');
    await page.fill('#ucConfirmPassword', 'xinmima-2027');
    await page.click('#ucPasswordSave');
    assert.equal(await page.textContent('#userCenterStatus'), '两次输入的密码不一致');
    await page.fill('#ucConfirmPassword', 'xinmima-2026');
    await page.click('#ucPasswordSave');
    await page.waitForFunction(() => document.getElementById('userCenterStatus')?.textContent === '密码已更新');
    const oldLogin = await api('/api/v1/user/login/password', { method: 'POST', body: { account: EMAIL, password: PASSWORD } });
    const newLogin = await api('/api/v1/user/login/password', { method: 'POST', body: { account: EMAIL, password: 'xinmima-2026' } });
    assert.notEqual(oldLogin.status, 200, 'the old password no longer signs in');
    assert.equal(newLogin.status, 200, JSON.stringify(newLogin.json));
    await page.click('#standaloneUserCenterBack');
    await page.waitForSelector('#standaloneUserCenter', { state: 'hidden' });
  });

  it('the statistics page counts typed text and draws the chart', async () => {
    const { page } = devices.a;
    await page.click('#pmTaskCenterBtn');
    await page.waitForSelector('#taskWriteChart');
    assert.match(await page.textContent('#taskTodayCount'), /^今日 \d+ \/ 4000 字$/);
    const typed = Number(/今日 (\d+)/.exec(await page.textContent('#taskTodayCount'))[1]);
    assert.ok(typed >= '甲写下第一句。甲坚持的版本。再补一句。'.length, `typed ${typed}`);
    await shot(page, 'statistics-7.png');
    await page.click('#taskRangeBtn');
    await page.click('.tc-menu__item:has-text("近 30 日")');
    await page.waitForSelector('.tc-chart__bars--30');
    await shot(page, 'statistics-30.png');
    assert.deepEqual(devices.a.errors, []);
  });
});
