// Benchmark of the project store in Chromium: for a library of 3 M and 30 M characters
// (chapters of 1,000 characters cut from the corpus novels) it reports
//   save    – saveProjects(): JSON.stringify of the whole list and queueing it
//   commit  – flush(): the IndexedDB transaction until durable
//   read    – init() of a fresh store: opening the database and reading the stored text
//   load    – loadProjects(): parsing, shape check and repairs
// Median of a few runs, in milliseconds.   Run: node bench/store-bench.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/e2e/harness.mjs';
import { buildStorePage } from '../tests/e2e/fixtures/store-page/build.mjs';

const runs = Number(process.argv[2] ?? 3);
const sizes = [3_000_000, 30_000_000];
const corpusDir = '/work/shared/corpus';
const text = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
  .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '')).join('\n');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-store-bench-'));
const server = await serve(await buildStorePage(path.join(tmp, 'dist')));
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('body[data-ready="1"]');
  await page.evaluate((source) => { window.benchText = source; }, text);

  const rows = [];
  for (const chars of sizes) {
    const result = await page.evaluate(async ({ chars, runs }) => {
      const { ProjectStore, novelProject } = window.storeHarness;
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const dbName = `bench_${chars}_${Date.now()}`;
      const writer = new ProjectStore({ dbName, windowEvents: null, channelName: `bench-${dbName}` });
      await writer.init();
      writer.loadProjects();
      writer.addProject(novelProject('基准', window.benchText, chars / 1000, 1000));
      await writer.flush();
      const save = [], commit = [], read = [], load = [];
      for (let i = 0; i < runs; i += 1) {
        writer.projects[0].modifiedAt = new Date().toISOString();
        let t = performance.now();
        writer.saveProjects();
        save.push(performance.now() - t);
        t = performance.now();
        await writer.flush();
        commit.push(performance.now() - t);

        const reader = new ProjectStore({ dbName, windowEvents: null, channelName: `bench-r-${dbName}-${i}` });
        t = performance.now();
        await reader.init();
        read.push(performance.now() - t);
        t = performance.now();
        reader.loadProjects();
        load.push(performance.now() - t);
        if (reader.projects[0].outlines.length !== chars / 1000) throw new Error('reloaded list differs');
        reader.dispose();
      }
      writer.dispose();
      await new Promise((resolve) => { const r = indexedDB.deleteDatabase(dbName); r.onsuccess = r.onerror = r.onblocked = resolve; });
      return { save: median(save), commit: median(commit), read: median(read), load: median(load) };
    }, { chars, runs });
    rows.push({ chars, ...result });
  }

  const fmt = (n) => n.toFixed(1).padStart(9);
  console.log(`project store, Chromium headless, median of ${runs} runs (ms)`);
  console.log('characters      save    commit      read      load');
  for (const r of rows) {
    console.log(`${String(r.chars).padStart(10)} ${fmt(r.save)} ${fmt(r.commit)} ${fmt(r.read)} ${fmt(r.load)}`);
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
