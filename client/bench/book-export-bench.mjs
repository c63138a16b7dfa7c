// Benchmark of book export in Chromium (built page, client/dist): the three corpus novels as one
// book (three volumes, about 2 million characters), exported from the 整书导出 dialog as each
// format. It reports, in milliseconds, the time from pressing 导出 to the download (the writer,
// the PDF font's first load included, and the save), and the size of each file.
// Run: npx vite build && node bench/book-export-bench.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, openBenchProject } from './open-project.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const corpus = [path.resolve(here, '../../../shared/corpus'), '/work/shared/corpus'].find((d) => fs.existsSync(path.join(d, '水浒传.txt')));
if (!corpus) throw new Error('语料目录不存在');
const HEADING = /^\s*(第[一二三四五六七八九十百零〇0-9]+回.*)$/;

function benchProject() {
  const now = new Date().toISOString();
  const volumes = [];
  const outlines = [];
  for (const [vi, name] of ['三国演义', '水浒传', '西游记'].entries()) {
    const volumeId = `vol_${vi}`;
    volumes.push({ id: volumeId, title: name, order: vi + 1, collapsed: false });
    let current = null;
    for (const line of fs.readFileSync(path.join(corpus, `${name}.txt`), 'utf8').replace(/^\ufeff/, '').split(/\r?\n/)) {
      const m = HEADING.exec(line);
      if (m || !current) {
        current = { id: `c${outlines.length}`, title: m ? m[1].trim() : '卷首', content: '', order: outlines.length + 1, volumeId };
        outlines.push(current);
        if (m) continue;
      }
      current.content += `${line}\n`;
    }
  }
  return {
    id: 'proj_book', syncCode: 'vsc_0123456789abcdef01234567', name: '四大名著选', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines, columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations: [], characters: [], relations: [], skillTrees: [], currentSkillTreeId: '', volumes,
  };
}

const project = benchProject();
const chars = project.outlines.reduce((n, c) => n + c.content.length, 0);
const { page, close } = await openBenchProject({ name: 'book-export', project, cardText: '四大名著选' });
try {
  console.log(`book export: ${project.outlines.length} chapters, ${(chars / 1e6).toFixed(2)} M characters, ms:`);
  for (const format of ['txt', 'docx', 'epub', 'pdf']) {
    await page.click('#bookExportOpenBtn');
    await page.check(`input[name="bookExportFormat"][value="${format}"]`);
    const t = Date.now();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 300_000 }), page.click('#bookExportBtn')]);
    const ms = Date.now() - t;
    const file = await download.path();
    console.log(`  ${format.padEnd(5)} ${fmt(ms)}   ${(fs.statSync(file).size / 1e6).toFixed(1)} MB`);
    await page.waitForSelector('#bookExportBackdrop', { state: 'detached' });
  }
} finally {
  await close();
}
