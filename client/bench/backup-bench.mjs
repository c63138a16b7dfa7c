// Benchmark of automatic backups: what one backup of a 3-million-character project (3,000
// chapters of 1,000 characters cut from the corpus novels) costs the page's main thread, which is
// also the thread that takes the writer's typing. The backup is started with 立即备份 in the
// project's 备份记录 and runs until its row is listed. Reported, in milliseconds:
//   longest gap  – the longest time between two animation frames while the backup runs
//   blocked      – the sum over frame gaps of what exceeds one frame (16.7 ms)
//   long tasks   – count and sum of the browser's long tasks (Chromium's PerformanceObserver)
//   task time    – main-thread task time by Chromium's own metrics (CDP Performance.TaskDuration)
// Routes:
//   browser  – Chromium with the built page (client/dist); backups go to IndexedDB
//   desktop  – with --desktop <vellam-studio>: the real host under its own Xvfb, the built page
//              served from a copy with a probe script added; "after" is 立即备份 as built (the
//              encoding worker sends the file to the host's backup route), "before" hands the
//              same file as Base64 in the backup_save_project command, as the page did before.
// Run: npm run build && node bench/backup-bench.mjs [runs] [--desktop ../build/desktop/vellam-studio]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { distDir } from '../tests/e2e/harness.mjs';
import { fmt, median, openBenchProject } from './open-project.mjs';

const args = process.argv.slice(2);
const desktopAt = args.indexOf('--desktop');
const hostBinary = desktopAt >= 0 ? path.resolve(args[desktopAt + 1]) : null;
const runs = Number(args.find((a, i) => /^\d+$/.test(a) && args[i - 1] !== '--desktop') ?? 3);

const CHAPTERS = 3000;
const CHAPTER_CHARS = 1000;
const corpusDir = '/work/shared/corpus';
const corpus = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
  .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')).join('\n');

function benchProject() {
  const now = new Date().toISOString();
  const outlines = [];
  for (let i = 0; i < CHAPTERS; i += 1) {
    let content = '';
    while (content.length < CHAPTER_CHARS) {
      const at = (i * CHAPTER_CHARS + content.length) % corpus.length;
      content += corpus.slice(at, at + CHAPTER_CHARS - content.length);
    }
    outlines.push({
      id: `c${i}`, title: `第${i + 1}章`, summary: '', content, order: i + 1, parentId: null,
      columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
    });
  }
  return {
    id: 'proj_backup_bench', syncCode: 'vsc_0123456789abcdef01234567', name: '备份基准书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines, columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters: [], relations: [],
    skillTrees: [], currentSkillTreeId: '', volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }],
  };
}

// ---- in the page (serialised into Chromium and into the host's probe) --------------------------

/** Watches frames and long tasks while `run` (an async function) goes on; resolves to the figures. */
async function measureWhile(run) {
  const gaps = [];
  let last = performance.now();
  let going = true;
  const frame = (t) => {
    gaps.push(t - last);
    last = t;
    if (going) requestAnimationFrame(frame);
  };
  requestAnimationFrame((t) => { last = t; requestAnimationFrame(frame); });
  const longTasks = [];
  // no long-task timing in some engines (WebKit)
  const observer = PerformanceObserver.supportedEntryTypes?.includes('longtask')
    ? new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); })
    : null;
  observer?.observe({ type: 'longtask', buffered: false });
  await new Promise((r) => setTimeout(r, 100));
  const started = performance.now();
  await run();
  const took = performance.now() - started;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  going = false;
  observer?.disconnect();
  return {
    took,
    longestGap: Math.max(0, ...gaps),
    blocked: gaps.reduce((sum, g) => sum + Math.max(0, g - 1000 / 60), 0),
    longTasks: observer ? longTasks.length : null,
    longTaskMs: observer ? longTasks.reduce((a, b) => a + b, 0) : null,
  };
}

/** In the page: 立即备份 in the open 备份记录 dialog, until one more row is listed. */
async function backupNowInDialog() {
  const rows = () => document.querySelectorAll('#backupList .backup-row').length;
  const before = rows();
  document.getElementById('backupNowBtn').click();
  for (;;) {
    await new Promise((r) => setTimeout(r, 20));
    if (rows() > before) return;
    const error = document.getElementById('backupError')?.textContent;
    if (error) throw new Error(error);
  }
}

