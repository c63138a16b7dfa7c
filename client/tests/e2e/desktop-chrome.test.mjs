// The page side of the desktop host, with a fake host API injected before the page's scripts.
// It records every command; window state (maximised, always on top) is kept in the fake.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { SHOTS, bootPage, browserSuite, watchErrors } from './harness.mjs';

const shots = SHOTS;

function fakeHost() {
  const popout = new URLSearchParams(location.search).get('popout');
  const label = !popout ? 'studio'
    : popout === 'correct' ? 'tool-correct'
    : popout === 'char-draft' ? 'tool-char-draft'
    : `mod-popout-${popout}`;
  const state = { maximized: false, onTop: false };
  const calls = [];
  window.__hostCalls = calls;
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args: args ?? null });
    switch (cmd) {
      case 'window_toggle_maximize': state.maximized = !state.maximized; return null;
      case 'window_is_maximized': return state.maximized;
      case 'window_set_always_on_top': state.onTop = Boolean(args.value); return null;
      case 'window_is_always_on_top': return state.onTop;
      default: return null;
    }
  };
  window.__VELLAM_HOST__ = {
    label,
    core: { invoke },
    invoke,
    convertFileSrc: (p) => `asset://localhost/${encodeURIComponent(p)}`,
    window: { getCurrent: () => ({ label, onResized: (cb) => { window.__hostResize = cb; return () => {}; } }) },
    onCloseRequested: (handler) => { window.__hostCloseRequested = handler; return () => {}; },
  };
}

const suite = browserSuite({ name: 'desktop-chrome', persistent: false });
let server;
let browser;
before(async () => {
  await suite.ready;
  ({ server, browser } = suite);
  await browser.context.addInitScript(fakeHost);
});

async function boot(page, query = '') {
  await bootPage(page, server.url, query);
}
const calls = (page) => page.evaluate(() => window.__hostCalls.splice(0));
const strip = '.desktop-window-controls--chrome';

