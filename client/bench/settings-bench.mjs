// Benchmark of the world-setting module in Chromium (built page, client/dist): a book with 2,000
// setting entries (the six roots with 1,794 entries three levels deep below them, and 200 drafts
// with child drafts), each with a description of 60–200 characters. It reports, in milliseconds:
//   open      – switching to the module: click to the end of layout, all rows drawn
//   redraw    – selecting a row (the whole module drawn again with the editor panel)
//   drag move – one pointer move while dragging a row: hit test and drop marker, with layout
//   drop      – dropping a row before another: the move, the save and the redraw
// Run: npm run build && node bench/settings-bench.mjs [runs]
import { fmt, median, openBenchProject } from './open-project.mjs';

const runs = Number(process.argv[2] ?? 7);
const TREE = 1794;
const DRAFTS = 200;
const ROOTS = [
  ['set_top_item', '物品', '📦'], ['set_top_org', '组织', '🏰'], ['set_top_geo', '地理', '🌍'],
  ['set_top_power', '力量体系', '⚡'], ['set_top_combat', '战力体系', '🗡️'], ['set_top_equip', '装备体系', '🛡️'],
];
const TEXT = '山川形胜，四方来朝，城郭千里，烟火万家，江河奔流不息，古道西风瘦马，灵脉交汇之地多有奇珍异兽出没。';
const desc = (i) => TEXT.repeat(5).slice(i % 20, 60 + (i * 37) % 140);

function benchProject() {
  const now = new Date().toISOString();
  const settings = ROOTS.map(([id, title, emoji], i) => ({ id, title, content: desc(i), parentId: null, order: i + 1, emoji }));
  // Level 1: 30 under each root; level 2: 4 under each; level 3 fills the rest.
  const level1 = [];
  let n = 0;
  const add = (parentId, order, extra = {}) => {
    const s = { id: `s${n}`, title: `设定条目${n}`, content: desc(n), parentId, order, emoji: '📦', ...extra };
    n += 1;
    settings.push(s);
    return s;
  };
  for (const [root] of ROOTS) for (let k = 0; k < 30; k += 1) level1.push(add(root, k + 1));
  const level2 = [];
  for (const p of level1) for (let k = 0; k < 4; k += 1) level2.push(add(p.id, k + 1));
  for (let k = 0; n < TREE; k += 1) add(level2[k % level2.length].id, Math.floor(k / level2.length) + 1);
  const draftRoots = [];
  for (let k = 0; k < DRAFTS / 2; k += 1) draftRoots.push(add(null, k + 1, { status: 'draft' }));
  for (let k = 0; k < DRAFTS / 2; k += 1) add(draftRoots[k].id, 1, { status: 'draft' });
  return {
    id: 'proj_setting_bench', syncCode: 'vsc_0123456789abcdef01234567', name: '设定基准书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings, locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters: [], relations: [],
    skillTrees: [], currentSkillTreeId: '', volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }],
  };
}

const line = (label, xs) => console.log(`${label.padEnd(34)} median ${fmt(median(xs))}   worst ${fmt(Math.max(...xs))}   (${xs.length} runs)`);

const { page, close } = await openBenchProject({ name: 'setting', project: benchProject(), cardText: '设定基准书', ready: '#novelBodyModule' });
try {
  await page.waitForTimeout(300);

  const result = await page.evaluate(async (runs) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const item = (m) => document.querySelector(`.sidebar-item[data-module="${m}"]`);
    const open = [];
    const baseline = [];
    const redraw = [];
    const moves = [];
    const drops = [];
    let rows = 0;
    // Time from the click until the module's markup is in the page and laid out, taken in the
    // mutation callback right after the synchronous draw, so no later timer work is counted.
    const switchTo = (name, sel) => new Promise((resolve) => {
      const t = performance.now();
      const mo = new MutationObserver(() => {
        if (!document.querySelector(sel)) return;
        mo.disconnect();
        void document.body.offsetHeight;
        resolve(performance.now() - t);
      });
      mo.observe(document.getElementById('mainContent'), { childList: true, subtree: true });
      item(name).click();
    });
    const settle = () => new Promise((r) => setTimeout(r, 400));
    for (let i = 0; i < runs; i += 1) {
      item('novelBody').click();
      await settle();
      // The same switch to a module that draws one line: what the shell itself costs.
      baseline.push(await switchTo('taskCenter', '.module-view[data-module="taskCenter"] .module-empty'));
      item('novelBody').click();
      await settle();
      open.push(await switchTo('setting', '#settingModule'));
      rows = document.querySelectorAll('.setting-row').length;
      await frame();
      const target = document.querySelectorAll('.setting-row')[5 + i];
      const t = performance.now();
      target.click();
      void document.body.offsetHeight;
      redraw.push(performance.now() - t);
      await frame();
    }
    // Drag the 10th row (a draft) over rows further down, then drop it before one of them.
    for (let i = 0; i < runs; i += 1) {
      const treeRows = [...document.querySelectorAll('.setting-row')];
      const handle = treeRows[10].querySelector('.setting-row__handle');
      const h = handle.getBoundingClientRect();
      handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, clientX: h.x + 2, clientY: h.y + 2 }));
      const over = treeRows[14].getBoundingClientRect();
      for (let k = 0; k < 20; k += 1) {
        const y = over.y + (k % 2 === 0 ? 4 : over.height - 4);
        const t = performance.now();
        document.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: over.x + 80, clientY: y }));
        void document.body.offsetHeight;
        moves.push(performance.now() - t);
      }
      document.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: over.x + 80, clientY: over.y + 4 }));
      const t = performance.now();
      document.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: over.x + 80, clientY: over.y + 4 }));
      void document.body.offsetHeight;
      drops.push(performance.now() - t);
      await frame();
    }
    // Jumps through the panel: the scroll handler draws the rows that came into view on the next frame.
    const side = document.getElementById('settingTreePanel');
    const scroll = [];
    for (let i = 0; i < runs; i += 1) {
      side.scrollTop = ((i + 1) / (runs + 1)) * (side.scrollHeight - side.clientHeight);
      const t = performance.now();
      await new Promise((r) => requestAnimationFrame(() => r()));
      await new Promise((r) => requestAnimationFrame(() => r()));
      scroll.push(performance.now() - t);
    }
    const shown = [...document.querySelectorAll('#settingTree .setting-row')].some((r) => {
      const b = r.getBoundingClientRect();
      const p = side.getBoundingClientRect();
      return b.top >= p.top && b.bottom <= p.bottom;
    });
    return { baseline, open, redraw, moves, drops, rows, scroll, shown };
  }, runs);

  console.log(`setting module, Chromium headless; ${TREE + ROOTS.length} tree entries and ${DRAFTS} drafts, ${result.rows} rows in the page`);
  line('open (click → layout)', result.open);
  line('  shell alone (a one-line module)', result.baseline);
  line('redraw on selecting a row', result.redraw);
  line('drag: one pointer move', result.moves);
  line('drop before a row (save + redraw)', result.drops);
  line('scroll jump → two frames later', result.scroll);
  if (!result.shown) console.log('warning: no tree row visible after scrolling');
} finally {
  await close();
}
