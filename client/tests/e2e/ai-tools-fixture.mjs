// The writing tools on the assistant in Chromium: the real service binary (SQLite in a temp folder)
// relaying to the scripted fake upstream of the service's tests, a writer signed up through the
// page, and a project imported from a JSON file. Used by the correction and naming browser tests.
import { after, before } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';
import { startService } from './service-fixture.mjs';
import { putScript as putUpstreamScript, signUp, startFakeUpstream, upstreamRequests as receivedRequests, useUpstream } from './upstream-fixture.mjs';

/** Starts everything before the file's tests; `chapters` are [id, title, content] of the project. */
export function aiToolsSuite({ name, book, chapters }) {
  const suite = { page: null, errors: [], server: null, browser: null, service: null, upstream: null, work: '' };
  let upstream;
  before(async () => {
    suite.work = fs.mkdtempSync(path.join(os.tmpdir(), `vellam-${name}-e2e-`));
    suite.server = await serve();
    suite.service = await startService(suite.server.url);
    upstream = await startFakeUpstream('answer');
    suite.upstream = upstream.base;
    useUpstream(suite.service, upstream);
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
    upstream?.child.kill('SIGTERM');
  });
  return suite;
}

async function signUpAndOpen(suite, book, chapters, name) {
  const { page } = suite;
  const email = `${name}@example.cn`;
  const password = 'qingshan-2025';
  await bootPage(page, suite.server.url);
  await signUp(page, suite.service, email, password);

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
export const putScript = (suite, script) => putUpstreamScript({ base: suite.upstream }, script);

/** The chat requests the upstream received so far. */
export const upstreamRequests = (suite) => receivedRequests({ base: suite.upstream });

/** Whole answers, one per request, in order. */
export const answers = (...contents) => ({ replies: contents.map((content) => ({ answer: { content } })) });

export const shot = (page, file) => page.screenshot({ path: path.join(SHOTS, file) });
