// Benchmark of the body module in Chromium (built page, client/dist): a book of 3,000 chapters of
// 1,000 characters (3 M characters, cut from the corpus novels) plus one chapter of 200,000
// characters. It reports, in milliseconds:
//   keystroke   – typing in the 200,000-character chapter: key press to the end of the next frame
//                 (median and worst), and how many key presses took longer than a frame by the
//                 browser's own event timing (16 ms threshold), then the same in a plain
//                 <textarea> with the same text in the same page, and the ratio of the medians
//   list        – drawing the module with the 3,000-row chapter list (opening a chapter), and
//                 redrawing the list alone (collapsing a volume), each with its layout
//   search      – one full-text query over the book, results drawn and laid out
//   autosave    – the longest frame gap while the autosave of that book runs
// Run: npm run build && node bench/editor-bench.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const CHAPTERS = 3000;
const CHAPTER_CHARS = 1000;
const BIG_CHARS = 200_000;
const corpusDir = '/work/shared/corpus';
const corpus = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
  .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')).join('\n');

function benchProject() {
  const now = new Date().toISOString();
  const outlines = [];
  const slice = (at, n) => {
    let s = '';
    while (s.length < n) s += corpus.slice((at + s.length) % corpus.length, (at + s.length) % corpus.length + n - s.length);
    return s;
  };
  outlines.push({
    id: 'big', title: '第1章 长章', summary: '', content: slice(0, BIG_CHARS), order: 1, parentId: null,
    columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
  });
  for (let i = 0; i < CHAPTERS; i += 1) {
    outlines.push({
      id: `c${i}`, title: `第${i + 2}章 第${i + 2}回`, summary: '', content: slice(BIG_CHARS + i * CHAPTER_CHARS, CHAPTER_CHARS),
      order: i + 2, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: i < CHAPTERS / 2 ? 'vol_body' : 'vol_derivative',
    });
  }
  return {
    id: 'proj_bench', syncCode: 'vsc_0123456789abcdef01234567', name: '基准书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines, columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters: [], relations: [],
    skillTrees: [], currentSkillTreeId: '', volumes: [
      { id: 'vol_body', title: '正文部分', order: 1, collapsed: false },
      { id: 'vol_derivative', title: '正文衍生', order: 2, collapsed: false },
    ],
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n) => n.toFixed(1).padStart(8);

const server = await serve();
const browser = await launch({ userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-editor-bench-')) });
try {
  const page = await browser.context.newPage();
  const boot = async () => {
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 30000 });
  };
  await boot();
  await page.evaluate(async (text) => {
    const db = await new Promise((res, rej) => {
      const r = indexedDB.open('vellam_store_v1');
      r.onsuccess = () => res(r.result);
      r.onerror = () => rej(r.error);
    });
    await new Promise((res, rej) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(text, 'vellam_projects_v2');
      tx.oncomplete = res;
      tx.onerror = () => rej(tx.error);
    });
    db.close();
  }, JSON.stringify([benchProject()]));
  await boot();
  await page.locator('.project-card', { hasText: '基准书' }).click();
  await page.waitForSelector('#novelBodyTextarea');
  await page.waitForTimeout(500);

  // ---- chapter list ----
  const list = await page.evaluate(async (runs) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const rows = () => document.querySelectorAll('.novel-chapter-row');
    const open = [];
    const redraw = [];
    for (let i = 0; i < runs; i += 1) {
      const target = rows()[i % 2 === 0 ? 6 : 1];
      let t = performance.now();
      target.click();
      void document.body.offsetHeight;
      open.push(performance.now() - t);
      await frame();
      const header = document.querySelector('.novel-volume-header[data-volume-header="vol_body"]');
      t = performance.now();
      header.click();
      void document.body.offsetHeight;
      redraw.push(performance.now() - t);
      await frame();
    }
    document.querySelector('.novel-volume-header.is-collapsed[data-volume-header="vol_body"]')?.click();
    const total = document.querySelector('.novel-chapter-spacer').offsetHeight;
    return { rows: rows().length, total, open, redraw };
  }, runs);

  // ---- search ----
  const search = await page.evaluate(async (runs) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const input = document.getElementById('novelFullSearch');
    const queries = ['玄德', '宋江道', '行者', '不见了', 'abc', '却说'];
    const times = [];
    let hits = 0;
    for (let i = 0; i < runs * queries.length; i += 1) {
      const q = queries[i % queries.length];
      const t = performance.now();
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      void document.body.offsetHeight;
      times.push(performance.now() - t);
      hits += document.querySelectorAll('.novel-search-card').length;
      await frame();
    }
    input.value = '';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return { times, hits };
  }, runs);

  // ---- keystrokes in the 200,000-character chapter ----
  await page.locator('.novel-chapter-row[data-id="big"]').click();
  await page.waitForTimeout(300);
  await page.evaluate(() => {
    const ta = document.getElementById('novelBodyTextarea');
    ta.focus();
    ta.setSelectionRange(150_000, 150_000);
    window.__keyTimes = [];
    window.__keyStamps = [];
    window.__slowStarts = [];
    // One key press raises keydown and keypress; either may be the slow one, so slow entries are
    // collected here and counted per key press below.
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name === 'keydown' || e.name === 'keypress') window.__slowStarts.push(e.startTime);
    }).observe({ type: 'event', durationThreshold: 16, buffered: false });
    ta.addEventListener('keydown', (e) => {
      window.__keyStamps.push(e.timeStamp);
      const t0 = performance.now();
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => window.__keyTimes.push(performance.now() - t0);
        ch.port2.postMessage(0);
      });
    }, true);
  });
  for (let i = 0; i < 30; i += 1) {
    await page.keyboard.type('a');
    await page.waitForTimeout(30);
  }
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  const keys = await page.evaluate(() => {
    // A slow event belongs to the latest key press that started at or before it.
    const stamps = window.__keyStamps;
    const slowPresses = new Set();
    for (const start of window.__slowStarts) {
      let press = -1;
      for (let i = 0; i < stamps.length; i += 1) if (stamps[i] <= start + 1) press = i;
      if (press >= 0) slowPresses.add(press);
    }
    return { times: window.__keyTimes, presses: stamps.length, slow: slowPresses.size, length: document.getElementById('novelBodyTextarea').value.length };
  });

  // ---- the same keystrokes in a plain <textarea> holding the same text, for comparison ----
  const plain = await page.evaluate(() => {
    const editor = document.getElementById('novelBodyTextarea');
    const r = editor.getBoundingClientRect();
    const ta = document.createElement('textarea');
    ta.id = 'benchPlainTextarea';
    ta.value = editor.value;
    const cs = getComputedStyle(editor);
    Object.assign(ta.style, {
      position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px`, zIndex: 99999,
      font: cs.font, lineHeight: cs.lineHeight, padding: cs.padding,
    });
    document.body.append(ta);
    ta.focus();
    ta.setSelectionRange(150_000, 150_000);
    window.__plainTimes = [];
    ta.addEventListener('keydown', () => {
      const t0 = performance.now();
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => window.__plainTimes.push(performance.now() - t0);
        ch.port2.postMessage(0);
      });
    }, true);
    return ta.value.length;
  });
  for (let i = 0; i < 30; i += 1) {
    await page.keyboard.type('a');
    await page.waitForTimeout(30);
  }
  const plainTimes = await page.evaluate(() => {
    document.getElementById('benchPlainTextarea').remove();
    document.getElementById('novelBodyTextarea').focus();
    return window.__plainTimes;
  });

  // ---- autosave of the book ----
  const autosave = await page.evaluate(async () => {
    const ta = document.getElementById('novelBodyTextarea');
    ta.setRangeText('存', ta.selectionStart, ta.selectionEnd, 'end');
    ta.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '存' }));
    let maxGap = 0;
    let last = performance.now();
    const until = last + 900;
    await new Promise((resolve) => {
      const tick = (now) => {
        maxGap = Math.max(maxGap, now - last);
        last = now;
        if (now < until) requestAnimationFrame(tick);
        else resolve();
      };
      requestAnimationFrame(tick);
    });
    const t = performance.now();
    JSON.stringify(window.__none ?? null);
    return { maxGap, check: performance.now() - t };
  });

  console.log(`body module, Chromium headless; book of ${CHAPTERS + 1} chapters, ${(CHAPTERS * CHAPTER_CHARS + BIG_CHARS).toLocaleString('en')} characters`);
  console.log(`chapter list (${list.rows} rows drawn of ${CHAPTERS + 1})      open+draw median ${fmt(median(list.open))}   worst ${fmt(Math.max(...list.open))}`);
  console.log(`                              list redraw median ${fmt(median(list.redraw))}   worst ${fmt(Math.max(...list.redraw))}`);
  console.log(`full-text search per query    median ${fmt(median(search.times))}   worst ${fmt(Math.max(...search.times))}   (${search.times.length} queries)`);
  console.log(`keystroke → next frame (200k) median ${fmt(median(keys.times))}   worst ${fmt(Math.max(...keys.times))}   key presses over 16 ms by event timing: ${keys.slow}/${keys.presses}`);
  console.log(`plain <textarea> (${plain.toLocaleString('en')})     median ${fmt(median(plainTimes))}   worst ${fmt(Math.max(...plainTimes))}   editor/plain median ${(median(keys.times) / median(plainTimes)).toFixed(2)}×`);
  console.log(`autosave of the book          longest frame gap ${fmt(autosave.maxGap)}`);
} finally {
  await browser.close();
  await server.close();
}