/** In the page, on the project list: opens the project's 备份记录. */
async function openBackupRecords(name) {
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  let card = null;
  while (!(card = [...document.querySelectorAll('#projectManager:not([hidden]) .project-card')].find((c) => c.getAttribute('aria-label')?.includes(name)))) await wait(50);
  card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 200, clientY: 200 }));
  let item = null;
  while (!(item = [...document.querySelectorAll('.vellam-context-menu__item')].find((b) => b.textContent.includes('备份记录')))) await wait(50);
  item.click();
  while (!document.getElementById('backupNowBtn')) await wait(50);
}

const report = (name, results) => {
  const col = (key) => (results[0][key] === null ? '       -' : fmt(median(results.map((r) => r[key]))));
  const worst = (key) => (results[0][key] === null ? '       -' : fmt(Math.max(...results.map((r) => r[key]))));
  console.log(`${name.padEnd(34)} longest gap ${col('longestGap')} (worst ${worst('longestGap')})  blocked ${col('blocked')}`
    + `  long tasks ${col('longTasks')} / ${col('longTaskMs')} ms${results[0].taskMs === undefined ? '' : `  task time ${col('taskMs')}`}`
    + `  backup took ${col('took')}`);
};

// ---- browser route ------------------------------------------------------------------------------

async function browserRoute() {
  const project = benchProject();
  const { page, close } = await openBenchProject({ name: 'backup', project, cardText: project.name });
  try {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskDuration = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
    await page.waitForTimeout(500);
    await page.locator('[data-module="backToProjects"]').click();
    await page.evaluate(`(${openBackupRecords})(${JSON.stringify(project.name)})`);
    const results = [];
    for (let i = 0; i < runs; i += 1) {
      const before = await taskDuration();
      const figures = await page.evaluate(`(${measureWhile})(${backupNowInDialog})`);
      // task time of the run, less what the frame probe itself costs (measured idle below)
      results.push({ ...figures, taskMs: (await taskDuration()) - before });
    }
    const idleBefore = await taskDuration();
    const idle = await page.evaluate(`(${measureWhile})(() => new Promise((r) => setTimeout(r, 1000)))`);
    const idlePerMs = ((await taskDuration()) - idleBefore) / (idle.took + 200);
    for (const r of results) r.taskMs -= idlePerMs * (r.took + 200);
    const size = await page.evaluate(() => document.querySelector('#backupList .backup-row__size')?.textContent);
    console.log(`browser route (Chromium, IndexedDB), ${CHAPTERS * CHAPTER_CHARS} characters, file ${size}, ${runs} runs, median:`);
    report('  立即备份', results);
    report('  idle page, 1 s (machine noise)', [{ ...idle, taskMs: idlePerMs * (idle.took + 200) }]);
  } finally {
    await close();
  }
}

// ---- desktop route ------------------------------------------------------------------------------

/** The probe added to the host's page: seeds the library once, then measures and reports. */
function hostProbe(project, runs) {
  return `
const measureWhile = ${measureWhile};
const backupNowInDialog = ${backupNowInDialog};
const openBackupRecords = ${openBackupRecords};
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const say = async (text) => { document.title = text; await wait(60); };
async function seeded() {
  const open = indexedDB.open('vellam_store_v1');
  const db = await new Promise((res, rej) => { open.onsuccess = () => res(open.result); open.onerror = () => rej(open.error); });
  const tx = db.transaction('kv', 'readwrite');
  const kv = tx.objectStore('kv');
  kv.clear();
  kv.put(${JSON.stringify(JSON.stringify([project]))}, 'vellam_projects_v2');
  await new Promise((res, rej) => { tx.oncomplete = res; tx.onerror = () => rej(tx.error); });
  db.close();
}
async function run() {
  while (document.getElementById('vellamBootSplash') || !document.querySelector('.project-card')) await wait(50);
  const card = () => [...document.querySelectorAll('.project-card')].find((c) => c.getAttribute('aria-label')?.includes(${JSON.stringify(project.name)}));
  if (!card()) {
    await seeded();
    location.reload();
    return;
  }
  card().click();
  while (!document.getElementById('novelBodyModule')) await wait(50);
  await wait(500);
  document.querySelector('[data-module="backToProjects"]').click();
  await openBackupRecords(${JSON.stringify(project.name)});
  for (let i = 0; i < ${runs}; i += 1) await say('after ' + JSON.stringify(await measureWhile(backupNowInDialog)));
  // The file as the command path took it: Base64 of the same size, made before measuring.
  const [newest] = await window.__VELLAM_HOST__.core.invoke('backup_list_project', { projectId: ${JSON.stringify(project.id)} });
  const size = newest.size;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
  let text = '';
  for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
  const base64 = btoa(text);
  for (let i = 0; i < ${runs}; i += 1) {
    await say('before ' + JSON.stringify(await measureWhile(() =>
      window.__VELLAM_HOST__.core.invoke('backup_save_project', { projectId: ${JSON.stringify(project.id)}, dataBase64: base64 }))));
  }
  await say('idle ' + JSON.stringify(await measureWhile(() => wait(2000))));
  await say('probe done ' + size);
}
run().catch((e) => { document.title = 'probe failed ' + (e && e.message); });
`;
}

