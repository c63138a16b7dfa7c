// Smart import in Chromium (built page, client/dist): each corpus novel picked in the 智能导入
// dialog and imported into a new project. The time is taken from the dialog's own progress line:
// from "正在读取文件…" to "分章导入完成" (reading, decoding, chapter detection, layout, writing
// the project), less the 300 ms pause the dialog makes to show the character count.
// Goal: under 300 ms per novel. Run: npm run build && node bench/import-bench.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 3);
const here = path.dirname(fileURLToPath(import.meta.url));
const corpusDir = [path.resolve(here, '../../../shared/corpus'), '/work/shared/corpus'].find((d) => fs.existsSync(path.join(d, '水浒传.txt')));
if (!corpusDir) {
  console.error('语料目录不存在（../shared/corpus 或 /work/shared/corpus），无法运行导入基准');
  process.exit(1);
}
const NOVELS = ['三国演义.txt', '水浒传.txt', '西游记.txt'];
const PAUSE_MS = 300;

const server = await serve();
const browser = await launch({ userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-import-bench-')) });
const page = await browser.context.newPage();
await page.goto(`${server.url}/index.html`);
await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const name of NOVELS) {
  const times = [];
  for (let r = 0; r < runs; r++) {
    await page.waitForSelector('#projectManager:not([hidden])');
    await page.click('#pmSmartImportBtn');
    await page.evaluate(() => {
      window.__importMarks = {};
      const host = document.getElementById('smartImportOverlay');
      new MutationObserver(() => {
        const text = document.getElementById('smartImportStatus')?.textContent ?? '';
        const marks = window.__importMarks;
        if (text.startsWith('正在读取文件') && !marks.start) marks.start = performance.now();
        if (text.startsWith('已读取') && !marks.read) marks.read = performance.now();
        if (text.startsWith('第一步') && !marks.split) marks.split = performance.now();
        if (text.startsWith('已识别') && !marks.detected) marks.detected = performance.now();
        if (text.startsWith('分章导入完成') && !marks.end) marks.end = performance.now();
      }).observe(host, { subtree: true, childList: true, characterData: true });
    });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#smartImportPickFiles')]);
    await chooser.setFiles(path.join(corpusDir, name));
    await page.waitForFunction(() => window.__importMarks?.end, null, { timeout: 30000 });
    const { start, read, split, detected, end } = await page.evaluate(() => window.__importMarks);
    times.push(end - start - PAUSE_MS);
    if (process.env.IMPORT_PHASES) console.log(`  read ${(read - start).toFixed(0)} detect ${(detected - split).toFixed(0)} write ${(end - detected).toFixed(0)}`);
    await page.waitForSelector('#novelBodyModule');
    await page.click('[data-module="backToProjects"]');
  }
  console.log(`${name}: median ${median(times).toFixed(0)} ms, runs ${times.map((t) => t.toFixed(0)).join(' / ')} (goal < 300 ms)`);
}
await browser.close();
await server.close();
