// The writing tools on the assistant in Chromium: the real service binary (SQLite in a temp folder)
// relaying to the scripted fake upstream of the service's tests, a writer signed up through the
// page, and a project imported from a JSON file. Used by the correction and naming browser tests.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';
import { codeFromLog, serviceBinary, startService } from './service-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeUpstream = path.resolve(here, '../../../service/tests/fake_upstream/server.py');

/** Starts everything before the file's tests; `chapters` are [id, title, content] of the project. */
export function aiToolsSuite({ name, book, chapters }) {
  const suite = { page: null, errors: [], server: null, browser: null, service: null, upstream: null, work: '' };
  let upstream;
  before(async () => {
    suite.work = fs.mkdtempSync(path.join(os.tmpdir(), `vellam-${name}-e2e-`));
    suite.server = await serve();
    suite.service = await startService(suite.server.url);
    upstream = spawn('python3', [fakeUpstream, '--port', '0', '--script', 'answer'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const port = await new Promise((resolve, reject) => {
      let out = '';
      upstream.stdout.on('data', (c) => {
        out += c;
        const m = /"port":\s*(\d+)/.exec(out);
        if (m) resolve(Number(m[1]));
      });
      upstream.on('exit', (code) => reject(new Error(`fake upstream exited (${code})`)));
    });
    suite.upstream = `http://127.0.0.1:${port}`;
    const r = spawnSync(serviceBinary, ['--data-dir', suite.service.dataDir, 'admin', 'ai', 'upstream', 'set', '--base', `${suite.upstream}/v1`, '--model', 'test', '--no-key'], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    suite.browser = await launch();
    await suite.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.url });
    await suite.browser.context.addInitScript((base) => localStorage.setItem('vellam_api_base', `${base}/`), suite.service.base);
    suite.page = await suite.browser.context.newPage();
    suite.errors = watchErrors(suite.page);
    await signUpAndOpen(suite, book, chapters, name);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
    suite.service?.child.kill('SIGTERM');
    upstream?.kill('SIGTERM');
  });
  return suite;
}

async function signUpAndOpen(suite, book, chapters, name) {
  const { page } = suite;
  const email = `${name}@example.cn`;
  const password = 'qingshan-2025';
  await bootPage(page, suite.server.url);
  await page.click('#pmAuthLoginBtn');
  await page.click('#userAuthRegisterBtn');
  await page.fill('#userRegNickname', '青山');
  await page.fill('#userRegAccount', email);
  await page.fill('#userRegPassword', password);
  await page.fill('#userRegConfirm', password);
  await page.click('#userRegSendCodeBtn');
  await page.fill('#userRegCode', await codeFromLog(suite.service, email, 'register'));
  await page.check('#userRegAgree');
  await page.click('#userRegSubmitBtn');
  await page.waitForSelector('#pmUserSession');

  const now = new Date().toISOString();
  const file = path.join(suite.work, 'book.json');
  fs.writeFileSync(file, JSON.stringify({
    name: book, createdAt: now, modifiedAt: now,
    columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    outlines: chapters.map(([id, title, content], i) => ({
      id, order: i + 1, title, content, summary: '', parentId: null, columnId: null, volumeId: null,
    })),
    characters: [], relations: [], settings: [], locations: [], volumes: [],
  }));
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
  await chooser.setFiles(file);
  await page.locator('.project-card', { hasText: book }).first().click();
  await page.waitForSelector('#novelBodyTextarea');
}

/** Replaces the upstream's script. */
export async function putScript(suite, script) {
  const res = await fetch(`${suite.upstream}/_script`, { method: 'PUT', body: JSON.stringify(script), headers: { 'Content-Type': 'application/json' } });
  assert.equal(res.ok, true);
}

/** The chat requests the upstream received so far. */
export async function upstreamRequests(suite) {
  const all = await (await fetch(`${suite.upstream}/_requests`)).json();
  return all.filter((r) => r.event === 'request');
}

/** Whole answers, one per request, in order. */
export const answers = (...contents) => ({ replies: contents.map((content) => ({ answer: { content } })) });

export const shot = (page, file) => page.screenshot({ path: path.join(SHOTS, file) });
