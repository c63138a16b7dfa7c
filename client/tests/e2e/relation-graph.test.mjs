// The relation graph and the draft tool in Chromium: cards made from the canvas menu, a
// hold-to-link drag and a short drag that only moves, the recent-chapters filter, the automatic
// arrangement, and drafts placed, dragged onto a card from the tool window and merged.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite, toastIs as sharedToastIs, waitForRead } from './harness.mjs';

const suite = browserSuite({ name: 'relation-graph' });
const { boot, createProject } = suite;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '关系网';
const book = async () => (await readStoredProjects(page)).find((p) => p.name === BOOK);

const waitForStored = (check, what) => waitForRead(page, book, check, {
  what: `stored project never ${what}`, show: (project) => JSON.stringify(project?.characters)?.slice(0, 500),
});

const toastIs = (text) => sharedToastIs(page, text);

let box;
/** A point of the canvas in page coordinates. */
const at = (x, y) => ({ x: box.x + x, y: box.y + y });

async function menuAt(x, y) {
  const p = at(x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.up({ button: 'right' });
  await page.waitForSelector('.vellam-context-menu');
  return (await page.locator('.vellam-context-menu').textContent()).trim();
}

async function newCardAt(x, y, name) {
  await menuAt(x, y);
  await page.click('.vellam-context-menu__item:has-text("新建角色卡")');
  await page.waitForTimeout(50);
  const p = at(x, y);
  await page.mouse.dblclick(p.x, p.y);
  await page.waitForSelector('#characterModal', { state: 'visible' });
  await page.fill('#characterNameInput', name);
  await page.click('#characterSaveBtn');
  await page.waitForSelector('#characterModal', { state: 'hidden' });
}

async function drag(from, to, { hold = 0 } = {}) {
  const a = at(from.x, from.y);
  const b = at(to.x, to.y);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 8 });
  if (hold) await page.waitForTimeout(hold);
  await page.mouse.up();
}

const byName = (p, name) => p.characters.find((c) => c.name === name);

