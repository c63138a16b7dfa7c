// Characters and relations in Chromium, through the relation graph: a draft made from the
// manuscript and placed from the draft tool, a second card and a relation, linking a related pair
// again, binding from a profile, then a reload with nothing lost. Cards are found on the canvas
// from their stored positions and the fitted view. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite, toastIs as sharedToastIs, waitForRead } from './harness.mjs';

const suite = browserSuite({ name: 'characters' });
const { boot, createProject } = suite;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '人物志';

async function storedBook() {
  return (await readStoredProjects(page)).find((p) => p.name === BOOK);
}

/** Polls the stored project until `check` holds; returns it. */
const waitForStored = (check, what) => waitForRead(page, storedBook, check, {
  what: `stored project never ${what}`, show: (project) => JSON.stringify(project?.characters)?.slice(0, 400),
});

const toastIs = (text) => sharedToastIs(page, text);

const graphCards = (p) => p.characters.filter((c) => c.status !== 'draft');

/**
 * The page point of the graph card `name` after "重置视图": the fitted view widens the card
 * centres by 160 / 110 and caps the scale at 2 (as relation-graph.test.mjs computes it).
 */
async function cardPoint(name) {
  const p = await waitForStored((x) => graphCards(x).some((c) => c.name === name), `showed ${name} on the graph`);
  await page.click('#characterFitBtn');
  const box = await page.locator('#characterGraphCanvas').boundingBox();
  const cards = graphCards(p);
  const x0 = Math.min(...cards.map((c) => c.x)) - 160;
  const x1 = Math.max(...cards.map((c) => c.x)) + 160;
  const y0 = Math.min(...cards.map((c) => c.y)) - 110;
  const y1 = Math.max(...cards.map((c) => c.y)) + 110;
  const scale = Math.max(0.2, Math.min(box.width / (x1 - x0), box.height / (y1 - y0), 2));
  const c = cards.find((x) => x.name === name);
  return {
    x: box.x + (box.width - (x1 - x0) * scale) / 2 + (c.x - x0) * scale,
    y: box.y + (box.height - (y1 - y0) * scale) / 2 + (c.y - y0) * scale,
  };
}

/**
 * Opens the detail of the card drawn at `name`'s place. The name field proves it is that card,
 * except for a fresh "新角色": the dialog keeps text typed in an earlier opening when the new
 * value equals the one it drew last, so there the stored rename after saving is the proof.
 */
async function openDetail(name, { fresh = false } = {}) {
  const at = await cardPoint(name);
  await page.mouse.dblclick(at.x, at.y);
  await page.waitForSelector('#characterModal', { state: 'visible' });
  if (fresh) return;
  await page.waitForFunction((n) => document.getElementById('characterNameInput')?.value === n, name, { timeout: 2000 }).catch(() => undefined);
  assert.equal(await page.inputValue('#characterNameInput'), name, `the card drawn for ${name}`);
}

/** Adds a card with "新增角色", names it in its detail and checks the stored card was renamed. */
async function addCard(name, description = '') {
  const count = graphCards(await storedBook()).length;
  await page.click('#characterAddBtn');
  await openDetail('新角色', { fresh: true });
  await page.fill('#characterNameInput', name);
  await page.fill('#characterDescriptionInput', description);
  await page.click('#characterSaveBtn');
  await page.waitForSelector('#characterModal', { state: 'hidden' });
  await waitForStored((p) => graphCards(p).length === count + 1 && !graphCards(p).some((c) => c.name === '新角色')
    && graphCards(p).some((c) => c.name === name && c.description === description), `renamed the new card to ${name}`);
  // "新增角色" drops the card near the middle of the view, often onto another card: spread them
  // with "整理卡片" so that each card can be pointed at.
  await page.click('#characterArrangeBtn');
  await toastIs(`已随机排布 ${count + 1} 张角色卡，关系线已尽量展开`);
  await waitForStored((p) => graphCards(p).every((a, i, cs) => cs.slice(i + 1).every((b) => Math.hypot(a.x - b.x, a.y - b.y) >= 196)), 'spread the cards');
}

