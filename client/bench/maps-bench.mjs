// Benchmark of the map module in Chromium (built page, client/dist): a book with 1,000 landmarks
// (names of 2–8 characters, mixed label styles, descriptions of 40–200 characters) on the preset
// map, with the coordinate grid shown. It reports, in milliseconds:
//   open   – switching into the module: markup of the two 1,000-row lists and the first canvas
//            frame, with layout (median and worst of the runs)
//   pan    – the work of each frame while the view is dragged (median and worst)
//   drag   – the work of each frame while a landmark is dragged (median and worst)
// A frame's work is the time its animation-frame callbacks take; at 60 Hz a frame has 16.7 ms.
// Run: npx vite build && node bench/maps-bench.mjs [runs]
import { fmt, median, openBenchProject } from './open-project.mjs';

const runs = Number(process.argv[2] ?? 5);
const LANDMARKS = 1000;
const CHARS = '青云山落霞渡白沙洲赤水关玄武城苍梧岭东海西岳南疆北原古道幽谷寒潭石林天池雁门镇江';

function benchProject() {
  const now = new Date().toISOString();
  const mapId = 'map_bench';
  let seed = 7;
  const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (n) => Array.from({ length: n }, () => CHARS[Math.floor(rand() * CHARS.length)]).join('');
  const locations = Array.from({ length: LANDMARKS }, (_, i) => ({
    id: `loc${i}`, name: pick(2 + Math.floor(rand() * 7)), description: pick(40 + Math.floor(rand() * 160)),
    x: Math.round(rand() * 2000 - 1000), y: Math.round(rand() * 1100 - 550), mapId, status: 'confirmed',
    fontSize: 12 + Math.floor(rand() * 12), fontColor: '#3c2a1b', fontWeight: i % 3 ? 'bold' : 'normal',
    fontStyle: i % 5 ? 'normal' : 'italic', fontFamily: ['song', 'kai', 'hei', 'inter'][i % 4], fontUnderline: i % 7 === 0,
  }));
  return {
    id: 'proj_bench', syncCode: 'vsc_0123456789abcdef01234567', name: '基准书', coverImage: '', coverTransform: null,
    createdAt: now, modifiedAt: now, outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    settings: [], locations, mapCoordOriginCenter: true, currentMapId: mapId,
    maps: [{ id: mapId, label: '世界地图', url: 'assets/map-preset-default.webp', width: 2048, height: 1152, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0 }],
    characters: [], relations: [], skillTrees: [], currentSkillTreeId: '',
    volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }, { id: 'vol_derivative', title: '正文衍生', order: 2, collapsed: false }],
  };
}


const { page, close } = await openBenchProject({ name: 'maps', project: benchProject(), cardText: '基准书', ready: '#novelBodyModule' });
try {
  // count the work of every animation-frame callback
  await page.evaluate(() => {
    const raf = window.requestAnimationFrame.bind(window);
    window.__frameWork = [];
    window.requestAnimationFrame = (cb) => raf((ts) => {
      const t = performance.now();
      cb(ts);
      window.__frameWork.push(performance.now() - t);
    });
  });

  // ---- open ----
  const open = [];
  for (let i = 0; i < runs; i += 1) {
    await page.click('.sidebar-item[data-module="novelBody"]');
    await page.waitForTimeout(200);
    open.push(await page.evaluate(async () => {
      const t = performance.now();
      document.querySelector('.sidebar-item[data-module="map"]').click();
      await new Promise((r) => requestAnimationFrame(() => r()));
      void document.body.offsetHeight;
      return performance.now() - t;
    }));
    await page.waitForTimeout(300);
  }
  const rows = await page.$$eval('#mapSidebar .map-side__row', (els) => els.length);

  // ---- pan and drag ----
  const box = await page.locator('#mapCanvas').boundingBox();
  const frames = async (move) => {
    await page.evaluate(() => { window.__frameWork = []; });
    await move();
    return page.evaluate(() => window.__frameWork);
  };
  const pan = await frames(async () => {
    await page.mouse.move(box.x + 30, box.y + box.height - 30);
    await page.mouse.down();
    for (let i = 0; i < 60 * runs; i += 1) await page.mouse.move(box.x + 30 + (i % 60) * 4, box.y + box.height - 30 - (i % 60) * 2);
    await page.mouse.up();
  });
  const target = await page.evaluate(() => {
    const [project] = [...document.querySelectorAll('#mapSidebar [data-section="current"] .map-side__row')].slice(0, 1);
    return project?.dataset.locationId ?? null;
  });
  await page.click(`#mapSidebar [data-section="current"] [data-location-id="${target}"]`);
  await page.waitForTimeout(200);
  const drag = await frames(async () => {
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 0; i < 60 * runs; i += 1) await page.mouse.move(cx + (i % 60) * 3, cy + (i % 60) * 2);
    await page.mouse.up();
  });
  console.log(`map module with ${LANDMARKS} landmarks (${rows} list rows), ${runs} runs, ms:`);
  console.log(`  open   median ${fmt(median(open))}  worst ${fmt(Math.max(...open))}`);
  console.log(`  pan    median ${fmt(median(pan))}  worst ${fmt(Math.max(...pan))}  (${pan.length} frames)`);
  console.log(`  drag   median ${fmt(median(drag))}  worst ${fmt(Math.max(...drag))}  (${drag.length} frames)`);
} finally {
  await close();
}