async function desktopRoute() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-backup-bench-'));
  const children = [];
  const stop = () => { for (const c of children.reverse()) { try { process.kill(-c.pid, 'SIGTERM'); } catch { /* gone */ } } };
  try {
    const project = benchProject();
    fs.cpSync(distDir, path.join(tmp, 'page'), { recursive: true });
    fs.writeFileSync(path.join(tmp, 'page', 'probe.js'), hostProbe(project, runs));
    const index = path.join(tmp, 'page', 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>', '<script type="module" src="./probe.js"></script></body>'));

    const displayFile = path.join(tmp, 'display');
    const xvfb = spawn('sh', ['-c', `exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"${displayFile}"`], { detached: true, stdio: 'ignore' });
    children.push(xvfb);
    for (let i = 0; i < 100 && !(fs.existsSync(displayFile) && fs.readFileSync(displayFile, 'utf8').trim()); i += 1) await new Promise((r) => setTimeout(r, 100));
    const env = {
      ...process.env, DISPLAY: `:${fs.readFileSync(displayFile, 'utf8').trim()}`, HOME: path.join(tmp, 'home'),
      XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CACHE_HOME: path.join(tmp, 'cache'), XDG_CONFIG_HOME: path.join(tmp, 'config'),
    };
    fs.mkdirSync(env.HOME);
    const wm = spawn('openbox', ['--sm-disable'], { env, detached: true, stdio: 'ignore' });
    children.push(wm);
    const log = path.join(tmp, 'log');
    fs.writeFileSync(log, '');
    const host = spawn(hostBinary, ['--page-root', path.join(tmp, 'page'), '--automation-log', log], { env, detached: true, stdio: 'ignore' });
    children.push(host);
    const titles = () => fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith('title studio ')).map((l) => l.slice(13));
    const deadline = Date.now() + 15 * 60_000;
    while (!titles().some((t) => t.startsWith('probe '))) {
      if (Date.now() > deadline) throw new Error(`the host's probe did not finish: ${titles().at(-1)}`);
      await new Promise((r) => setTimeout(r, 500));
    }
    const done = titles().find((t) => t.startsWith('probe '));
    if (done.startsWith('probe failed')) throw new Error(done);
    const figures = (kind) => titles().filter((t) => t.startsWith(`${kind} `)).map((t) => JSON.parse(t.slice(kind.length + 1)));
    const files = fs.readdirSync(path.join(env.XDG_DATA_HOME, 'com.vellam.studio', 'backups', project.id));
    const biggest = Math.max(...files.map((f) => fs.statSync(path.join(env.XDG_DATA_HOME, 'com.vellam.studio', 'backups', project.id, f)).size));
    console.log(`desktop route (real host, WebKitGTK), ${CHAPTERS * CHAPTER_CHARS} characters, file ${(biggest / 1048576).toFixed(1)} MB, ${runs} runs, median:`);
    report('  before: Base64 in the command', figures('before'));
    report('  after: 立即备份 (worker → backup route)', figures('after'));
    report('  idle page, 2 s (machine noise)', figures('idle'));
  } finally {
    stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

if (hostBinary) await desktopRoute();
else await browserRoute();