describe('relation graph in Chromium', () => {
  it('makes cards from the canvas menu', async () => {
    await boot();
    await createProject(BOOK);
    await page.click('#novelNewChapterBtn');
    await page.click('.sidebar-item[data-module="character"]');
    await page.waitForSelector('#characterGraphCanvas');
    box = await page.locator('#characterGraphCanvas').boundingBox();
    await newCardAt(200, 150, '林青云');
    await newCardAt(520, 150, '苏晚晴');
    await newCardAt(360, 380, '韩烈');
    const p = await waitForStored((x) => x.characters.length === 3 && byName(x, '韩烈'), 'got three cards');
    assert.deepEqual([byName(p, '林青云').x, byName(p, '林青云').y], [200, 150]);
  });

  it('links by holding a dragged card near another; a short drag only moves', async () => {
    await drag({ x: 200, y: 150 }, { x: 450, y: 150 }, { hold: 800 });
    await page.waitForSelector('#relationModal', { state: 'visible' });
    await page.fill('#relationLabelInput', '师兄妹');
    await page.click('#relationSaveBtn');
    let p = await waitForStored((x) => x.relations.length === 1, 'got the relation');
    const [lin, su] = [byName(p, '林青云'), byName(p, '苏晚晴')];
    assert.deepEqual([lin.x, lin.y], [200, 150], 'the linked card went back');
    assert.deepEqual([p.relations[0].sourceId, p.relations[0].targetId, p.relations[0].label], [lin.id, su.id, '师兄妹']);

    await drag({ x: 360, y: 380 }, { x: 470, y: 200 });
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#relationModal').isVisible(), false);
    p = await waitForStored((x) => byName(x, '韩烈').y !== 380, 'moved 韩烈');
    assert.deepEqual([byName(p, '韩烈').x, byName(p, '韩烈').y], [470, 200]);
    assert.equal(p.relations.length, 1);
    await drag({ x: 470, y: 200 }, { x: 360, y: 380 });
  });

  it('filters by recent chapters and remembers the choice', async () => {
    await page.click('#characterRangeBtn');
    await page.click('[data-range="5"]');
    assert.equal(await page.evaluate(() => localStorage.getItem('vellam_char_graph_recent_filter')), '5');
    // The book has a chapter and no card has a chapter record: every card is hidden.
    assert.match(await menuAt(200, 150), /新建角色卡/);
    await page.keyboard.press('Escape');
    await page.click('#characterRangeBtn');
    await page.click('[data-range="all"]');
    assert.match(await menuAt(200, 150), /设为链接起点/);
    await page.keyboard.press('Escape');
    await suite.shot('relation-graph-linked.png');
  });

  it('arranges the cards at least the spacing apart', async () => {
    await page.click('#characterArrangeBtn');
    await toastIs('已随机排布 3 张角色卡，关系线已尽量展开');
    const p = await waitForStored((x) => byName(x, '林青云').x !== 200, 'arranged');
    const cs = p.characters;
    for (let i = 0; i < cs.length; i += 1) {
      for (let j = i + 1; j < cs.length; j += 1) {
        assert.ok(Math.hypot(cs[i].x - cs[j].x, cs[i].y - cs[j].y) >= 196, `${cs[i].name} and ${cs[j].name} too close`);
      }
    }
    await suite.shot('relation-graph-arranged.png');
  });

  it('places a draft and merges a bound one from the draft tool', async () => {
    await page.click('.sidebar-item[data-module="novelBody"]');
    await page.waitForSelector('#novelBodyTextarea');
    for (const [text, from, to] of [['主角推门而入。', 2, 4], ['林青云拔剑。', 2, 5]]) {
      await page.click('#novelBodyTextarea');
      await page.keyboard.press('Control+End');
      await page.keyboard.type(text);
      await page.$eval('#novelBodyTextarea', (ta, r) => { ta.focus(); const base = ta.value.lastIndexOf(r.text.slice(0, 2)) - r.from; ta.setSelectionRange(base + r.from, base + r.to); }, { text, from, to });
      await page.locator('#novelBodyTextarea').dispatchEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 });
      await page.click('.vellam-context-menu__item:has-text("新建角色")');
      // the new draft opens in its detail page over the manuscript
      await page.waitForSelector('#characterModal', { state: 'visible' });
      await page.keyboard.press('Escape');
      await page.waitForSelector('#characterModal', { state: 'hidden' });
    }
    await waitForStored((x) => x.characters.filter((c) => c.status === 'draft').length === 2, 'got two drafts');
    await page.click('.sidebar-item[data-module="character"]');
    await page.waitForSelector('#characterGraphCanvas');
    box = await page.locator('#characterGraphCanvas').boundingBox();
    assert.equal((await page.textContent('#characterDraftToolBtn .char-badge')).trim(), '2');

    const [tool] = await Promise.all([page.context().waitForEvent('page'), page.click('#characterDraftToolBtn')]);
    await tool.waitForSelector('.cd-row', { timeout: 10000 });
    assert.deepEqual(await tool.locator('.cd-name').allTextContents(), ['主角', '林青云']);
    await tool.click('.cd-row[data-draft-id] >> nth=0 >> [data-action="place"]');
    await waitForStored((x) => !byName(x, '主角').status, 'placed 主角');

    // Drag the remaining draft onto the card 林青云, in screen coordinates as the tool sends them.
    const p = await book();
    const target = byName(p, '林青云');
    await page.click('#characterFitBtn');
    const spot = await page.evaluate(() => ({ sx: window.screenX, sy: window.screenY, fy: window.outerHeight - window.innerHeight }));
    const cards = p.characters.filter((c) => c.status !== 'draft');
    const x0 = Math.min(...cards.map((c) => c.x)) - 160;
    const x1 = Math.max(...cards.map((c) => c.x)) + 160;
    const y0 = Math.min(...cards.map((c) => c.y)) - 110;
    const y1 = Math.max(...cards.map((c) => c.y)) + 110;
    const scale = Math.max(0.2, Math.min(box.width / (x1 - x0), box.height / (y1 - y0), 2));
    const hit = {
      x: (box.width - (x1 - x0) * scale) / 2 + (target.x - x0) * scale,
      y: (box.height - (y1 - y0) * scale) / 2 + (target.y - y0) * scale,
    };
    assert.match(await menuAt(hit.x, hit.y), /设为链接起点/, 'the card 林青云 is under the drop point');
    await page.keyboard.press('Escape');
    const view = { left: box.x, top: box.y };
    const screen = { x: spot.sx + view.left + hit.x, y: spot.sy + spot.fy + view.top + hit.y };
    await tool.$eval('.cd-row:has-text("林青云") .cd-grip', (grip, s) => {
      const opts = (x, y) => ({ bubbles: true, cancelable: true, button: 0, pointerId: 7, screenX: x, screenY: y });
      grip.dispatchEvent(new PointerEvent('pointerdown', opts(s.x - 300, s.y)));
      grip.dispatchEvent(new PointerEvent('pointermove', opts(s.x - 100, s.y)));
      grip.dispatchEvent(new PointerEvent('pointerup', opts(s.x, s.y)));
    }, screen);
    await toastIs('「林青云」已绑定合并至「林青云」');
    await tool.waitForSelector('.cd-target');
    await suite.shot('draft-tool.png', tool);
    await suite.shot('relation-graph-bound.png');
    await tool.click('#charDraftMergeBtn');
    await toastIs('已合并 1 张角色卡');
    const merged = await waitForStored((x) => !x.characters.some((c) => c.status === 'draft'), 'merged the draft');
    assert.equal(merged.characters.filter((c) => c.name === '林青云').length, 1);
    // The last draft is gone: the tool window closes itself.
    if (!tool.isClosed()) await tool.waitForEvent('close', { timeout: 5000 });
    assert.deepEqual(errors, []);
  });
});