describe('desktop window chrome', () => {
  let page;
  let errors;
  before(async () => {
    page = await browser.context.newPage();
    errors = watchErrors(page);
    await boot(page);
  });

  it('wraps the page, docks the strip on the project manager and reports boot ready', async () => {
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('vellam-desktop')), true);
    assert.equal(await page.evaluate(() => document.getElementById('projectManager').parentElement.id), 'desktopShellContent');
    assert.equal(await page.evaluate((s) => document.querySelector(s).parentElement.id, strip), 'pmWindowChromeSlot');
    assert.match(await page.getAttribute(strip, 'class'), /desktop-window-controls--docked.*desktop-window-controls--on-pm|--on-pm.*--docked/);
    assert.equal(await page.getAttribute(strip, 'aria-label'), '窗口控制');
    assert.equal(await page.isHidden(`${strip} .desktop-win-btn--pin`), true);
    assert.equal(await page.$$eval('.project-manager-header > .desktop-drag-rail[data-vellam-drag-region]', (e) => e.length), 1);
    assert.equal(await page.getAttribute('.project-manager-header__start', 'data-vellam-drag-region'), '');
    const cmds = (await calls(page)).map((c) => c.cmd);
    assert.ok(cmds.includes('host_boot_ready'), cmds.join(','));
    await page.screenshot({ path: path.join(shots, 'desktop-project-manager.png') });
  });

  it('window controls call the window operations with the label', async () => {
    await page.click(`${strip} .desktop-win-btn--min`);
    await page.click(`${strip} .desktop-win-btn--max`);
    await page.waitForFunction(() => document.documentElement.classList.contains('vellam-desktop--maximized'));
    assert.equal(await page.getAttribute(`${strip} .desktop-win-btn--max`, 'title'), '还原');
    assert.equal(await page.getAttribute(`${strip} .desktop-win-btn--max i`, 'class'), 'fa-regular fa-clone');
    await page.click(`${strip} .desktop-win-btn--close`);
    const got = (await calls(page)).filter((c) => !c.cmd.startsWith('window_is_'));
    assert.deepEqual(got, [
      { cmd: 'window_minimize', args: { label: 'studio' } },
      { cmd: 'window_toggle_maximize', args: { label: 'studio' } },
      { cmd: 'window_close', args: { label: 'studio' } },
    ]);
  });

  it('moves the strip into the sidebar in the workspace and follows the collapse', async () => {
    await page.click('.project-card');
    await page.waitForSelector('#appContainer:not([hidden])');
    await page.waitForFunction((s) => document.querySelector(s).parentElement.id === 'sidebarWindowChromeSlot', strip);
    assert.equal(await page.$$eval('.sidebar-top-bar > .desktop-drag-rail[data-vellam-drag-region]', (e) => e.length), 1);
    await page.screenshot({ path: path.join(shots, 'desktop-workspace.png') });
    await page.click('#sidebarCollapseBtn');
    await page.waitForFunction((s) => document.querySelector(s).classList.contains('desktop-window-controls--nav-collapsed'), strip);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('desktop-nav-collapsed')), true);
    assert.equal(await page.isHidden('.sidebar-top-bar > .desktop-drag-rail'), true);
    await page.screenshot({ path: path.join(shots, 'desktop-workspace-collapsed.png') });
    await page.click('#sidebarCollapseBtn');
  });

  it('retreat lock disables every control until it is released', async () => {
    await calls(page);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vellam:retreat-lock', { detail: { active: true, unlocked: false } })));
    assert.match(await page.getAttribute(strip, 'class'), /desktop-window-controls--retreat-locked/);
    assert.equal(await page.getAttribute(strip, 'aria-disabled'), 'true');
    const buttons = await page.$$eval(`${strip} .desktop-win-btn`, (bs) => bs.map((b) => [b.disabled, b.tabIndex, b.title]));
    for (const b of buttons) assert.deepEqual(b, [true, -1, '闭关进行中，完成目标后可操作窗口']);
    await page.click(`${strip} .desktop-win-btn--close`, { force: true });
    await page.click(`${strip} .desktop-win-btn--min`, { force: true });
    await page.waitForTimeout(50);
    assert.deepEqual((await calls(page)).filter((c) => !c.cmd.startsWith('window_is_')), []);

    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vellam:retreat-lock', { detail: { active: true, unlocked: true } })));
    await page.waitForFunction((s) => document.querySelector(`${s} .desktop-win-btn--max`).title === '还原', strip);
    assert.equal(await page.getAttribute(`${strip} .desktop-win-btn--min`, 'title'), '最小化');
    assert.equal(await page.getAttribute(`${strip} .desktop-win-btn--close`, 'title'), '关闭');
    await page.click(`${strip} .desktop-win-btn--min`);
    assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'window_minimize').length, 1);
  });

  it('flushes the store when the host asks to close', async () => {
    const ok = await page.evaluate(async () => { await window.__hostCloseRequested(); return true; });
    assert.equal(ok, true);
    assert.ok(await page.evaluate(() => localStorage.getItem('vellam_last_project')));
  });

  it('raised no page errors', () => assert.deepEqual(errors, []));
});

describe('desktop sub-window pin', () => {
  it('shows the pin only in a module popout and keeps its state under the popout key', async () => {
    const page = await browser.context.newPage();
    const errors = watchErrors(page);
    await boot(page);
    const projectId = await page.getAttribute('.project-card', 'data-project-id');
    await page.close();

    const popout = await browser.context.newPage();
    await boot(popout, `?popout=map&project=${projectId}`);
    await popout.waitForFunction((s) => document.querySelector(s)?.parentElement?.id === 'modulePopoutChromeSlot', strip);
    assert.match(await popout.getAttribute(strip, 'class'), /desktop-window-controls--on-toolbar/);
    assert.equal(await popout.isVisible(`${strip} .desktop-win-btn--pin`), true);
    assert.equal(await popout.getAttribute(`${strip} .desktop-win-btn--pin`, 'title'), '窗口置顶');
    await calls(popout);
    await popout.click(`${strip} .desktop-win-btn--pin`);
    await popout.waitForFunction((s) => document.querySelector(`${s} .desktop-win-btn--pin`).getAttribute('aria-pressed') === 'true', strip);
    assert.equal(await popout.getAttribute(`${strip} .desktop-win-btn--pin`, 'title'), '取消置顶');
    assert.deepEqual((await calls(popout)).filter((c) => c.cmd === 'window_set_always_on_top'),
      [{ cmd: 'window_set_always_on_top', args: { value: true, label: 'mod-popout-map' } }]);
    assert.equal(await popout.evaluate(() => localStorage.getItem('vellam_subwin_pin_mod-popout-map')), '1');
    await popout.screenshot({ path: path.join(shots, 'desktop-popout-map.png') });

    // a new window of the same popout restores the stored pin at start
    await boot(popout, `?popout=map&project=${projectId}`);
    await popout.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'window_set_always_on_top' && c.args.value === true));
    assert.deepEqual(errors, []);
    await popout.close();
  });
});
