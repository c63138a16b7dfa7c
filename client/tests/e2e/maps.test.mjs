// The map module in Chromium: landmarks placed from the dialog and the canvas menu on the preset
// map, a draft made in the manuscript and placed from the list, a landmark dragged past the
// image edge, a blank map, an oversized upload scaled down, the unit scale, pan and zoom saved
// without counting as an edit, deleting a map; then a reload with nothing lost.
// Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite, waitForRead } from './harness.mjs';

const suite = browserSuite({ name: 'maps' });
const { boot, createProject, openProject } = suite;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '山海异志';
const stored = async () => (await readStoredProjects(page)).find((p) => p.name === BOOK);

/** Polls the stored project until `check` holds; returns it. */
const waitForStored = (check, what) => waitForRead(page, stored, check, {
  what: `stored project never ${what}`, show: (p) => JSON.stringify(p?.locations)?.slice(0, 400),
});

async function openMap() {
  await page.click('.sidebar-item[data-module="map"]');
  await page.waitForSelector('#mapCanvas');
  await page.waitForFunction(() => document.getElementById('mapZoomValue'));
}

/** Page coordinates of map point (x, y) of the current map under its stored view. */
async function screenOf(x, y) {
  const p = await stored();
  const map = p.maps.find((m) => m.id === p.currentMapId);
  const box = await page.locator('#mapCanvas').boundingBox();
  return {
    x: box.x + map.viewOffsetX + (map.width / 2 + x) * map.viewScale,
    y: box.y + map.viewOffsetY + (map.height / 2 + y) * map.viewScale,
  };
}

async function fillLocation(name, description, x, y) {
  await page.waitForSelector('#locationModal', { state: 'visible' });
  await page.fill('#locationName', name);
  await page.fill('#locationDescription', description);
  if (x !== undefined) await page.fill('#locationX', String(x));
  if (y !== undefined) await page.fill('#locationY', String(y));
  await page.click('#locationSaveBtn');
  await page.waitForSelector('#locationModal', { state: 'hidden' });
}

const names = (p, mapId) => p.locations.filter((l) => l.status !== 'draft' && (!mapId || l.mapId === mapId)).map((l) => l.name);

