// The scripted AI upstream of the service's tests for browser tests of the assistant: starting
// it, pointing a test service at it, replacing its script and reading the requests it received;
// and a new account signed in through the page.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { codeFromLog, serviceBinary } from './service-fixture.mjs';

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