async function editDetail(name, fields) {
  await openDetail(name);
  for (const [sel, value] of Object.entries(fields)) await page.fill(sel, value);
}

/** The relations line of `name`'s quick popup (a click on the card selects it, a second shows it). */
async function popupRelations(name) {
  const at = await cardPoint(name);
  for (let i = 0; i < 3 && !(await page.locator('#characterQuickPopup').isVisible()); i += 1) {
    await page.mouse.click(at.x, at.y);
    await page.waitForTimeout(300);
  }
  assert.equal(await page.textContent('#characterQuickPopup .rg-popup__name'), name);
  const text = await page.textContent('#characterQuickPopup .rg-popup__rels');
  await page.click('#characterQuickPopup .rg-popup__actions button:has-text("关闭")');
  return text;
}

/** Links two cards through the canvas menu: "设为链接起点" on `from`, then a click on `to`. */
async function link(from, to) {
  const a = await cardPoint(from);
  await page.mouse.click(a.x, a.y, { button: 'right' });
  await page.click('.vellam-context-menu__item:has-text("设为链接起点")');
  await page.waitForSelector('#vellamAppDialog:not([hidden])');
  assert.match(await page.textContent('#vellamAppDialog'), new RegExp(`已选择「${from}」作为链接起点`));
  await page.click('.vellam-app-dialog__ok');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
  const b = await cardPoint(to);
  await page.mouse.click(b.x, b.y);
}

async function openModule() {
  await page.click('.sidebar-item[data-module="character"]');
  await page.waitForSelector('#characterGraphCanvas');
}

