// Benchmark of the body module in Chromium (built page, client/dist): a book of 3,000 chapters of
// 1,000 characters (3 M characters, cut from the corpus novels) plus one chapter of 200,000
// characters and one of 5,000. It reports, in milliseconds:
//   keystroke   – typing in the 5,000- and the 200,000-character chapter: key press to the end of
//                 the next frame (median and worst), and how many key presses took longer than a
//                 frame by the browser's own event timing (16 ms threshold), then the same in a
//                 plain <textarea> with the same text in the same page (the same size and place, every
//                 style that lays the text out copied from the editor), and the ratio of the medians
//   paste       – pasting 117,000 characters (with their line breaks) at the end of a chapter: key
//                 press to the painted frame, and the longest frame gap in the second after it
//                 (deferred work: checkpoint, autosave), against the same plain <textarea>
//   list        – drawing the module with the 3,000-row chapter list (opening a chapter), and
//                 redrawing the list alone (collapsing a volume), each with its layout
//   search      – one full-text query over the book, results drawn and laid out
//   autosave    – the longest frame gap while the autosave of that book runs
// Run: npm run build && node bench/editor-bench.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/e2e/harness.mjs';
import { replaceStoredValues } from '../tests/e2e/stored-library.mjs';

const runs = Number(process.argv[2] ?? 5);
const CHAPTERS = 3000;
const CHAPTER_CHARS = 1000;
const BIG_CHARS = 200_000;
const MID_CHARS = 5_000;
const PASTE_CHARS = 117_000;
const corpusDir = '/work/shared/corpus';
const corpus = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
  .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')).join('\n');

