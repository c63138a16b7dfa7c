// Appearance in Chromium: the theme (a preset and a background image that survive a reload, the
// shell drawn in the theme's colours) and retreat mode driven through the editor's toolbar button
// and goal dialog, with the shell's guards while the goal is unmet.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { SHOTS, browserSuite } from './harness.mjs';

const shots = SHOTS;
const shot = async (page, name) => {
  // a transition cancelled meanwhile (its element redrawn) is as finished as it will get
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))));
  await page.screenshot({ path: path.join(shots, `appearance-${name}.png`) });
};

const quoteRequests = [];
const suite = browserSuite({
  name: 'appearance',
  routes: {
    '/api/v1/client/retreat-quotes/random': (req, res) => {
      quoteRequests.push(req.headers.accept);
      res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' })
        .end(JSON.stringify({ quote: '行到水穷处，坐看云起时。' }));
    },
  },
});
const { boot } = suite;
let server;
let browser;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ server, browser, page, errors } = suite);
  // the browser fallback of the image picker: a plain file input
  await page.addInitScript(() => { delete window.showOpenFilePicker; });
  await page.addInitScript((base) => localStorage.setItem('vellam_api_base', base), server.url);
});
const rootProp = (name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const rootClasses = () => page.evaluate(() => [...document.documentElement.classList]);
const bg = (selector) => page.$eval(selector, (el) => getComputedStyle(el).backgroundColor);
const switchTo = (module) => page.click(`.sidebar-item[data-module="${module}"]`);
const focusText = async () => (await page.textContent('#novelFocusBtn')).trim();
const dialogMessage = () => page.textContent('#vellamAppDialog .vellam-app-dialog__message');

/** A small PNG made by the browser itself. */
async function makePng() {
  const p = await browser.context.newPage();
  await p.setViewportSize({ width: 320, height: 200 });
  await p.setContent('<body style="margin:0;height:200px;background:linear-gradient(120deg,#20507a,#c0703a)"></body>');
  const png = await p.screenshot();
  await p.close();
  return png;
}

describe('theme', () => {
  it('starts on parchment and draws every screen from the theme properties', async () => {
    await boot();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.vlTheme), 'parchment');
    assert.ok(!(await rootClasses()).includes('vl-theme-dark'));
    // the shell's colours are the theme's: the sidebar is the chrome, a primary button the accent
    const accent = await page.$eval('#pmNewProjectBtn', (el) => getComputedStyle(el).backgroundColor);
    assert.equal(accent, 'rgb(60, 67, 184)');
    await shot(page, 'project-manager-light');

    await page.click('.project-card');
    await page.waitForSelector('#novelBodyModule');
    assert.equal(await bg('#sidebar'), 'rgba(22, 18, 14, 0.92)');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('山门外落了一夜的雪，小沙弥推开门，看见石阶上蹲着一只灰猫。');
    await shot(page, 'workspace-light');

    await switchTo('aiSettings');
    await page.click('.settings-nav__item:has-text("存储")');
    await page.click('.settings-card .vl-btn:has-text("清理缓存")');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    await shot(page, 'dialog-light');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    // the retreat slogan and theme derivation caches are among those cleared
    const toast = await page.waitForSelector('#vellamAppToast:not([hidden])');
    const count = Number((await toast.textContent()).match(/已清理 (\d+) 类运行时缓存/)?.[1]);
    assert.ok(count >= 2, `cleared ${count}`);
    await shot(page, 'settings-light');
  });

  it('applies a dark preset from the theme module and keeps it after a reload', async () => {
    await switchTo('themeBackground');
    await page.waitForSelector('.vl-theme-view');
    assert.equal(await page.isDisabled('.vl-theme-view__footer .vl-btn--primary'), true);
    await page.click('.vl-theme-swatch[data-preset="dusk"]');
    assert.equal(await page.textContent('.vl-theme-view__status'), '有未应用的更改');
    // a draft is only previewed: the page keeps its theme until 应用背景
    assert.equal(await page.evaluate(() => document.documentElement.dataset.vlTheme), 'parchment');
    await page.click('.vl-theme-view__footer .vl-btn--primary');
    await page.waitForFunction(() => document.documentElement.classList.contains('vl-theme-dark'));
    assert.equal(await page.textContent('.vl-theme-view__status'), '已应用 · 主题已全局生效');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_theme_bg')), 'dusk');
    assert.equal(await rootProp('--vl-text-on-card'), '#f2ebe4');
    await shot(page, 'theme-module-dark');

    await switchTo('novelBody');
    await page.waitForSelector('#novelBodyTextarea');
    await shot(page, 'workspace-dark');
    await switchTo('aiSettings');
    await shot(page, 'settings-dark');
    await switchTo('backToProjects');
    await page.waitForSelector('#projectManager:not([hidden])');
    await page.click('.project-card__action--danger');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    await shot(page, 'dialog-dark');
    await page.click('#vellamAppDialog .vellam-app-dialog__cancel');
    await shot(page, 'project-manager-dark');

    await boot();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.vlTheme), 'dusk');
    assert.ok((await rootClasses()).includes('vl-theme-dark'));
  });

  it('sets a background image through the file chooser; it is shown again after a reload', async () => {
    await page.click('.project-card');
    await page.waitForSelector('#novelBodyModule');
    await switchTo('themeBackground');
    const png = await makePng();
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.click('.vl-theme-view__image .vl-btn:has-text("选择图片")'),
    ]);
    await chooser.setFiles({ name: 'lake.png', mimeType: 'image/png', buffer: png });
    await page.waitForSelector('.vl-theme-thumb img');
    assert.equal(await page.textContent('.vl-theme-view__name'), 'lake.png');
    await page.fill('.vl-theme-view__slider:has-text("透明度") input', '80');
    await page.click('.vl-theme-view__footer .vl-btn--primary');
    await page.waitForFunction(() => document.documentElement.classList.contains('vl-theme-has-bg'));

    const stored = await page.evaluate(() => ({
      record: JSON.parse(localStorage.getItem('vellam_theme_bg_image')),
      opacity: localStorage.getItem('vellam_theme_bg_image_opacity'),
      transparency: localStorage.getItem('vellam_theme_transparency'),
    }));
    assert.deepEqual(stored, {
      record: { v: 2, kind: 'idb-blob', name: 'lake.png', mime: 'image/png' }, opacity: '0.8', transparency: 'true',
    });
    await shot(page, 'theme-module-image');

    await boot();
    await page.waitForFunction(() => document.querySelector('#vlThemeBgHost img')?.naturalWidth > 0);
    const layer = await page.$eval('#vlThemeBgHost', (el) => ({
      first: el === document.body.firstElementChild, opacity: el.style.opacity, hidden: el.hidden,
      src: el.querySelector('img').src,
    }));
    assert.deepEqual({ ...layer, src: layer.src.slice(0, 5) }, { first: true, opacity: '0.8', hidden: false, src: 'blob:' });
    assert.ok((await rootClasses()).includes('vl-theme-transparency'));
    assert.equal(await page.evaluate(() => document.documentElement.dataset.vlTheme), 'dusk');
    // the shell lets the image through: no opaque backdrop over it
    assert.equal(await bg('#projectManager'), 'rgba(0, 0, 0, 0)');
    await page.click('.project-card');
    await page.waitForSelector('#novelBodyTextarea');
    await shot(page, 'workspace-image-dark');

    // back to the light default without an image for the retreat tests
    await switchTo('themeBackground');
    await page.click('.vl-theme-view__image .vl-btn:has-text("清除")');
    await page.click('.vl-theme-swatch[data-preset="parchment"]');
    await page.click('.vl-theme-view__footer .vl-btn--primary');
    await page.waitForFunction(() => !document.documentElement.classList.contains('vl-theme-has-bg'));
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_theme_bg_image')), null);
    assert.ok(!(await rootClasses()).includes('vl-theme-dark'));
  });
});