describe('characters and relations in Chromium', () => {
  it('a character drafted from the manuscript waits in the draft tool and joins the graph', async () => {
    await boot();
    await createProject(BOOK);
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('主角推门而入。');
    await page.$eval('#novelBodyTextarea', (ta) => { ta.focus(); ta.setSelectionRange(2, 4); });
    await page.locator('#novelBodyTextarea').dispatchEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 });
    await page.click('.vellam-context-menu__item:has-text("新建角色")');
    await toastIs('已将「主角」存为角色草稿，可在「角色卡」中查看。');
    // the draft's detail page opens over the manuscript
    await page.waitForSelector('#characterModal', { state: 'visible' });
    assert.equal(await page.inputValue('#characterNameInput'), '主角');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#characterModal', { state: 'hidden' });

    await openModule();
    assert.equal((await page.textContent('#characterDraftToolBtn .char-badge')).trim(), '1');
    let p = await storedBook();
    assert.deepEqual(p.characters.map((c) => [c.name, c.status]), [['主角', 'draft']], 'a draft, not yet on the graph');
    const [tool] = await Promise.all([page.context().waitForEvent('page'), page.click('#characterDraftToolBtn')]);
    await tool.waitForSelector('.cd-row', { timeout: 10000 });
    assert.deepEqual(await tool.locator('.cd-name').allTextContents(), ['主角']);
    // Drag the draft onto the empty canvas, in screen coordinates as the tool sends them.
    const screen = await page.evaluate(() => {
      const r = document.getElementById('characterGraphCanvas').getBoundingClientRect();
      return { x: window.screenX + r.left + r.width / 2, y: window.screenY + window.outerHeight - window.innerHeight + r.top + r.height / 2 };
    });
    await tool.$eval('.cd-row:has-text("主角") .cd-grip', (grip, s) => {
      const opts = (x, y) => ({ bubbles: true, cancelable: true, button: 0, pointerId: 7, screenX: x, screenY: y });
      grip.dispatchEvent(new PointerEvent('pointerdown', opts(s.x - 300, s.y)));
      grip.dispatchEvent(new PointerEvent('pointermove', opts(s.x - 100, s.y)));
      grip.dispatchEvent(new PointerEvent('pointerup', opts(s.x, s.y)));
    }, screen);
    await toastIs('「主角」已加入关系网');
    p = await waitForStored((x) => graphCards(x).length === 1, 'placed 主角');
    await openDetail('主角');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#characterModal', { state: 'hidden' });
    // No draft is left: the tool closes itself and the button says so.
    if (!tool.isClosed()) await tool.waitForEvent('close', { timeout: 5000 });
    assert.equal(await page.locator('#characterDraftToolBtn .char-badge').isHidden(), true);
    await page.click('#characterDraftToolBtn');
    await toastIs('暂无待编辑角色');
  });

  it('makes a second card and a relation, and offers to edit it when the pair is linked again', async () => {
    await addCard('林青', '外门弟子，主角的师兄。');

    await link('主角', '林青');
    await page.waitForSelector('#relationModal', { state: 'visible' });
    assert.equal(await page.textContent('#relationModal h2'), '关系命名');
    assert.match(await page.textContent('#relationModal p'), /为「主角」与「林青」的关系添加标签/);
    assert.equal(await page.inputValue('#relationLabelInput'), '师兄', 'prefilled from 林青’s profile');
    await suite.shot('characters-relation-dialog.png');
    await page.fill('#relationLabelInput', '同门');
    await page.click('#relationSaveBtn');
    await waitForStored((p) => p.relations.length === 1 && p.relations[0].label === '同门', 'got the relation');
    assert.match(await popupRelations('主角'), /林青 \(同门\)/);

    await link('林青', '主角');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.match(await page.textContent('#vellamAppDialog'), /已有关系「同门」/);
    await page.click('.vellam-app-dialog__ok');
    await page.waitForSelector('#relationModal', { state: 'visible' });
    assert.equal(await page.textContent('#relationModal h2'), '修改关系');
    await page.fill('#relationLabelInput', '师兄妹');
    await page.keyboard.press('Enter');
    const p = await waitForStored((s) => s.relations[0]?.label === '师兄妹', 'renamed the relation');
    assert.equal(p.relations.length, 1);
  });

  it('binds from the profile being edited and reports it; a second run finds nothing new', async () => {
    await addCard('苏瑶');

    await editDetail('主角', { '#characterDescriptionInput': '出身寒门。\n关系：苏瑶（宿敌）；林青（师兄）' });
    await page.click('#characterBindBtn');
    await toastIs('已根据简介绑定关系：新建 1 条');
    // the open detail lists the bound relation at once
    await page.waitForFunction(() => /苏瑶 · 宿敌/.test(document.getElementById('characterRelationList')?.textContent ?? ''), null, { timeout: 2000 });
    await page.click('#characterSaveBtn');
    await page.waitForSelector('#characterModal', { state: 'hidden' });
    const p = await waitForStored((x) => x.relations.length === 2, 'got the bound relation');
    const [zhu, su] = ['主角', '苏瑶'].map((n) => p.characters.find((c) => c.name === n).id);
    assert.ok(p.relations.some((r) => r.sourceId === zhu && r.targetId === su && r.label === '宿敌'), JSON.stringify(p.relations));

    await openDetail('主角');
    assert.match(await page.textContent('#characterRelationList'), /苏瑶 · 宿敌/);
    assert.match(await page.textContent('#characterRelationList'), /林青 · 师兄妹/, 'the typed label stays');
    await suite.shot('characters-detail.png');
    await page.click('#characterModal button:has-text("取消")');
    await page.waitForSelector('#characterModal', { state: 'hidden' });

    await page.click('#characterBindAllBtn');
    await toastIs('未从简介中识别到可绑定的新关系');
    await page.click('#characterFitBtn');
    await suite.shot('characters-graph.png');
  });

  it('keeps cards, relations and profiles through a reload', async () => {
    const before = await waitForStored((p) => p.relations.length === 2 && /寒门/.test(p.characters[0].description), 'saved');
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: BOOK }).first().isVisible()) {
      await page.locator('.project-card', { hasText: BOOK }).first().click();
    }
    await openModule();
    for (const name of ['林青', '苏瑶']) {
      await openDetail(name);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#characterModal', { state: 'hidden' });
    }
    const rels = await popupRelations('主角');
    assert.match(rels, /苏瑶 \(宿敌\)/);
    assert.match(rels, /林青 \(师兄妹\)/);
    const after = await storedBook();
    assert.deepEqual(after.characters, before.characters);
    assert.deepEqual(after.relations, before.relations);
    await suite.shot('characters-after-reload.png');
    assert.deepEqual(errors, []);
  });
});
