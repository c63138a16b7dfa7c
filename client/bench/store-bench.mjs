// Benchmark of the project store in Chromium, for a library of 3 M characters (one novel) and of
// 30 M characters (ten novels of 3 M), chapters of 1,000 characters cut from the corpus novels:
//   autosave – one chapter edited: touchProject(chapter) and flush() until the commit is durable
//   save     – saveProjects() after a rename: every project compared, the commit durable
//   first    – a fresh store's init() + loadProjects(): what the project manager needs
//   first+3M – the same when the last project (a 3 M novel) opens at once
//   open     – loadProject(): reading the chapters of a 3 M novel not read at start-up
// Median of a few runs, in milliseconds.   Run: node bench/store-bench.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/e2e/harness.mjs';
import { buildStorePage } from '../tests/e2e/fixtures/store-page/build.mjs';

const runs = Number(process.argv[2] ?? 5);
const libraries = [{ chars: 3_000_000, novels: 1 }, { chars: 30_000_000, novels: 10 }];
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
  for (const library of libraries) {
    const result = await page.evaluate(async ({ chars, novels, runs }) => {
      const { ProjectStore, novelProject } = window.storeHarness;
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const dbName = `bench_${chars}_${Date.now()}`;
      localStorage.clear();
      const open = async (suffix) => {
        const s = new ProjectStore({ dbName, windowEvents: null, channelName: `bench-${dbName}-${suffix}` });
        await s.init();
        s.loadProjects();
        return s;
      };
      // A store reads the other projects' chapters in the background; let it stop before the next measurement.
      const settle = async (s) => {
        s.dispose();
        await s.loadProject(target.id);
      };
      const writer = await open('w');
      for (let i = 0; i < novels; i += 1) writer.addProject(novelProject(`基准${i + 1}`, window.benchText, chars / novels / 1000, 1000));
      await writer.flush();
      const target = writer.projects[novels - 1];
      writer.setCurrentProject(target.id);

      const autosave = [], save = [], first = [], firstOpen = [], openProject = [];
      for (let i = 0; i < runs; i += 1) {
        const chapter = target.outlines[(i * 37) % target.outlines.length];
        chapter.content += '又写了一句。';
        await new Promise((resolve) => setTimeout(resolve, 50));
        let t = performance.now();
        writer.touchProject(chapter);
        await writer.flush();
        autosave.push(performance.now() - t);

        writer.projects[0].name = `基准1-${i}`;
        t = performance.now();
        writer.saveProjects();
        await writer.flush();
        save.push(performance.now() - t);

        localStorage.removeItem('vellam_last_project');
        t = performance.now();
        const reader = await open(`r${i}`);
        first.push(performance.now() - t);
        t = performance.now();
        await reader.loadProject(target.id);
        openProject.push(performance.now() - t);
        if (reader.projects.at(-1).outlines.length !== target.outlines.length) throw new Error('reloaded project differs');
        await settle(reader);

        localStorage.setItem('vellam_last_project', target.id);
        t = performance.now();
        const again = await open(`o${i}`);
        firstOpen.push(performance.now() - t);
        await settle(again);
      }
      writer.dispose();
      await new Promise((resolve) => { const r = indexedDB.deleteDatabase(dbName); r.onsuccess = r.onerror = r.onblocked = resolve; });
      return { autosave: median(autosave), save: median(save), first: median(first), firstOpen: median(firstOpen), open: median(openProject) };
    }, { ...library, runs });
    rows.push({ ...library, ...result });
  }

  const fmt = (n) => n.toFixed(1).padStart(9);
  console.log(`project store, Chromium headless, median of ${runs} runs (ms)`);
  console.log('characters novels  autosave      save     first  first+3M      open');
  for (const r of rows) {
    console.log(`${String(r.chars).padStart(10)} ${String(r.novels).padStart(6)} ${fmt(r.autosave)} ${fmt(r.save)} ${fmt(r.first)} ${fmt(r.firstOpen)} ${fmt(r.open)}`);
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
