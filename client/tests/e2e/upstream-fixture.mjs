// The scripted AI upstream of the service's tests for browser tests of the assistant: starting
// it, pointing a test service at it, replacing its script and reading the requests it received;
// a new account signed in through the page; and the whole set-up of such a test file.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch, serve, watchErrors } from './harness.mjs';
import { codeFromLog, serviceBinary, startService } from './service-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const server = path.resolve(here, '../../../service/tests/fake_upstream/server.py');

/** Starts the fake upstream with a built-in script; resolves to { child, base } once it listens. */
export async function startFakeUpstream(script = 'answer') {
  const child = spawn('python3', [server, '--port', '0', '--script', script], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('fake upstream did not start')), 15000);
    child.stdout.on('data', (chunk) => {
      const m = /"event":\s*"listening"[^\n]*"port":\s*(\d+)/.exec(String(chunk));
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (code) => reject(new Error(`fake upstream exited (${code})`)));
  });
  return { child, base: `http://127.0.0.1:${port}` };
}

/** Points a service started by `startService` at the upstream. */
export function useUpstream(service, upstream) {
  const r = spawnSync(serviceBinary, ['--data-dir', service.dataDir, 'admin', 'ai', 'upstream', 'set', '--base', `${upstream.base}/v1`, '--model', 'test', '--no-key'],
    { encoding: 'utf8' });
  assert.equal(r.status, 0, `admin ai upstream set: ${r.stderr}`);
}

/** Replaces the upstream's script (its replies start over). */
export async function putScript(upstream, script) {
  const res = await fetch(`${upstream.base}/_script`, { method: 'PUT', body: JSON.stringify(script), headers: { 'Content-Type': 'application/json' } });
  assert.equal(res.ok, true);
}

/** The requests the upstream received so far. */
export async function upstreamRequests(upstream) {
  return (await (await fetch(`${upstream.base}/_requests`)).json()).filter((r) => r.event === 'request');
}

/** Registers a new account in the project manager of a booted page and waits for the session. */
export async function signUp(page, service, email, password) {
  await page.click('#pmAuthLoginBtn');
  await page.click('#userAuthRegisterBtn');
  await page.fill('#userRegNickname', '青山');
  await page.fill('#userRegAccount', email);
  await page.fill('#userRegPassword', password);
  await page.fill('#userRegConfirm', password);
  await page.click('#userRegSendCodeBtn');
  await page.fill('#userRegCode', await codeFromLog(service, email, 'register'));
  await page.check('#userRegAgree');
  await page.click('#userRegSubmitBtn');
  await page.waitForSelector('#pmUserSession');
}

/**
 * For a test file: before its tests, the built page served, the real service (SQLite in a temp
 * folder) pointed at a fresh scripted upstream, and a Chromium page whose service address is that
 * service; after them, all of it stopped and the temp folder (`work`, named from `prefix`)
 * removed. `ready` receives the filled-in set-up inside the same hook (hooks of the file's top
 * level may run side by side, so a second hook could not wait for this one).
 */
export function assistantStack(prefix, ready) {
  const stack = {};
  before(async () => {
    stack.work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    stack.server = await serve();
    stack.service = await startService(stack.server.url);
    stack.upstream = await startFakeUpstream();
    useUpstream(stack.service, stack.upstream);
    stack.browser = await launch();
    await stack.browser.context.addInitScript((base) => localStorage.setItem('vellam_api_base', `${base}/`), stack.service.base);
    stack.page = await stack.browser.context.newPage();
    stack.errors = watchErrors(stack.page);
    ready(stack);
  });
  after(async () => {
    await stack.browser?.close();
    await stack.server?.close();
    stack.service?.child.kill('SIGTERM');
    stack.upstream?.child.kill('SIGTERM');
    if (stack.work) fs.rmSync(stack.work, { recursive: true, force: true });
  });
}