/** Pasted text: a stretch of the corpus with its line breaks, as a writer pastes a draft. */
const PASTE_TEXT = corpus.slice(1_000_000, 1_000_000 + PASTE_CHARS);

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
  outlines.push({
    id: 'mid', title: '第2章 中章', summary: '', content: slice(BIG_CHARS, MID_CHARS), order: 2, parentId: null,
    columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
  });
  for (let i = 0; i < CHAPTERS; i += 1) {
    outlines.push({
      id: `c${i}`, title: `第${i + 3}章 第${i + 3}回`, summary: '', content: slice(BIG_CHARS + MID_CHARS + i * CHAPTER_CHARS, CHAPTER_CHARS),
      order: i + 3, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: i < CHAPTERS / 2 ? 'vol_body' : 'vol_derivative',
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

/**
 * Runs in the page: a plain <textarea> over the editor's text area, the same size and place, with
 * the same text and every computed style that lays the text out (font, line height, letter
 * spacing, wrapping, padding, box sizing, scrollbar gutter), on the paper's opaque background as a
 * plain text area would be.
 */
function addPlainTextarea() {
  const editor = document.getElementById('novelBodyTextarea');
  const r = editor.getBoundingClientRect();
  const cs = getComputedStyle(editor);
  const ta = document.createElement('textarea');
  ta.id = 'benchPlainTextarea';
  ta.spellcheck = false;
  ta.value = editor.value;
  const copied = [
    'boxSizing', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'borderTopWidth', 'borderRightWidth',
    'borderBottomWidth', 'borderLeftWidth', 'fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'lineHeight',
    'letterSpacing', 'wordSpacing', 'tabSize', 'textIndent', 'whiteSpace', 'overflowWrap', 'wordBreak', 'scrollbarGutter',
    'color', 'caretColor',
  ];
  for (const prop of copied) ta.style[prop] = cs[prop];
  Object.assign(ta.style, {
    position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px`, margin: '0',
    zIndex: '99999', resize: 'none', outline: 'none', borderStyle: 'solid', borderColor: 'transparent',
    background: getComputedStyle(editor.parentElement).backgroundColor,
  });
  document.body.append(ta);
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
  // An emptied library holding only the single-record list: the page moves it over at boot.
  await replaceStoredValues(page, [['vellam_projects_v2', JSON.stringify([benchProject()])]]);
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

  // ---- keystrokes: the editor, then a plain <textarea> holding the same text in the same page ----
  const keystrokes = async (chapterId, caret) => {
    await page.locator(`.novel-chapter-row[data-id="${chapterId}"]`).click();
    await page.waitForTimeout(300);
    const setUp = (args) => {
      const [plain, at] = args;
      const ta = document.getElementById(plain ? 'benchPlainTextarea' : 'novelBodyTextarea');
      ta.focus();
      ta.setSelectionRange(at, at);
      window.__keyTimes = [];
      window.__keyStamps = [];
      window.__slowStarts = [];
      // One key press raises keydown and keypress; either may be the slow one, so slow entries are
      // collected here and counted per key press below.
      window.__observer?.disconnect();
      window.__observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (e.name === 'keydown' || e.name === 'keypress') window.__slowStarts.push(e.startTime);
      });
      window.__observer.observe({ type: 'event', durationThreshold: 16, buffered: false });
      window.__keyListener = new AbortController();
      ta.addEventListener('keydown', (e) => {
        window.__keyStamps.push(e.timeStamp);
        const t0 = performance.now();
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => window.__keyTimes.push(performance.now() - t0);
          ch.port2.postMessage(0);
        });
      }, { capture: true, signal: window.__keyListener.signal });
      return ta.value.length;
    };
    const collect = () => {
      // A slow event belongs to the latest key press that started at or before it.
      const stamps = window.__keyStamps;
      const slowPresses = new Set();
      for (const start of window.__slowStarts) {
        let press = -1;
        for (let i = 0; i < stamps.length; i += 1) if (stamps[i] <= start + 1) press = i;
        if (press >= 0) slowPresses.add(press);
      }
      window.__observer.disconnect();
      window.__keyListener.abort();
      document.getElementById('benchPlainTextarea')?.remove();
      document.getElementById('novelBodyTextarea').focus();
      return { times: window.__keyTimes, presses: stamps.length, slow: slowPresses.size };
    };
    const type = async (enter) => {
      for (let i = 0; i < 30; i += 1) {
        await page.keyboard.type('a');
        await page.waitForTimeout(30);
      }
      if (enter) await page.keyboard.press('Enter');
      await page.waitForTimeout(100);
    };
    const length = await page.evaluate(setUp, [false, caret]);
    await type(true);
    const editor = await page.evaluate(collect);
    await page.evaluate(addPlainTextarea);
    await page.evaluate(setUp, [true, caret]);
    await type(false);
    const plain = await page.evaluate(collect);
    await page.waitForTimeout(800);
    return { length, editor, plain };
  };
  const keysMid = await keystrokes('mid', 2_500);
  const keysBig = await keystrokes('big', 150_000);

  // ---- a paste of 117,000 characters: key press to the painted frame, and the longest frame gap
  // in the second after it; the editor, then a plain <textarea> ----
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await page.locator('.novel-chapter-row[data-id="c0"]').click();
  await page.waitForTimeout(300);
  await page.evaluate((text) => navigator.clipboard.writeText(text), PASTE_TEXT);
  const pasteOnce = async (plain) => {
    if (plain) await page.evaluate(addPlainTextarea);
    await page.evaluate((plain) => {
      const ta = document.getElementById(plain ? 'benchPlainTextarea' : 'novelBodyTextarea');
      ta.focus();
      ta.setSelectionRange(ta.value.length, ta.value.length);
      window.__paste = new Promise((resolve) => {
        let t0 = 0;
        ta.addEventListener('keydown', () => { t0 = performance.now(); }, { capture: true, once: true });
        ta.addEventListener('input', () => {
          requestAnimationFrame(() => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => {
              const painted = performance.now() - t0;
              let maxGap = 0;
              let last = performance.now();
              const until = last + 1000;
              const tick = (now) => {
                maxGap = Math.max(maxGap, now - last);
                last = now;
                if (now < until) requestAnimationFrame(tick);
                else resolve({ painted, maxGap, length: ta.value.length });
              };
              requestAnimationFrame(tick);
            };
            ch.port2.postMessage(0);
          });
        }, { once: true });
      });
    }, plain);
    await page.keyboard.press('Control+v');
    const result = await page.evaluate(() => window.__paste);
    // Back to the chapter as it was (not measured).
    await page.evaluate(() => document.getElementById('benchPlainTextarea')?.remove());
    if (!plain) {
      await page.focus('#novelBodyTextarea');
      await page.keyboard.press('Control+z');
      await page.waitForTimeout(800);
    }
    return result;
  };
  const pastes = { editor: [], plain: [], editorGap: [], plainGap: [] };
  for (let i = 0; i < runs; i += 1) {
    const e = await pasteOnce(false);
    const p = await pasteOnce(true);
    pastes.editor.push(e.painted);
    pastes.editorGap.push(e.maxGap);
    pastes.plain.push(p.painted);
    pastes.plainGap.push(p.maxGap);
  }
  await page.locator('.novel-chapter-row[data-id="big"]').click();
  await page.waitForTimeout(300);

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

  console.log(`body module, Chromium headless; book of ${CHAPTERS + 2} chapters, ${(CHAPTERS * CHAPTER_CHARS + BIG_CHARS + MID_CHARS).toLocaleString('en')} characters`);
  console.log(`chapter list (${list.rows} rows drawn of ${CHAPTERS + 2})      open+draw median ${fmt(median(list.open))}   worst ${fmt(Math.max(...list.open))}`);
  console.log(`                              list redraw median ${fmt(median(list.redraw))}   worst ${fmt(Math.max(...list.redraw))}`);
  console.log(`full-text search per query    median ${fmt(median(search.times))}   worst ${fmt(Math.max(...search.times))}   (${search.times.length} queries)`);
  for (const [label, k] of [['5k', keysMid], ['200k', keysBig]]) {
    console.log(`keystroke → next frame (${label.padStart(4)}) median ${fmt(median(k.editor.times))}   worst ${fmt(Math.max(...k.editor.times))}   key presses over 16 ms by event timing: ${k.editor.slow}/${k.editor.presses}`);
    console.log(`plain <textarea> (${k.length.toLocaleString('en').padStart(7)})  median ${fmt(median(k.plain.times))}   worst ${fmt(Math.max(...k.plain.times))}   key presses over 16 ms: ${k.plain.slow}/${k.plain.presses}   editor/plain median ${(median(k.editor.times) / median(k.plain.times)).toFixed(2)}×`);
  }
  console.log(`paste of ${PASTE_TEXT.length.toLocaleString('en')} → painted  median ${fmt(median(pastes.editor))}   worst ${fmt(Math.max(...pastes.editor))}   longest frame gap after it (median) ${fmt(median(pastes.editorGap))}`);
  console.log(`plain <textarea> paste        median ${fmt(median(pastes.plain))}   worst ${fmt(Math.max(...pastes.plain))}   longest frame gap after it (median) ${fmt(median(pastes.plainGap))}   editor/plain median ${(median(pastes.editor) / median(pastes.plain)).toFixed(2)}×`);
  console.log(`autosave of the book          longest frame gap ${fmt(autosave.maxGap)}`);
} finally {
  await browser.close();
  await server.close();
}
