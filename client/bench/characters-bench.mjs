// Benchmark of the character module in Chromium (built page, client/dist) over the cast of
// characters-cast.mjs (300 characters, long profiles, 2,000 relations). It reports, in milliseconds:
//   open      – switching into the module until the relation graph is mounted and laid out
//   drawn     – switching into the module until the first animation frame after it (the canvas painted)
//   bind-all  – "一键绑定关系" over every profile (the first run writes, later runs find nothing new)
// Goals: open and drawn under 100 ms, bind-all under 1 s.
// Run: npm run build && node bench/characters-bench.mjs [runs]
import { fmt, openBenchProject } from './open-project.mjs';
import { RELATIONS, benchCast } from './characters-cast.mjs';

const runs = Number(process.argv[2] ?? 5);

function benchProject() {
  const now = new Date().toISOString();
  return {
    id: 'proj_chars', syncCode: 'vsc_0123456789abcdef01234567', name: '群像书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', ...benchCast(),
    skillTrees: [], currentSkillTreeId: '', volumes: [],
  };
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], worst: s.at(-1) };
};

const project = benchProject();
const { page, close } = await openBenchProject({ name: 'characters', project, cardText: '群像书', ready: '#novelBodyModule' });
try {
  await page.waitForTimeout(500);

  const result = await page.evaluate(async (runs) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const item = (name) => document.querySelector(`.sidebar-item[data-module="${name}"]`);
    const open = [];
    const drawn = [];
    for (let i = 0; i < runs; i += 1) {
      item('taskCenter').click();
      await frame();
      const t = performance.now();
      item('character').click();
      // Switching awaits the navigation guards: wait (in microtasks, no frame) for the graph.
      for (let n = 0; n < 1000 && !document.getElementById('characterGraphCanvas'); n += 1) await Promise.resolve();
      if (!document.getElementById('characterGraphCanvas')) throw new Error('the graph never opened');
      void document.body.offsetHeight;
      open.push(performance.now() - t);
      await new Promise((r) => requestAnimationFrame(() => r()));
      drawn.push(performance.now() - t);
      await frame();
    }
    // Proof that the graph painted the cast: the share of canvas pixels that are not the background.
    const canvas = document.getElementById('characterGraphCanvas');
    const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] !== px[0] || px[i + 1] !== px[1] || px[i + 2] !== px[2]) inked += 1;
    const bind = [];
    const toasts = [];
    for (let i = 0; i < runs; i += 1) {
      const t = performance.now();
      document.getElementById('characterBindAllBtn').click();
      void document.body.offsetHeight;
      bind.push(performance.now() - t);
      toasts.push(document.getElementById('vellamAppToast').textContent);
      await frame();
    }
    return { open, drawn, bind, toasts, inked: inked / (px.length / 4), canvas: [canvas.width, canvas.height] };
  }, runs);

  const profileChars = project.characters.reduce((n, c) => n + c.description.length, 0);
  const cards = project.characters.filter((c) => c.status !== 'draft').length;
  console.log(`cast ${cards} graph cards, ${RELATIONS} relations, ${profileChars} profile characters`);
  console.log(`canvas ${result.canvas.join('×')}, ${(result.inked * 100).toFixed(1)}% of its pixels drawn on`);
  const o = stats(result.open);
  const d = stats(result.drawn);
  console.log(`open      median ${fmt(o.median)}  worst ${fmt(o.worst)}`);
  console.log(`drawn     median ${fmt(d.median)}  worst ${fmt(d.worst)}`);
  console.log(`bind-all  first  ${fmt(result.bind[0])}  later median ${fmt(stats(result.bind.slice(1)).median)}`);
  console.log(`          ${result.toasts[0]} / ${result.toasts.at(-1)}`);
} finally {
  await close();
}
