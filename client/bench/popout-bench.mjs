// Benchmark of opening a detached module window in Chromium (built page, client/dist): a book of
// 300 chapters and 200 character cards is open in the main window; each run opens a new window
// of the same profile at "?popout=character&project=<id>" (what the detach button opens) and
// reports, in milliseconds from the navigation's start:
//   paint  – first contentful paint of the popout window
//   module – the character module drawn in it (the popout usable)
// Run: npm run build && node bench/popout-bench.mjs [runs]
import { fmt, median, openBenchProject } from './open-project.mjs';

const runs = Number(process.argv[2] ?? 7);

function benchProject() {
  const now = new Date().toISOString();
  const outlines = Array.from({ length: 300 }, (_, i) => ({
    id: `ch${i}`, title: `第${i + 1}章`, summary: '', content: '正文'.repeat(500), order: i + 1, parentId: null,
    columnId: null, novelOnly: true, volumeId: 'vol_body',
  }));
  const characters = Array.from({ length: 200 }, (_, i) => ({
    id: `c${i}`, name: `角色${i}`, description: '简介'.repeat(20), x: (i % 20) * 180, y: Math.floor(i / 20) * 160,
  }));
  return {
    id: 'p_bench_popout', name: '窗口基准', syncCode: 'vsc_0123456789abcdef01234567', createdAt: now, modifiedAt: now,
    outlines, characters, relations: [], settings: [], locations: [], volumes: [{ id: 'vol_body', name: '正文', order: 0 }],
  };
}

const { page, close } = await openBenchProject({ name: 'popout', project: benchProject(), cardText: '窗口基准' });
try {
  const base = new URL(page.url());
  const paint = [];
  const ready = [];
  for (let i = 0; i < runs; i += 1) {
    const popout = await page.context().newPage();
    await popout.addInitScript(() => {
      const seen = new MutationObserver(() => {
        if (!document.getElementById('characterModule')) return;
        window.__moduleAt = performance.now();
        seen.disconnect();
      });
      seen.observe(document, { childList: true, subtree: true });
    });
    await popout.goto(`${base.origin}/index.html?popout=character&project=p_bench_popout`, { waitUntil: 'commit' });
    await popout.waitForSelector('#characterModule', { timeout: 30000 });
    const t = await popout.evaluate(() => {
      const fcp = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? Number.NaN;
      return { fcp, now: window.__moduleAt };
    });
    paint.push(t.fcp);
    ready.push(t.now);
    await popout.close();
  }
  console.log(`popout window, median of ${runs} (ms)`);
  console.log(`  paint  ${fmt(median(paint))}`);
  console.log(`  module ${fmt(median(ready))}`);
} finally {
  await close();
}
