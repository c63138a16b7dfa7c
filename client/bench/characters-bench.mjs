// Benchmark of the character module in Chromium (built page, client/dist) over the cast of
// characters-cast.mjs (300 characters, long profiles, 2,000 relations). It reports, in milliseconds:
//   open      – switching into the module: cards, relation chips and the draft list drawn and laid out
//   bind-all  – "一键绑定关系" over every profile (the first run writes, later runs find nothing new)
// Goals: open under 100 ms, bind-all under 1 s.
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
    for (let i = 0; i < runs; i += 1) {
      item('taskCenter').click();
      await frame();
      const t = performance.now();
      item('character').click();
      // Switching awaits the navigation guards: wait (in microtasks, no frame) for the view.
      for (let n = 0; n < 1000 && !document.getElementById('characterModule'); n += 1) await Promise.resolve();
      if (!document.getElementById('characterModule')) throw new Error('the module never opened');
      void document.body.offsetHeight;
      open.push(performance.now() - t);
      await frame();
    }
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
    return { open, bind, toasts, cards: document.querySelectorAll('.char-card').length };
  }, runs);

  const profileChars = project.characters.reduce((n, c) => n + c.description.length, 0);
  console.log(`cast ${result.cards} cards, ${RELATIONS} relations, ${profileChars} profile characters`);
  const o = stats(result.open);
  console.log(`open      median ${fmt(o.median)}  worst ${fmt(o.worst)}`);
  console.log(`bind-all  first  ${fmt(result.bind[0])}  later median ${fmt(stats(result.bind.slice(1)).median)}`);
  console.log(`          ${result.toasts[0]} / ${result.toasts.at(-1)}`);
} finally {
  await close();
}
