// The page killed while the writer types: Chromium is killed with SIGKILL (its whole process group)
// at random moments, during continuous typing and during bursts with pauses, 30 times over one
// profile that holds a 3-million-character library. After each restart the library loads, every
// project is whole, the chapter holds exactly the text typed up to some moment, and at most about
// a second of typing is missing. The distribution of the loss is printed at the end.
// (VELLAM_DIST=folder tests another build of the page; VELLAM_CRASH_TRIALS changes the count.)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, distDir, serve } from './harness.mjs';
import { readLibraryInPage } from './stored-library.mjs';

const TRIALS = Number(process.env.VELLAM_CRASH_TRIALS ?? 30);
/** Typing lost at a crash may not exceed this (the autosave waits at most 750 ms, then commits). */
const MAX_LOSS_MS = 1250;
const corpusDir = '/work/shared/corpus';
const BOOK = '长篇';
const OTHER = '短篇';

let server;
let tmp;
let browser = null;
const seeded = seedLibrary();

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-crash-'));
  const seedJson = JSON.stringify(seeded);
  server = await serve(process.env.VELLAM_DIST ? path.resolve(process.env.VELLAM_DIST) : distDir, {
    '/seed.html': (_req, res) => res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end('<!doctype html><meta charset="utf-8"><title>seed</title>'),
    '/seed.json': (_req, res) => res.writeHead(200, { 'content-type': 'application/json; charset=utf-8' }).end(seedJson),
  });
});