describe('maps and landmarks in Chromium', () => {
  let presetMapId;

  it('opens the preset map fitted, with the origin at the image centre, and adds landmarks from the dialog and the canvas', async () => {
    await boot();
    await createProject(BOOK);
    await openMap();
    let p = await waitForStored((s) => s.maps[0].viewScale !== 1, 'fitted the view');
    presetMapId = p.maps[0].id;
    assert.equal(p.maps[0].url, 'assets/map-preset-default.webp');
    assert.equal(await page.textContent('#mapMenuBtn span'), '世界地图');
    const loaded = await page.evaluate(async () => {
      const img = new Image();
      img.src = 'assets/map-preset-default.webp';
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(loaded, [2048, 1152]);

    await page.click('#mapAddLocationBtn');
    assert.equal(await page.inputValue('#locationX'), '0');
    // an empty name saves nothing
    await page.click('#locationSaveBtn');
    assert.equal(await page.isVisible('#locationModal'), true);
    await fillLocation('青云山', '<b>山门</b>所在，云雾终年不散', 120, -80);

    // the canvas menu opens the dialog at the clicked point
    const at = await screenOf(-400, 200);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("新建地标")');
    const x = Number(await page.inputValue('#locationX'));
    const y = Number(await page.inputValue('#locationY'));
    assert.ok(Math.abs(x + 400) <= 2 && Math.abs(y - 200) <= 2, `dialog opened at ${x}, ${y}`);
    await fillLocation('落霞渡', '');

    p = await waitForStored((s) => s.locations.length === 2, 'got two landmarks');
    assert.deepEqual(p.locations.map((l) => [l.name, l.status, l.mapId, l.fontFamily]), [
      ['青云山', 'confirmed', presetMapId, 'song'], ['落霞渡', 'confirmed', presetMapId, 'song'],
    ]);
    assert.deepEqual([p.locations[0].x, p.locations[0].y], [120, -80]);
    // project text is shown as text, never as markup
    assert.match(await page.textContent('#mapSidebar [data-section="current"]'), /<b>山门<\/b>所在/);
    assert.equal(await page.textContent('#mapSidebar [data-section="current"] .map-side__head span'), '当前地图地标（2）');
    await page.waitForTimeout(200);
    await suite.shot('maps-preset.png');
  });

  it('drags a landmark past the image edge and it stops 5 units inside', async () => {
    const from = await screenOf(120, -80);
    const box = await page.locator('#mapCanvas').boundingBox();
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, from.y, { steps: 6 });
    await page.mouse.up();
    const p = await waitForStored((s) => s.locations[0].x !== 120, 'moved the landmark');
    // the fitted preset fills the canvas width, so its right edge is at most the canvas edge
    assert.ok(p.locations[0].x <= 1019 && p.locations[0].x > 900, `x is ${p.locations[0].x}`);
    assert.equal(p.locations[0].y, -80);
  });

  it('styles a landmark from its right-click menu', async () => {
    const p = await stored();
    const at = await screenOf(p.locations[1].x, p.locations[1].y);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.waitForSelector('#mapStyleMenu');
    assert.equal((await page.textContent('.vellam-context-menu__item')).trim(), '删除「落霞渡」');
    await page.selectOption('#mapStyleFont', 'kai');
    await page.click('#mapStyleMenu [title="斜体"]');
    await page.click('#mapStyleMenu .map-style-menu__swatch[title="#8b3030"]');
    await waitForStored((s) => s.locations[1].fontFamily === 'kai' && s.locations[1].fontStyle === 'italic'
      && s.locations[1].fontColor === '#8b3030', 'styled the landmark');
    await suite.shot('maps-style-menu.png');
    await page.click('#mapStyleMenu button:has-text("完成")');
    assert.equal(await page.$('#mapStyleMenu'), null);
  });

  it('shows a draft landmark made in the manuscript and places it from the list', async () => {
    await page.click('.sidebar-item[data-module="novelBody"]');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('船到了白沙洲。');
    await page.evaluate(() => {
      const ta = document.getElementById('novelBodyTextarea');
      const at = ta.value.indexOf('白沙洲');
      ta.setSelectionRange(at, at + 3);
    });
    // a real right click would move the caret away from the selection
    await page.dispatchEvent('#novelBodyTextarea', 'contextmenu', { button: 2, clientX: 600, clientY: 300 });
    await page.click('.vellam-context-menu__item:has-text("新建地名")');
    await openMap();
    assert.match(await page.textContent('#mapSidebar [data-section="drafts"]'), /📍 白沙洲/);
    await page.click('.map-side__row--draft .map-side__place');
    const p = await waitForStored((s) => s.locations.some((l) => l.name === '白沙洲' && l.status === 'confirmed'), 'placed the draft');
    const placed = p.locations.find((l) => l.name === '白沙洲');
    assert.equal(placed.mapId, presetMapId);
    assert.ok(Math.abs(placed.x) <= 100 && Math.abs(placed.y) <= 100);
    assert.equal(await page.textContent('#mapSidebar [data-section="drafts"] .map-side__empty'), '暂无待编辑地标');
  });

  it('pans and zooms without counting as an edit; the zoom lock stops the wheel', async () => {
    const before = await stored();
    const view = (s) => s.maps.find((m) => m.id === s.currentMapId);
    const box = await page.locator('#mapCanvas').boundingBox();
    await page.mouse.move(box.x + 40, box.y + box.height - 40);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    let p = await waitForStored((s) => Math.abs(view(s).viewScale - view(before).viewScale * 1.21) < 1e-6, 'stored the zoom');
    await page.mouse.down();
    await page.mouse.move(box.x + 140, box.y + box.height - 90, { steps: 4 });
    await page.mouse.up();
    p = await waitForStored((s) => view(s).viewOffsetX !== view(p).viewOffsetX, 'stored the pan');
    assert.equal(p.modifiedAt, before.modifiedAt);
    assert.equal(await page.textContent('#mapZoomValue'), `${Math.round(view(p).viewScale * 100)}%`);

    await page.click('#mapZoomLockBtn');
    assert.equal(await page.getAttribute('#mapZoomLockBtn', 'title'), '解锁视图缩放');
    assert.equal(await page.isDisabled('#mapZoomSlider'), true);
    await page.mouse.move(box.x + 300, box.y + 300);
    await page.mouse.wheel(0, 100);
    await page.waitForTimeout(450);
    assert.equal(view(await stored()).viewScale, view(p).viewScale);
    await page.click('#mapZoomLockBtn');
  });

  it('sets a unit scale, refusing bad input', async () => {
    await page.click('#mapScaleBtn');
    await page.fill('#mapScaleAmount', '0');
    await page.click('#mapScaleApplyBtn');
    await page.waitForSelector('#vellamAppDialog');
    assert.match(await page.textContent('#vellamAppDialog'), /请输入有效的世界坐标对应值（大于 0）/);
    await page.keyboard.press('Escape');
    await page.fill('#mapScaleAmount', '80');
    await page.click('.map-scale__chip:has-text("公里")');
    await page.click('#mapScaleApplyBtn');
    await waitForStored((s) => s.mapCoordScale?.enabled === true && s.mapCoordScale.unitLabel === '公里', 'stored the scale');
    assert.equal(await page.textContent('#mapScaleHint'), '已启用：主刻度约 5.0 公里/格（地标坐标不变）');
    await page.click('#mapResetViewBtn');
    await page.waitForTimeout(200);
    await suite.shot('maps-scale.png');
  });

  it('makes a blank map, places a landmark on it and uploads an oversized image, which is scaled down', async () => {
    await page.click('#mapMenuBtn');
    await page.click('#mapNewBtn');
    let p = await waitForStored((s) => s.maps.length === 2, 'got the blank map');
    const blank = p.maps[1];
    assert.equal(p.currentMapId, blank.id);
    assert.deepEqual([blank.label, blank.url, blank.width, blank.height], ['新地图', '', 2048, 1152]);
    await page.click('#mapAddLocationBtn');
    await fillLocation('无名岛', '', 3000, 10);
    p = await waitForStored((s) => names(s, blank.id).includes('无名岛'), 'placed on the blank map');
    // the blank map's extent is its record size, not the window
    assert.equal(p.locations.find((l) => l.name === '无名岛').x, 1019);
    await suite.shot('maps-blank.png');

    // rename through the name dialog
    await page.click('#mapMenuBtn');
    await page.click(`.map-menu__row[data-map-id="${blank.id}"] .map-menu__op:has-text("重命名")`);
    await page.fill('#mapNameInput', '海图');
    await page.press('#mapNameInput', 'Enter');
    await waitForStored((s) => s.maps[1].label === '海图', 'renamed the map');

    const png = await page.evaluate(async () => {
      const c = new OffscreenCanvas(5000, 1250);
      const g = c.getContext('2d');
      g.fillStyle = '#6a8caf';
      g.fillRect(0, 0, 5000, 1250);
      g.fillStyle = '#e8d8b0';
      g.fillRect(1000, 200, 3000, 800);
      const blob = await c.convertToBlob({ type: 'image/png' });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    });
    await page.setInputFiles('#mapImageInput', { name: 'sea.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    p = await waitForStored((s) => s.maps[1].url.startsWith('data:image/'), 'stored the upload');
    assert.deepEqual([p.maps[1].width, p.maps[1].height, p.maps[1].mapImageScale], [4096, 1024, 1]);
    await page.waitForSelector('#vellamAppToast:has-text("已缩小为 4096×1024")');

    // an unreadable file changes nothing
    await page.setInputFiles('#mapImageInput', { name: 'bad.png', mimeType: 'image/png', buffer: Buffer.from('not an image') });
    await page.waitForSelector('#vellamAppDialog:has-text("无法读取图片文件")');
    await page.keyboard.press('Escape');
    assert.equal((await stored()).maps[1].url, p.maps[1].url);
    await page.waitForTimeout(200);
    await suite.shot('maps-upload.png');
  });

  it('centres the current map on a landmark of another map from the list', async () => {
    const p = await stored();
    const far = p.locations.find((l) => l.name === '青云山');
    await page.click(`#mapSidebar [data-section="all"] [data-location-id="${far.id}"]`);
    const box = await page.locator('#mapCanvas').boundingBox();
    const at = await screenOf(far.x, far.y);
    assert.ok(Math.abs(at.x - (box.x + box.width / 2)) < 1 && Math.abs(at.y - (box.y + box.height / 2)) < 1);
  });

  it('keeps everything after a reload; deleting a map removes only its landmarks', async () => {
    const before = await stored();
    await page.reload();
    await page.waitForSelector('#projectManager, #novelBodyModule');
    if (await page.isVisible('#projectManager')) await openProject(BOOK);
    await openMap();
    assert.equal(await page.textContent('#mapMenuBtn span'), '海图');
    assert.equal(await page.textContent('#mapSidebar [data-section="all"] .map-side__head span'), '全部地标（4）');
    const after = await stored();
    assert.deepEqual(after.locations, before.locations);
    assert.deepEqual(after.maps.map((m) => m.label), ['世界地图', '海图']);

    await page.click('#mapMenuBtn');
    await page.click(`.map-menu__row[data-map-id="${after.maps[1].id}"] .map-menu__op:has-text("删除")`);
    assert.match(await page.textContent('#vellamAppDialog'), /删除地图「海图」？该地图下的所有地标也将被删除。/);
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    const p = await waitForStored((s) => s.maps.length === 1, 'deleted the map');
    assert.deepEqual(names(p), ['青云山', '落霞渡', '白沙洲']);
    assert.equal(await page.textContent('#mapMenuBtn span'), '世界地图');
    await page.click('#mapMenuBtn');
    await page.click('.map-menu__op.is-danger');
    await page.waitForSelector('#vellamAppDialog:has-text("至少保留一张地图")');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    await suite.shot('maps-after-reload.png');
    assert.deepEqual(errors, []);
  });

  it('a thousand landmarks: the side lists draw the rows in sight and scroll to the last one', async () => {
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    const mapId = 'map_many';
    const locations = Array.from({ length: 1000 }, (_, i) => ({
      id: `loc_many_${i}`, name: `地标${i + 1}`, description: `第${i + 1}处`, x: (i % 40) * 20 - 400, y: Math.floor(i / 40) * 20 - 250,
      mapId, status: 'confirmed', fontSize: 14,
    }));
    const project = {
      name: '千城志', outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }], locations, currentMapId: mapId,
      maps: [{ id: mapId, label: '千城图', url: '', width: 1600, height: 1000, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0 }],
    };
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-maps-')), '千城志.json');
    fs.writeFileSync(file, JSON.stringify(project));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
    await chooser.setFiles(file);
    await openProject('千城志');
    await openMap();
    const heads = await page.$$eval('#mapSidebar .map-side__head span', (els) => els.map((e) => e.textContent));
    assert.deepEqual(heads, ['当前地图地标（1000）', '全部地标（1000）', '待编辑地标']);
    const drawn = await page.locator('#mapSidebar .map-side__row').count();
    assert.ok(drawn > 5 && drawn < 80, `drew ${drawn} rows`);

    // the end of the first list, then the end of the panel
    const row = (i, section) => page.locator(`#mapSidebar [data-section="${section}"] [data-location-id="loc_many_${i}"]`);
    await page.$eval('#mapSidebar', (el) => { el.scrollTop = 52 * 999 - 200; });
    await row(999, 'current').waitFor();
    assert.ok(await row(999, 'current').isVisible());
    await page.$eval('#mapSidebar', (el) => { el.scrollTop = el.scrollHeight; });
    await row(999, 'all').waitFor();
    await row(999, 'all').locator('[data-act="edit"]').click();
    await page.waitForSelector('#locationModal', { state: 'visible' });
    assert.equal(await page.inputValue('#locationName'), '地标1000');
    await page.keyboard.press('Escape');
    await suite.shot('maps-thousand-landmarks.png');
    assert.deepEqual(errors, []);
  });
});
