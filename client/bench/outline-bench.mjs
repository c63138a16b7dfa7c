// Benchmark of the outline board in Chromium (built page, client/dist): a book with 3,000 outline
// cards (two columns of 300 top-level cards with four children each, every card with a summary)
// beside 500 chapters. It reports, in milliseconds:
//   open      – switching to the outline tab: the board built and drawn, with its layout
//             (beside it the same switch into a module without a feature, the shell's own share)
//   rebuild   – the board's change event: the board built again from the project and drawn
//   select    – clicking a card: the editor filled and the board redrawn
//   scroll    – scrolling a column list by 3,000 px until the rows in view are drawn (two frames)
//   dragover  – one dragover event over a card while a card is dragged, with the layout it causes
//   drop      – dropping a card before another: the move stored and the board redrawn
// Run: npm run build && node bench/outline-bench.mjs [runs]   (OUTLINE_TOP=n: top-level cards per column, 300 by default)
import { fmt, median, openBenchProject } from './open-project.mjs';

const runs = Number(process.argv[2] ?? 7);
const TOP = Number(process.env.OUTLINE_TOP ?? 300);
const KIDS = 4;
const CHAPTERS = 500;

function benchProject() {
  const now = new Date().toISOString();
  const outlines = [];
  for (let i = 0; i < CHAPTERS; i += 1) {
    outlines.push({
      id: `ch${i}`, title: `第${i + 1}章`, summary: '', content: '正文'.repeat(200), order: i + 1, parentId: null,
      columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
    });
  }
  for (const col of ['col_outline', 'col_detail']) {
    for (let i = 0; i < TOP; i += 1) {
      const id = `${col}-${i}`;
      outlines.push({
        id, title: `第${i + 1}幕 风起云涌`, summary: '主角离开山村，踏上旅途，途中结识同伴。'.repeat(3), content: '', order: i + 1,
        parentId: null, columnId: col, novelOnly: false, volumeId: null,
      });
      for (let k = 0; k < KIDS; k += 1) {
        outlines.push({
          id: `${id}-${k}`, title: `场景 ${k + 1}`, summary: '在城门口遇见师姐。', content: '', order: k + 1,
          parentId: id, columnId: col, novelOnly: false, volumeId: null,
        });
      }
    }
  }
  return {
    id: 'proj_outline_bench', syncCode: 'vsc_0123456789abcdef01234567', name: '看板基准书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines, columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations: [], mapCoordOriginCenter: true, maps: [], currentMapId: '', characters: [], relations: [],
    skillTrees: [], currentSkillTreeId: '', volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }],
  };
}


const { page, close } = await openBenchProject({ name: 'outline', project: benchProject(), cardText: '看板基准书', ready: '#novelBodyTextarea' });
try {
  await page.waitForTimeout(500);

  const result = await page.evaluate(async (runs) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const timed = (run) => {
      const t = performance.now();
      run();
      void document.body.offsetHeight;
      return performance.now() - t;
    };
    const item = (name) => document.querySelector(`.sidebar-item[data-module="${name}"]`);
    /** Times switching from the manuscript to a module until `ready` holds, with its layout. */
    const switchTimes = async (name, ready) => {
      const times = [];
      for (let i = 0; i < runs; i += 1) {
        item('novelBody').click();
        await frame();
        const t = performance.now();
        item(name).click();
        while (!document.querySelector(ready)) await new Promise((r) => setTimeout(r, 0));
        void document.body.offsetHeight;
        times.push(performance.now() - t);
        await frame();
      }
      return times;
    };
    const open = await switchTimes('outline', '#outlineBoard .outline-row');
    const drawn = document.querySelectorAll('.outline-row').length;
    // The same switch into a module that draws only its empty state: the shell's own share.
    const baseline = await switchTimes('taskCenter', '.module-view[data-module="taskCenter"]');
    item('outline').click();
    while (!document.querySelector('#outlineBoard .outline-row')) await new Promise((r) => setTimeout(r, 0));
    const rebuild = [];
    for (let i = 0; i < runs; i += 1) {
      rebuild.push(timed(() => window.dispatchEvent(new CustomEvent('vellam:outline-board-changed'))));
      await frame();
    }
    const firstColumnRows = () => document.querySelectorAll('#outlineBoard .outline-column')[0].querySelectorAll('.outline-row');
    const select = [];
    for (let i = 0; i < runs; i += 1) {
      select.push(timed(() => firstColumnRows()[i + 2].querySelector('.outline-row__text').click()));
      await frame();
    }
    const scroll = [];
    const list = document.querySelector('.outline-column__list');
    for (let i = 0; i < runs; i += 1) {
      const t = performance.now();
      list.scrollTop += 3000;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      void document.body.offsetHeight;
      scroll.push(performance.now() - t);
    }
    const drag = (type, el, y) => {
      const r = el.getBoundingClientRect();
      el.dispatchEvent(new DragEvent(type, {
        bubbles: true, cancelable: true, dataTransfer: new DataTransfer(), clientX: r.left + r.width / 2, clientY: r.top + y * r.height,
      }));
    };
    const dragover = [];
    const drop = [];
    for (let i = 0; i < runs; i += 1) {
      const source = document.querySelectorAll('#outlineBoard .outline-column')[1].querySelector('.outline-row');
      drag('dragstart', source.querySelector('.outline-row__handle'), 0.5);
      const targets = firstColumnRows();
      for (let k = 0; k < 40; k += 1) {
        dragover.push(timed(() => drag('dragover', targets[k % targets.length], k % 2 ? 0.2 : 0.8)));
      }
      drop.push(timed(() => drag('drop', firstColumnRows()[3], 0.2)));
      drag('dragend', source, 0.5);
      await frame();
    }
    const cards = document.querySelectorAll('#outlineBoard .outline-column')[0].querySelector('.outline-column__list').scrollHeight / 56;
    return { drawn, baseline, rebuild, open, select, scroll, dragover, drop, cards };
  }, runs);

  console.log(`outline board, Chromium headless; ${TOP * (KIDS + 1) * 2} cards in two columns beside ${CHAPTERS} chapters`);
  console.log(`open + draw (${result.drawn} rows in view)  median ${fmt(median(result.open))}   worst ${fmt(Math.max(...result.open))}`);
  console.log(`  (same switch, empty module)   median ${fmt(median(result.baseline))}   worst ${fmt(Math.max(...result.baseline))}`);
  console.log(`rebuild + draw (board event)   median ${fmt(median(result.rebuild))}   worst ${fmt(Math.max(...result.rebuild))}`);
  console.log(`select a card                  median ${fmt(median(result.select))}   worst ${fmt(Math.max(...result.select))}`);
  console.log(`scroll 3000 px → drawn (2 fr.) median ${fmt(median(result.scroll))}   worst ${fmt(Math.max(...result.scroll))}`);
  console.log(`dragover over a card           median ${fmt(median(result.dragover))}   worst ${fmt(Math.max(...result.dragover))}   (${result.dragover.length} events)`);
  console.log(`drop (move + rebuild + draw)   median ${fmt(median(result.drop))}   worst ${fmt(Math.max(...result.drop))}   (first column ≈${Math.round(result.cards)} rows)`);
} finally {
  await close();
}
