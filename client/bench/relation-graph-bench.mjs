// Benchmark of the relation graph in Chromium (built page, client/dist): 500 cards and 1,000
// relations, all on screen, one card dragged across the canvas. It reports, in milliseconds, the
// work of each animation frame during the drag (the graph redraws once per frame).
// Goal: every frame within one frame's time (16.7 ms at 60 Hz).
// Run: npm run build && node bench/relation-graph-bench.mjs [moves]
import { fmt, median, openBenchProject } from './open-project.mjs';

const moves = Number(process.argv[2] ?? 120);
const CARDS = 500;

function benchProject() {
  const now = new Date().toISOString();
  let seed = 11;
  const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const characters = Array.from({ length: CARDS }, (_, i) => ({
    id: `c${i}`, name: `角色${i}`, affiliation: i % 3 === 0 ? '青云宗外门弟子·执事堂记名' : '散修', abilities: '未知',
    description: '', changelog: [], x: (i % 25) * 220, y: Math.floor(i / 25) * 110, fontSize: 16,
  }));
  const relations = Array.from({ length: 1000 }, (_, i) => ({
    id: `r${i}`, sourceId: `c${Math.floor(rand() * CARDS)}`, targetId: `c${Math.floor(rand() * CARDS)}`, label: i % 4 === 0 ? '师徒' : '',
  })).filter((r) => r.sourceId !== r.targetId);
  return {
    id: 'proj_graph', syncCode: 'vsc_0123456789abcdef01234568', name: '群像图', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters, relations,
    skillTrees: [], currentSkillTreeId: '', volumes: [],
  };
}

const project = benchProject();
const { page, close } = await openBenchProject({ name: 'relation-graph', project, cardText: '群像图', ready: '#novelBodyModule' });
try {
  await page.click('.sidebar-item[data-module="character"]');
  await page.waitForSelector('#characterGraphCanvas');
  await page.waitForTimeout(300);
  const box = await page.locator('#characterGraphCanvas').boundingBox();
  // Where the fitted view shows card c0 (the fit: centres widened by 80/30, a margin of 80, scale ≤ 2).
  const xs = project.characters.map((c) => c.x);
  const ys = project.characters.map((c) => c.y);
  const x0 = Math.min(...xs) - 160;
  const y0 = Math.min(...ys) - 110;
  const bw = Math.max(...xs) + 160 - x0;
  const bh = Math.max(...ys) + 110 - y0;
  const s = Math.max(0.2, Math.min(box.width / bw, box.height / bh, 2));
  const start = { x: box.x + (box.width - bw * s) / 2 + (0 - x0) * s, y: box.y + (box.height - bh * s) / 2 + (0 - y0) * s };
  await page.evaluate(() => {
    const orig = window.requestAnimationFrame.bind(window);
    window.__frames = [];
    window.requestAnimationFrame = (cb) => orig((t) => {
      const t0 = performance.now();
      cb(t);
      window.__frames.push(performance.now() - t0);
    });
  });
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (let i = 1; i <= moves; i += 1) {
    await page.mouse.move(start.x + (i * 3) % 400, start.y + (i * 2) % 250);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => window.__frames.filter((t) => t > 0.05));
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(`relation graph, ${CARDS} cards, drag frames (${frames.length}):`);
  console.log(`  median ${fmt(median(frames))} ms   p95 ${fmt(sorted[Math.floor(sorted.length * 0.95)] ?? NaN)} ms   worst ${fmt(sorted.at(-1) ?? NaN)} ms`);
} finally {
  await close();
}