describe('retreat mode', () => {
  const hud = () => page.textContent('#novelRetreatHud .novel-retreat-hud__text');
  const inRetreat = () => page.$eval('#appContainer', (el) => el.classList.contains('novel-retreat-mode'));
  // the sidebar is hidden during a retreat; other ways to switch (events, tools) still reach the guard
  const clickHiddenModule = (m) => page.evaluate((name) => document.querySelector(`.sidebar-item[data-module="${name}"]`).click(), m);

  it('fetched the slogan from the service at boot', () => {
    assert.ok(quoteRequests.length >= 1);
    assert.equal(quoteRequests[0], 'application/json');
  });

  it('starts a character goal from the dialog; the minimum applies', async () => {
    await switchTo('novelBody');
    await page.waitForSelector('#novelBodyTextarea');
    assert.equal(await focusText(), '闭关');
    await page.click('#novelFocusBtn');
    await page.waitForSelector('#novelRetreatDialog');
    await page.click('.novel-retreat-mode-btn[data-mode="chars"]');
    await page.fill('#rtSingleInput', '40');
    await page.click('#rtStart');
    await page.waitForSelector('#novelRetreatDialog', { state: 'detached' });

    assert.equal(await inRetreat(), true);
    assert.equal(await focusText(), '退出闭关');
    assert.equal(await page.getAttribute('#novelFocusBtn', 'title'), '退出闭关（未完成目标将提示确认）');
    assert.equal(await hud(), '闭关 · 本书净增字数 0 / 100（含各章正文）');
    assert.equal(await page.isHidden('#sidebar'), true);
    assert.equal(await page.isHidden('#novelChapterPanel'), true);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_retreat_prefs'))),
      { goalType: 'chars', targetChars: 100, targetMinutes: 60 });
    await shot(page, 'retreat-light');
  });

  it('refuses to switch modules while the goal is unmet, with the exact message', async () => {
    await clickHiddenModule('outline');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.equal(await dialogMessage(), '闭关进行中：请先完成目标，或点击工具栏「退出闭关」后再切换模块。');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.ok(await page.$('#novelBodyModule'));
    assert.equal(await inRetreat(), true);
  });

  it('the toolbar button asks before leaving an unmet goal', async () => {
    await page.click('#novelFocusBtn');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.equal(await dialogMessage(), '闭关目标尚未达成，确定要退出闭关？');
    await page.click('#vellamAppDialog .vellam-app-dialog__cancel');
    assert.equal(await inRetreat(), true);
  });

  it('unlocks once the characters are written: the switch then ends the retreat', async () => {
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+End');
    await page.keyboard.insertText('夜'.repeat(100));
    await page.waitForFunction(() => document.querySelector('#novelRetreatHud')?.textContent.includes('目标已达成，可安全退出闭关'),
      null, { timeout: 8000 });
    assert.equal(await page.getAttribute('#novelFocusBtn', 'title'), '退出闭关（目标已达成）');
    await clickHiddenModule('outline');
    await page.waitForFunction(() => document.querySelector('#mainContent .module-view')?.dataset.module === 'outline');
    assert.equal(await inRetreat(), false);
    await switchTo('novelBody');
    await page.waitForSelector('#novelBodyTextarea');
    assert.equal(await page.isHidden('#novelRetreatHud'), true);
    assert.equal(await focusText(), '闭关');
  });

  it('Ctrl+Shift+Alt+Q ends a retreat far from its goal at once', async () => {
    await page.click('#novelFocusBtn');
    await page.click('.novel-retreat-mode-btn[data-mode="minutes"]');
    assert.equal(await page.inputValue('#rtSingleInput'), '60');
    await page.click('#rtStart');
    await page.waitForSelector('#novelRetreatHud:not([hidden])');
    assert.match(await hud(), /^闭关 · 时间 0\.0 \/ 60 分钟$/);
    await page.keyboard.press('Control+Shift+Alt+KeyQ');
    await page.waitForSelector('#novelRetreatHud', { state: 'hidden' });
    assert.equal(await inRetreat(), false);
    assert.equal(await focusText(), '闭关');
    assert.equal(await page.isVisible('#sidebar'), true);
  });

  it('left no page errors', () => {
    assert.deepEqual(errors, []);
  });
});
