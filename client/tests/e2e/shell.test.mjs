// The page shell in a plain browser: first start, navigation, preferences that survive a reload,
// dialogs and the project manager's basic actions.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { SHOTS, bootPage, browserSuite, launch, watchErrors } from './harness.mjs';

const shots = SHOTS;

const suite = browserSuite({ name: 'shell' });
let server;
let browser;
before(async () => {
  await suite.ready;
  ({ server, browser } = suite);
});

async function boot(page, query = '') {
  await bootPage(page, server.url, query);
}


const projectNames = (page) => page.$$eval('#projectGrid .project-card__name', (els) => els.map((e) => e.textContent));
const dismissDialog = (page, text) => page.click(`#vellamAppDialog .vellam-app-dialog__${text}`);

describe('shell in a plain browser', () => {
  let page;
  let errors;
  before(async () => {
    page = await browser.context.newPage();
    errors = watchErrors(page);
  });

  it('first start creates 我的小说 and shows the project manager; the splash leaves', async () => {
    await boot(page);
    assert.equal(await page.isVisible('#projectManager'), true);
    assert.equal(await page.isHidden('#appContainer'), true);
    assert.deepEqual(await projectNames(page), ['我的小说']);
    const cls = await page.evaluate(() => document.documentElement.className);
    assert.match(cls, /vellam-boot-ready/);
    assert.doesNotMatch(cls, /vellam-booting|vellam-desktop/);
    assert.equal(await page.$('.desktop-window-controls'), null);
    assert.equal(await page.$('#desktopShell'), null);
    await page.screenshot({ path: path.join(shots, 'project-manager.png') });
  });

  it('opens the project, switches modules and returns to the manager', async () => {
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    assert.equal(await page.isHidden('#projectManager'), true);
    assert.equal(await page.textContent('#sidebarProjectName'), '我的小说');
    assert.equal(await page.getAttribute('.sidebar-item[data-module="novelBody"]', 'aria-current'), 'page');
    assert.equal(await page.isHidden('.sidebar-item[data-module="sandbox"]'), true);
    await page.click('.sidebar-item[data-module="aiAssistant"]');
    await page.waitForSelector('#mainContent #aiAssistantModule');
    assert.equal(await page.getAttribute('.sidebar-item[data-module="aiAssistant"]', 'aria-current'), 'page');
    await page.mouse.move(900, 400);
    await page.screenshot({ path: path.join(shots, 'workspace.png') });
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    assert.deepEqual(await projectNames(page), ['我的小说']);
    assert.equal(await page.evaluate(() => document.getElementById('mainContent').childElementCount), 0);
  });

  it('new project: cancelling leaves nothing behind, naming it opens it', async () => {
    await page.click('#pmNewProjectBtn');
    await page.waitForSelector('#coverEditorName');
    await page.click('.cover-editor__cancel');
    await page.waitForSelector('#coverEditorName', { state: 'detached' });
    await page.waitForFunction(() => document.querySelectorAll('#projectGrid .project-card').length === 1);
    assert.deepEqual(await projectNames(page), ['我的小说']);

    await page.click('#pmNewProjectBtn');
    await page.fill('#coverEditorName', '  山海札记  ');
    await page.screenshot({ path: path.join(shots, 'dialog-new-project.png') });
    await page.press('#coverEditorName', 'Enter');
    await page.waitForSelector('#appContainer:not([hidden])');
    assert.equal(await page.textContent('#sidebarProjectName'), '山海札记');
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    assert.deepEqual(await projectNames(page), ['山海札记', '我的小说']);
  });

  it('deletes a project from its card menu after confirmation', async () => {
    const card = page.locator('.project-card', { hasText: '山海札记' });
    await card.click({ button: 'right' });
    await page.click('.vellam-context-menu__item.is-danger');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.match(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), /确定删除该项目？不可恢复。/);
    await page.keyboard.press('Enter'); // a confirm ignores Enter
    assert.equal(await page.isVisible('#vellamAppDialog'), true);
    await dismissDialog(page, 'ok');
    await page.waitForFunction(() => document.querySelectorAll('#projectGrid .project-card').length === 1);
    assert.deepEqual(await projectNames(page), ['我的小说']);
  });

  it('keeps a collapsed sidebar collapsed after a reload', async () => {
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    await page.click('#sidebarCollapseBtn');
    assert.equal(await page.getAttribute('#sidebarCollapseBtn', 'title'), '展开导航');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_sidebar_collapsed')), '1');
    await boot(page);
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    assert.equal(await page.evaluate(() => document.getElementById('appContainer').classList.contains('nav-collapsed')), true);
    assert.equal(await page.getAttribute('#sidebarCollapseBtn i', 'class'), 'fa-solid fa-angles-right');
    await page.click('#sidebarCollapseBtn');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_sidebar_collapsed')), '0');
  });

  it('settings persist across a reload; panes are stored', async () => {
    await page.click('.sidebar-item[data-module="aiSettings"]');
    await page.click('label[for="settingOpenLastProject"]');
    await page.click('label[for="settingReadingLine"]');
    await page.screenshot({ path: path.join(shots, 'settings.png') });
    await page.click('.settings-nav__item[data-pane="about"]');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_settings_pane')), 'about');
    assert.equal(await page.textContent('#settingsServiceBase'), '本机开发模式');
    assert.match(await page.textContent('.settings-about'), /栖文织语书房 · 织语书房[\s\S]*V0\.0\.1/);
    await page.screenshot({ path: path.join(shots, 'settings-about.png') });

    // open-last-project is now on: a reload lands in the workspace of the project left open
    await boot(page);
    assert.equal(await page.isVisible('#appContainer'), true);
    await page.click('.sidebar-item[data-module="aiSettings"]');
    assert.equal(await page.isChecked('#settingOpenLastProject'), true);
    assert.equal(await page.isChecked('#settingReadingLine'), false);
    assert.equal(await page.isChecked('#settingLaunchOnStartup'), false);
    const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_novel_editor_prefs')));
    assert.equal(prefs.readingLineHighlight, false);
  });

  it('clears the run-time caches after confirmation', async () => {
    await page.click('.settings-nav__item[data-pane="storage"]');
    await page.click('#settingsClearCache');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__title'), '清理缓存');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__ok'), '清理');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__cancel'), '取消');
    await page.screenshot({ path: path.join(shots, 'dialog-clear-cache.png') });
    await dismissDialog(page, 'ok');
    await page.waitForSelector('#vellamAppToast:not([hidden])');
    assert.match(await page.textContent('#vellamAppToast'), /^已清理 \d+ 类运行时缓存$/);
  });

  it('a deleted last project with open-last-project on shows the manager', async () => {
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    await page.evaluate(() => localStorage.setItem('vellam_last_project', 'proj_deleted_long_ago'));
    await boot(page);
    assert.equal(await page.isVisible('#projectManager'), true);
    assert.equal(await page.isHidden('#appContainer'), true);
  });

  it('signing out closes the open project; a session without any account does not', async () => {
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    const session = (user) => page.evaluate((u) => window.dispatchEvent(new CustomEvent('vellam:user-session', { detail: { user: u, silent: false } })), user);
    await session(null);
    assert.equal(await page.isVisible('#appContainer'), true);
    await session({ id: 'u1', nickname: '林' });
    await session(null);
    await page.waitForSelector('#projectManager:not([hidden])');
    assert.equal(await page.isHidden('#appContainer'), true);
  });

  it('a detached module window without a project says how to get one', async () => {
    const fresh = await launch();
    const popout = await fresh.context.newPage();
    await boot(popout, '?popout=outline&project=nope');
    assert.match(await popout.textContent('#mainContent'), /请先在主窗口打开项目，再点击工具栏「窗口化」。/);
    assert.equal(await popout.isHidden('#sidebar'), true);
    assert.equal(await popout.title(), '栖文 · 大纲与细纲');
    await fresh.close();
  });

  it('raised no page errors', () => {
    assert.deepEqual(errors, []);
  });
});
