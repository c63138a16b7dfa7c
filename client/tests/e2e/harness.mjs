// Shared set-up for browser tests: a static server over the built page (client/dist), Debian's
// Chromium driven by playwright-core, and `browserSuite`, the fixture each test file starts with.
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const distDir = path.resolve(here, '../../dist');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

/** Serves `root` on a free loopback port. `routes` maps a path to a handler (req, res) for extra endpoints. */
export async function serve(root = distDir, routes = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const route = routes[url.pathname];
    if (route) return route(req, res);
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(root, '.' + rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': MIME[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

/** Where screenshots of the browser tests go ($VELLAM_SCREENSHOTS, else a temporary folder). */
export const SHOTS = process.env.VELLAM_SCREENSHOTS || path.join(os.tmpdir(), 'vellam-shots');
fs.mkdirSync(SHOTS, { recursive: true });

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

/** Launches headless Chromium. Persistent profile when `userDataDir` is given (for restart tests). */
export async function launch({ userDataDir } = {}) {
  const executablePath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
  if (userDataDir) {
    const context = await chromium.launchPersistentContext(userDataDir, {
      executablePath, headless: true, args: CHROMIUM_ARGS, viewport: { width: 1400, height: 860 }, locale: 'zh-CN',
    });
    return { context, close: () => context.close() };
  }
  const browser = await chromium.launch({ executablePath, headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width: 1400, height: 860 }, locale: 'zh-CN' });
  return { context, browser, close: () => browser.close() };
}

/** Collects uncaught page errors so a test can assert there were none. */
export function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

/** Opens the page at `baseUrl` (with an optional query) and waits until the boot splash is gone. */
export async function bootPage(page, baseUrl, query = '') {
  await page.goto(`${baseUrl}/index.html${query}`);
  await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
}

/**
 * The shared fixture of a browser test file: before its tests a server over the built page
 * (`routes` adds endpoints, e.g. an index page with headers) and Chromium with a profile of its
 * own (persistent unless `persistent` is false) and one page; after them both are closed. The
 * returned object is filled in once `ready` resolves and offers the common steps.
 */
export function browserSuite({ name = 'suite', routes = {}, persistent = true } = {}) {
  let started;
  const suite = {
    /** Resolves once server, browser and page are up; a file's own `before` awaits it first. */
    ready: new Promise((resolve) => { started = resolve; }),
    server: null,
    browser: null,
    page: null,
    errors: [],
    shots: SHOTS,
    /** Opens the page (with an optional query) and waits for the splash to go. */
    boot: (query = '') => bootPage(suite.page, suite.server.url, query),
    /** A new project through the project manager (its cover editor or its name dialog), left open. */
    async createProject(projectName) {
      const { page } = suite;
      await page.click('#pmNewProjectBtn');
      const input = await page.waitForSelector('#coverEditorName, #vellamAppDialog input');
      await input.fill(projectName);
      if (await input.evaluate((el) => el.id === 'coverEditorName')) await page.click('.cover-editor__ok');
      else await input.press('Enter');
      await page.waitForSelector('#novelBodyModule');
    },
    /** Opens a project from its card in the project manager. */
    async openProject(projectName) {
      await suite.page.locator('.project-card', { hasText: projectName }).first().click();
      await suite.page.waitForSelector('#novelBodyModule');
    },
    /** Saves a screenshot of the page under the screenshot folder. */
    shot: (file, page = suite.page) => page.screenshot({ path: path.join(suite.shots, file) }),
  };
  before(async () => {
    suite.server = await serve(distDir, routes);
    suite.browser = await launch(persistent ? { userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), `vellam-${name}-`)) } : {});
    suite.page = await suite.browser.context.newPage();
    suite.errors = watchErrors(suite.page);
    started();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

/** Waits until the page's toast reads exactly `text` (fails with what it read instead). */
export async function toastIs(page, text) {
  await page.waitForFunction((t) => document.getElementById('vellamAppToast')?.textContent === t, text, { timeout: 5000 })
    .catch(async (e) => assert.fail(`toast: ${await page.textContent('#vellamAppToast').catch(() => null)} (${e.message})`));
}

/**
 * Reads stored data with `read` every 100 ms until `check` accepts it (a missing value is never
 * accepted unless `allowMissing`); fails after `timeout` ms with `what` and `show` of the last read.
 */
export async function waitForRead(page, read, check, { what, show, timeout = 5000, allowMissing = false }) {
  const end = Date.now() + timeout;
  let value;
  while (Date.now() < end) {
    value = await read();
    if ((allowMissing || value) && check(value)) return value;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what}: ${show(value)}`);
}