after(async () => {
  if (browser) killBrowser(browser);
  await server?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

/** Starts Chromium in a process group of its own over `profile` and connects to it. */
async function startBrowser(profile) {
  const child = spawn(process.env.CHROMIUM_PATH || '/usr/bin/chromium', [
    ...CHROMIUM_ARGS, '--headless', '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank',
  ], { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Chromium did not start: ${text}`)), 20000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`Chromium exited (${code}): ${text}`)));
  });
  const cdp = await chromium.connectOverCDP(endpoint);
  const context = cdp.contexts()[0];
  const page = context.pages()[0] ?? await context.newPage();
  return { child, cdp, page };
}

function killBrowser(b) {
  try {
    process.kill(-b.child.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

async function waitForExit(b) {
  if (b.child.exitCode !== null || b.child.signalCode !== null) return;
  await new Promise((resolve) => b.child.once('exit', resolve));
}

function corpusText() {
  return fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
    .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '')).join('\n');
}

/** A library of the older single-record layout: a 3-million-character novel and a short one. */
function seedLibrary() {
  const text = corpusText();
  const now = new Date().toISOString();
  const project = (name, id, chapters) => ({
    id, syncCode: `vsc_${id.replace(/\W/g, '').slice(-12).padStart(24, '0')}`, name, coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines: chapters,
    columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters: [], relations: [],
    skillTrees: [], currentSkillTreeId: '',
    volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }, { id: 'vol_derivative', title: '正文衍生', order: 2, collapsed: false }],
  });
  const chapters = (prefix, count, size) => Array.from({ length: count }, (_, i) => ({
    id: `${prefix}-${i}`, title: `第${i + 1}章`, summary: '', content: text.slice((i * size) % (text.length - size), (i * size) % (text.length - size) + size),
    order: i + 1, parentId: null, columnId: null, novelOnly: true, volumeId: 'vol_body',
  }));
  return [project(BOOK, 'proj_1_crashaa', chapters('c', 3000, 1000)), project(OTHER, 'proj_2_crashbb', chapters('s', 20, 500))];
}

/** What the whole-text checks compare: a digest of chapter texts joined by U+0001. */
const digest = (texts) => createHash('sha256').update(texts.join('\u0001')).digest('hex');

/** Runs in the page on what readLibraryInPage gave: per project its name, chapter count, first chapter and a digest of the others. */
async function summariseInPage(library) {
  const sha = async (texts) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(texts.join('\u0001')))),
    (b) => b.toString(16).padStart(2, '0')).join('');
  const projects = await Promise.all(library.projects.map(async (p) => {
    const contents = p.outlines.map((c) => c.content);
    return { name: p.name, count: contents.length, first: contents[0], rest: await sha(contents.slice(1)) };
  }));
  return { layout: library.layout, projects };
}

const readLibrarySummary = (page) => page.evaluate(`(${readLibraryInPage})().then(${summariseInPage})`);

async function bootApp(page) {
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 20000 });
}

async function openBook(page) {
  await page.locator('.project-card', { hasText: BOOK }).first().click();
  await page.waitForSelector('#novelBodyTextarea', { timeout: 20000 });
  await page.waitForFunction(() => document.querySelector('#novelBodyTextarea')?.value.length > 0);
}

/** Types `text` one character at a time in the pattern of `plan`, noting when each was typed; stops at the kill. */
async function typeUntilKilled(page, text, plan, typed) {
  let i = 0;
  try {
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+End');
    for (const step of plan) {
      if (step.pause) {
        await new Promise((r) => setTimeout(r, step.pause));
        continue;
      }
      for (let k = 0; k < step.chars; k += 1, i += 1) {
        await page.keyboard.insertText(text[i % text.length]);
        typed.push({ ch: text[i % text.length], at: Date.now() });
        await new Promise((r) => setTimeout(r, step.gap));
      }
    }
  } catch {
    // the browser was killed mid-keystroke
  }
}

function randomPlan(kind) {
  if (kind === 'continuous') return [{ chars: 400, gap: 35 + Math.floor(Math.random() * 40) }];
  const plan = [];
  for (let b = 0; b < 20; b += 1) {
    plan.push({ chars: 3 + Math.floor(Math.random() * 25), gap: 15 + Math.floor(Math.random() * 25) });
    plan.push({ pause: 150 + Math.floor(Math.random() * 900) });
  }
  return plan;
}

test(`${TRIALS} kills during typing lose at most about a second and damage nothing`, { timeout: 15 * 60_000 }, async () => {
  const profile = path.join(tmp, 'profile');
  const wanted = seeded.map((p) => ({ name: p.name, count: p.outlines.length, rest: digest(p.outlines.slice(1).map((c) => c.content)) }));
  const typingSource = '夜雨敲窗灯影摇红墨香满纸一字一句写到天明山高水长故人未归';

  browser = await startBrowser(profile);
  await browser.page.goto(`${server.url}/seed.html`);
  await browser.page.evaluate(async () => {
    const text = await (await fetch('./seed.json')).text();
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('vellam_store_v1', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('kv');
      open.onsuccess = () => {
        const tx = open.result.transaction('kv', 'readwrite');
        tx.objectStore('kv').put(text, 'vellam_projects_v2');
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    });
  });
  await bootApp(browser.page);

  let expected = seeded[0].outlines[0].content;
  let pending = null; // the trial whose kill the next start checks
  const losses = [];
  /** The library as this start finds it: both projects whole, the chapter the old text plus a prefix of the typing. */
  const checkLibrary = async (page, label) => {
    const library = await readLibrarySummary(page);
    assert.equal(library.layout, 'records', `${label}: the library is kept as records`);
    assert.deepEqual(library.projects.map(({ name, count, rest }) => ({ name, count, rest })), wanted, `${label}: every project is whole`);
    assert.equal(library.projects[1].first, seeded[1].outlines[0].content);
    const stored = library.projects[0].first;
    if (pending) {
      const { typed, killedAt, kind } = pending;
      const typedText = typed.map((t) => t.ch).join('');
      assert.ok(stored.startsWith(expected) && typedText.startsWith(stored.slice(expected.length)),
        `${label}: the stored chapter is the old text plus a prefix of the typing`);
      const kept = stored.length - expected.length;
      const loss = typed[kept] ? Math.max(0, killedAt - typed[kept].at) : 0;
      losses.push({ kind, loss, missing: typed.length - kept });
    } else assert.equal(stored, expected, `${label}: the chapter is as it was seeded`);
    expected = stored;
  };

  for (let trial = 0; trial <= TRIALS; trial += 1) {
    if (trial > 0) {
      browser = await startBrowser(profile);
      await bootApp(browser.page);
    }
    const { page } = browser;
    assert.deepEqual(await page.$$eval('.project-card__name', (els) => els.map((e) => e.textContent).sort()), [OTHER, BOOK].sort(),
      `start ${trial}: the library loads with both projects`);
    await checkLibrary(page, `start ${trial}`);
    if (trial === TRIALS) break;
    await openBook(page);
    assert.equal(await page.inputValue('#novelBodyTextarea'), expected, `start ${trial}: the editor shows what was stored`);

    const kind = trial % 2 === 0 ? 'continuous' : 'bursts';
    const typed = [];
    const typing = typeUntilKilled(page, typingSource.slice(trial % 7), randomPlan(kind), typed);
    await new Promise((r) => setTimeout(r, 500 + Math.floor(Math.random() * 2500)));
    pending = { typed, killedAt: Date.now(), kind };
    killBrowser(browser);
    await typing;
    await waitForExit(browser);
  }
  killBrowser(browser);
  await waitForExit(browser);
  browser = null;

  const sorted = losses.map((l) => l.loss).sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`crash trials: ${losses.length}; typing lost (ms) min ${sorted[0]}, median ${pick(0.5)}, 90% ${pick(0.9)}, max ${sorted.at(-1)}`);
  for (const kind of ['continuous', 'bursts']) {
    const of = losses.filter((l) => l.kind === kind);
    console.log(`  ${kind}: ${of.map((l) => `${l.loss}ms/${l.missing}字`).join(' ')}`);
  }
  assert.ok(sorted.at(-1) <= MAX_LOSS_MS, `at most about a second of typing lost (worst ${sorted.at(-1)} ms)`);
});
