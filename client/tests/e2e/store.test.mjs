// The project store in a real Chromium: a 3-million-character library survives a browser
// restart unchanged, and a change made in one tab reaches the other.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve, watchErrors } from './harness.mjs';
import { buildStorePage } from './fixtures/store-page/build.mjs';

const corpusDir = '/work/shared/corpus';
let server;
let tmp;

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-store-e2e-'));
  const dist = await buildStorePage(path.join(tmp, 'dist'));
  server = await serve(dist);
});

after(async () => {
  await server?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

function corpusText() {
  return fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
    .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '')).join('\n');
}

async function openPage(context) {
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('body[data-ready="1"]');
  return { page, errors };
}

test('a 3-million-character project list saves, survives a browser restart and reloads identical', async () => {
  const profile = path.join(tmp, 'profile');
  const text = corpusText();

  let browser = await launch({ userDataDir: profile });
  let { page, errors } = await openPage(browser.context);
  const saved = await page.evaluate(async (source) => {
    const { store, model, novelProject, sha256 } = window.storeHarness;
    await store.init();
    store.loadProjects();
    const project = novelProject('长篇测试', source, 3000, 1000);
    model.repairProject(project); // as loading will, so both sides compare like with like
    store.addProject(project);
    const queued = store.pendingWrites();
    await store.flush();
    const json = JSON.stringify(store.projects);
    const chars = project.outlines.reduce((n, c) => n + c.content.length, 0);
    return { queued, pending: store.pendingWrites(), chars, length: json.length, digest: await sha256(json), inLocalStorage: localStorage.getItem('vellam_projects_v2') };
  }, text);
  assert.equal(saved.chars, 3_000_000);
  assert.equal(saved.queued, 1);
  assert.equal(saved.pending, 0);
  assert.equal(saved.inLocalStorage, null);
  assert.deepEqual(errors, []);
  await browser.close();

  browser = await launch({ userDataDir: profile });
  ({ page, errors } = await openPage(browser.context));
  const loaded = await page.evaluate(async () => {
    const { store, sha256 } = window.storeHarness;
    await store.init();
    store.loadProjects();
    // Start-up reads chapters only for the project shown first; the others are read on demand.
    for (const project of store.projects) await store.loadProject(project.id);
    const json = JSON.stringify(store.projects);
    return { count: store.projects.length, chapters: store.projects[0]?.outlines.length, pending: store.pendingWrites(), length: json.length, digest: await sha256(json) };
  });
  await browser.close();
  assert.deepEqual(errors, []);
  assert.equal(loaded.count, 1);
  assert.equal(loaded.chapters, 3000);
  assert.equal(loaded.pending, 0, 'a sound list needs no write-back');
  assert.equal(loaded.length, saved.length);
  assert.equal(loaded.digest, saved.digest);
});

test('a change saved in one tab reaches the other tab, which keeps the list in step', async () => {
  const browser = await launch();
  try {
    const a = await openPage(browser.context);
    const b = await openPage(browser.context);
    const projectId = await a.page.evaluate(async () => {
      const { store } = window.storeHarness;
      await store.init();
      store.loadProjects();
      const project = store.createProject('两窗共用');
      store.addProject(project);
      store.setCurrentProject(project.id);
      await store.flush();
      window.heard = new Promise((resolve) => {
        store.onExternalChange((ids, change) => resolve({ ids, incomingName: change.incoming?.name, open: store.currentProject()?.name }));
      });
      return project.id;
    });
    await b.page.evaluate(async (id) => {
      const { store, replaceOpenList } = window.storeHarness;
      await store.init();
      store.loadProjects();
      store.setCurrentProject(id);
      store.currentProject().name = '另一窗口改名';
      replaceOpenList(store, 'outlines', [{ id: 'c1', title: '第一章', content: '新写的一段。' }]);
      await store.flush();
    }, projectId);
    const heard = await a.page.evaluate(() => window.heard);
    assert.deepEqual(heard, { ids: [projectId], incomingName: '另一窗口改名', open: '另一窗口改名' });
    assert.deepEqual([...a.errors, ...b.errors], []);
  } finally {
    await browser.close();
  }
});
