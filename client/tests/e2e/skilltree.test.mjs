// The skill-tree module in Chromium, served under the desktop host's content security policy:
// a tree from a template, a card dragged onto another to link it, a branch inserted into a line
// and a line broken, then a reload with nothing lost. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { editStoredProject, readStoredProjects } from './stored-library.mjs';
import { browserSuite, distDir } from './harness.mjs';

// The policy the desktop host sends with its page files (script-src allows eval for WebAssembly).
const CSP = "default-src 'self'; connect-src 'self' http://127.0.0.1:8787 http://localhost:8787; img-src 'self' data: blob: https:; "
  + "media-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; script-src 'self' 'unsafe-eval'";

const indexPage = (req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-security-policy': CSP });
  fs.createReadStream(path.join(distDir, 'index.html')).pipe(res);
};
const suite = browserSuite({ name: 'skilltree', routes: { '/index.html': indexPage } });
const { boot, createProject } = suite;
const shots = suite.shots;
let page;
let errors;
const cspViolations = [];

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) cspViolations.push(m.text());
  });
});

async function openSkillTree() {
  await page.click('.sidebar-item[data-module="skillTree"]');
  await page.waitForSelector('#skillTreeAddRootBtn:not([disabled])', { timeout: 10000 });
}

async function answerPrompt(text) {
  const input = await page.waitForSelector('#vellamAppDialog input');
  await input.fill(text);
  await input.press('Enter');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
}

/** The project list as stored in IndexedDB. */
const stored = () => readStoredProjects(page);

async function storedTree() {
  const [project] = (await stored()).filter((p) => p.name === '剑心录');
  return project.skillTrees.find((t) => t.id === project.currentSkillTreeId);
}

/** Polls the stored tree until `check` holds; returns it. */
async function waitForTree(check, what) {
  const end = Date.now() + 5000;
  let tree;
  while (Date.now() < end) {
    tree = await storedTree();
    if (tree && check(tree)) return tree;
    await page.waitForTimeout(100);
  }
  assert.fail(`stored tree never ${what}: ${JSON.stringify(tree)?.slice(0, 400)}`);
}

/** Page coordinates of a canvas point under the tree's stored view. */
async function screenOf(tree, x, y) {
  const box = await page.locator('#skillTreeCanvas').boundingBox();
  return { x: box.x + x * tree.viewScale + tree.viewOffsetX, y: box.y + y * tree.viewScale + tree.viewOffsetY };
}

/** Applies a preset the way a change made in another window arrives, and waits for it. */
async function switchPreset(bg) {
  await page.evaluate(async (key) => {
    localStorage.setItem('vellam_theme_bg', key);
    const applied = new Promise((resolve) => window.addEventListener('vellam:theme-bg', resolve, { once: true }));
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    await applied;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, bg);
}

const luminance = ([r, g, b]) => {
  const f = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
};
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};

/**
 * Reads the main canvas: the stage colour in a corner, and inside the box of the card at canvas
 * point (x, y) its fill (the commonest colour) and every pixel seen (the name's type among them).
 */
async function canvasColours(tree, x, y) {
  const c = { x: x * tree.viewScale + tree.viewOffsetX, y: y * tree.viewScale + tree.viewOffsetY };
  return page.evaluate(({ c, half }) => {
    const canvas = document.getElementById('skillTreeCanvas');
    const k = canvas.width / canvas.getBoundingClientRect().width;
    const g = canvas.getContext('2d');
    const px = (x, y) => Array.from(g.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data.slice(0, 3));
    const counts = new Map();
    const seen = [];
    for (let dx = -half.w + 6; dx <= half.w - 6; dx += 1)
      for (let dy = -half.h + 6; dy <= half.h - 6; dy += 2) {
        const p = px(c.x + dx, c.y + dy);
        seen.push(p);
        counts.set(p.join(), (counts.get(p.join()) ?? 0) + 1);
      }
    const fill = [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
    return { stage: px(4, 4), fill, seen };
  }, { c, half: { w: Math.floor(74 * tree.viewScale), h: Math.floor(26 * tree.viewScale) } });
}

const cards = (t) => t.nodes.filter((n) => n.kind === 'card' && n.status !== 'draft');
const endpoints = (t) => t.nodes.filter((n) => n.kind === 'endpoint');
const hasEdge = (t, a, b) => t.edges.some((e) => e.from === a.id && e.to === b.id);
const byPos = (t, x, y) => t.nodes.find((n) => n.x === x && n.y === y);

describe('skill trees in Chromium', () => {
  let root; // centre of the template

  it('loads the engine under the host policy and builds a tree from the classic template', async () => {
    await boot();
    await createProject('剑心录');
    await openSkillTree();
    await page.click('#skillTreeMenuBtn');
    assert.equal(await page.textContent('.skilltree-tree-menu__head'), '切换技能树');
    await page.click('.skilltree-tree-menu__templates [data-template="classic-tree"]');
    assert.equal(await page.inputValue('#vellamAppDialog input'), '技能树');
    await answerPrompt('剑诀');

    const tree = await waitForTree((t) => t.nodes.length === 13, 'got the template');
    assert.equal(tree.label, '剑诀');
    assert.equal(tree.layoutKind, 'classic-tree');
    assert.equal(cards(tree).length, 7);
    assert.equal(endpoints(tree).length, 6);
    assert.equal(tree.edges.length, 12);
    const lowest = cards(tree).reduce((a, b) => (b.y > a.y ? b : a));
    root = { x: lowest.x, y: lowest.y - 800 };
    assert.ok(tree.viewScale >= 0.25 && tree.viewScale <= 2, 'the view was fitted');
    assert.equal((await stored()).find((p) => p.name === '剑心录').skillTrees.length, 2);
    assert.match(await page.textContent('#skillTreeMenuBtn'), /剑诀/);
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, 'skilltree-classic.png') });
    assert.deepEqual(cspViolations, []);
  });

  it('links a new card by dragging it onto a card and holding', async () => {
    let tree = await storedTree();
    // A new root card on an empty spot straight below a leaf card of the template.
    const spot = await screenOf(tree, root.x + 400, root.y + 200);
    await page.mouse.click(spot.x, spot.y, { button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("在此添加根支点")');
    tree = await waitForTree((t) => cards(t).length === 8, 'got the new root card');
    const dragged = cards(tree).find((n) => n.name === '根支点');
    const target = byPos(tree, root.x + 400, root.y);
    assert.ok(dragged && target);

    const from = await screenOf(tree, dragged.x, dragged.y);
    const to = await screenOf(tree, target.x, target.y);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 10, from.y + 10, { steps: 2 });
    await page.mouse.move(to.x, to.y, { steps: 12 });
    await page.waitForTimeout(250);
    await page.screenshot({ path: path.join(shots, 'skilltree-link-ring.png') });
    await page.waitForTimeout(300);
    await page.mouse.up();

    tree = await waitForTree((t) => t.edges.length === 13, 'got the link');
    const after = tree.nodes.find((n) => n.id === dragged.id);
    assert.equal(after.parentId, target.id);
    assert.ok(hasEdge(tree, target, after));
    assert.deepEqual([after.x, after.y], [dragged.x, dragged.y], 'the linked card went back to where it was');
  });

  it('inserts a branch into a line and breaks a line', async () => {
    let tree = await storedTree();
    // The line from C2 (root centre) up-left to the endpoint at (x - 200, y) and on to the card at (x - 400, y).
    const endpoint = byPos(tree, root.x - 200, root.y);
    const leaf = byPos(tree, root.x - 400, root.y);
    assert.ok(hasEdge(tree, endpoint, leaf));
    const cardsBefore = cards(tree).length;
    const mid = await screenOf(tree, root.x - 200 - 60, root.y);
    await page.mouse.click(mid.x, mid.y, { button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("插入新分支")');
    tree = await waitForTree((t) => cards(t).length === cardsBefore + 1, 'got the inserted branch');
    const inserted = cards(tree).find((n) => n.name === '新支点');
    assert.ok(inserted, 'a card "新支点" was added');

    // Break the line from the leaf card to the card linked below it, in its middle.
    const parent = byPos(tree, root.x + 400, root.y);
    const child = byPos(tree, root.x + 400, root.y + 200);
    assert.ok(hasEdge(tree, parent, child) && child.parentId === parent.id);
    const cut = await screenOf(tree, root.x + 400, root.y + 100);
    await page.mouse.click(cut.x, cut.y, { button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("从此处断开")');
    tree = await waitForTree((t) => !hasEdge(t, parent, child), 'lost the broken line');
    const stub = byPos(tree, root.x + 400, root.y + 80) ?? byPos(tree, root.x + 400, root.y + 120);
    assert.equal(stub?.kind, 'endpoint', 'the parent keeps a dangling endpoint');
    assert.ok(hasEdge(tree, parent, stub));
    assert.equal(tree.edges.filter((e) => e.from === stub.id || e.to === stub.id).length, 1);
    assert.equal(tree.nodes.find((n) => n.id === child.id).parentId, undefined, 'the child became a root');
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, 'skilltree-edited.png') });
  });

  it('keeps everything through a reload', async () => {
    const before = await storedTree();
    await page.waitForTimeout(900); // the debounced view save
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: '剑心录' }).first().isVisible()) {
      await page.locator('.project-card', { hasText: '剑心录' }).first().click();
    }
    await openSkillTree();
    const afterReload = await storedTree();
    assert.deepEqual(afterReload.nodes, before.nodes);
    assert.deepEqual(afterReload.edges, before.edges);
    assert.match(await page.textContent('#skillTreeMenuBtn'), /剑诀/);
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, 'skilltree-after-reload.png') });
    assert.deepEqual(errors, []);
    assert.deepEqual(cspViolations, []);
  });

  it('saves wheel zoom as the view without stamping the project as edited', async () => {
    const project = async () => (await stored()).find((p) => p.name === '剑心录');
    const before = await project();
    const tree = await storedTree();
    const box = await page.locator('#skillTreeCanvas').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 3; i++) {
      await page.mouse.wheel(0, -100);
      await page.waitForTimeout(60);
    }
    const zoomed = await waitForTree((t) => Math.abs(t.viewScale - tree.viewScale * 1.331) < 1e-6, 'took the zoom');
    assert.notEqual(zoomed.viewOffsetX, tree.viewOffsetX);
    assert.equal((await project()).modifiedAt, before.modifiedAt);
  });

  it('offers the hub centre no child branch and its main spokes no insertion', async () => {
    await page.click('#skillTreeMenuBtn');
    await page.click('.skilltree-tree-menu__templates [data-template="hub-neural"]');
    await answerPrompt('');
    const tree = await waitForTree((t) => t.layoutKind === 'hub-neural' && t.nodes.length === 17, 'got the hub template');
    assert.equal(tree.label, '新技能树');
    const centre = tree.nodes.find((n) => n.hubCenter);
    const c = await screenOf(tree, centre.x, centre.y);
    await page.mouse.click(c.x, c.y, { button: 'right' });
    assert.deepEqual(await page.$$eval('.vellam-context-menu__item', (els) => els.map((e) => e.textContent.trim())), ['重命名', '删除支点']);
    await page.keyboard.press('Escape');
    const spoke = await screenOf(tree, centre.x + 120, centre.y);
    await page.mouse.click(spoke.x, spoke.y, { button: 'right' });
    const items = await page.$$eval('.vellam-context-menu__item', (els) => els.map((e) => [e.textContent.trim(), e.disabled]));
    assert.deepEqual(items, [['中枢主枝不可插入', true]]);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, 'skilltree-hub.png') });
  });

  it('keeps assistant drafts in the drawer until they are placed', async () => {
    await page.waitForTimeout(900);
    await editStoredProject(page, '剑心录', (p) => {
      const t = p.skillTrees.find((x) => x.id === p.currentSkillTreeId);
      t.nodes.push({ id: 'draft-1', name: '御剑术', status: 'draft', source: 'xiaoqi_summary', description: '以气御剑' });
    });
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: '剑心录' }).first().isVisible()) {
      await page.locator('.project-card', { hasText: '剑心录' }).first().click();
    }
    await openSkillTree();
    await page.waitForSelector('#skillTreeDrafts');
    assert.equal(await page.textContent('.skilltree-drafts__name'), '御剑术');
    await page.screenshot({ path: path.join(shots, 'skilltree-drafts.png') });
    await page.click('.skilltree-drafts__row button:has-text("加入技能树")');
    await page.waitForSelector('#skillTreeDrafts', { state: 'detached' });
    const tree = await waitForTree((t) => t.nodes.some((n) => n.id === 'draft-1' && n.status === undefined), 'placed the draft');
    const placed = tree.nodes.find((n) => n.id === 'draft-1');
    assert.equal(placed.kind, 'card');
    assert.equal(placed.x % 40, 0);
    assert.equal(placed.description, '以气御剑');
    assert.equal(await page.inputValue('#skillTreeNodeName'), '御剑术');
  });

  it('opens 操作说明 without squashing the description box', async () => {
    // A short window, where the panel has to scroll.
    await page.setViewportSize({ width: 1400, height: 520 });
    const intro = page.locator('#skillTreeNodeIntro');
    await intro.fill('一行\n两行\n三行');
    const before = (await intro.boundingBox()).height;
    await page.click('.skilltree-info__help summary');
    assert.equal(await page.locator('.skilltree-info__help li').first().isVisible(), true);
    assert.equal((await intro.boundingBox()).height, before);
    // The box shows its three lines whole.
    assert.ok(await intro.evaluate((ta) => ta.clientHeight >= ta.scrollHeight - 1));
    await page.click('.skilltree-info__help summary');
    await page.setViewportSize({ width: 1400, height: 860 });
  });

  it('says in Chinese when the engine cannot be loaded, and loads it on retry', async () => {
    const second = await suite.browser.context.newPage();
    await second.route('**/*.wasm', (route) => route.abort());
    await second.goto(`${suite.server.url}/index.html`);
    await second.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await second.locator('.project-card', { hasText: '剑心录' }).first().isVisible()) {
      await second.locator('.project-card', { hasText: '剑心录' }).first().click();
    }
    await second.click('.sidebar-item[data-module="skillTree"]');
    const notice = await second.waitForSelector('.skilltree-notice--error', { timeout: 10000 });
    assert.match(await notice.textContent(), /技能树引擎加载失败/);
    assert.equal(await second.isDisabled('#skillTreeAddRootBtn'), true);
    await second.unroute('**/*.wasm');
    await second.click('.skilltree-notice--error button');
    await second.waitForSelector('#skillTreeAddRootBtn:not([disabled])', { timeout: 10000 });
    await second.close();
  });

  it('draws the canvas in the theme\'s colours, readable under 夜间墨 and 素白', async () => {
    await page.click('#skillTreeMenuBtn');
    await page.click('.skilltree-tree-menu__templates [data-template="horizontal-mind-tree"]');
    await answerPrompt('配色');
    const tree = await waitForTree((t) => t.label === '配色' && t.nodes.length === 13, 'got the template');
    const root = cards(tree).reduce((a, b) => (b.x < a.x ? b : a));
    const stages = {};
    for (const preset of ['dusk', 'white']) {
      await switchPreset(preset);
      await page.waitForTimeout(100);
      const { stage, fill, seen } = await canvasColours(tree, root.x, root.y);
      const text = seen.reduce((best, p) => (contrast(p, fill) > contrast(best, fill) ? p : best), fill);
      assert.ok(contrast(text, fill) >= 4.5, `${preset}: card name ${text} on ${fill} reads ${contrast(text, fill).toFixed(2)}:1`);
      stages[preset] = luminance(stage);
      await page.screenshot({ path: path.join(shots, `skilltree-theme-${preset}.png`) });
    }
    assert.ok(stages.dusk < 0.2, `the stage is dark under 夜间墨 (luminance ${stages.dusk.toFixed(3)})`);
    assert.ok(stages.white > 0.6, `the stage is light under 素白 (luminance ${stages.white.toFixed(3)})`);
  });

  it('keeps the dragged card in sight under the pointer, the info panel stepping aside', async () => {
    let tree = await storedTree();
    const card = cards(tree).reduce((a, b) => (b.x < a.x ? b : a));
    const at = await screenOf(tree, card.x, card.y);
    await page.mouse.click(at.x, at.y);
    await page.waitForSelector('#skillTreeInfoPanel:not([hidden])');
    await page.waitForTimeout(1000); // the view, panned to show the card beside the panel, is saved
    tree = await storedTree();
    const from = await screenOf(tree, card.x, card.y);
    const panel = await page.locator('#skillTreeInfoPanel').boundingBox();
    assert.ok(from.x - 74 * tree.viewScale >= panel.x + panel.width - 1, 'the selected card shows beside the panel');

    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    const to = { x: panel.x + panel.width / 2, y: from.y + 40 };
    await page.mouse.move(to.x, to.y, { steps: 10 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.locator('#skillTreeInfoPanel').getAttribute('hidden'), '', 'the panel steps aside during the drag');
    assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id, to), 'skillTreeCanvas', 'the card under the pointer is in sight');
    await page.screenshot({ path: path.join(shots, 'skilltree-drag.png') });
    await page.mouse.up();
    await page.waitForSelector('#skillTreeInfoPanel:not([hidden])');
    const moved = (await waitForTree((t) => t.nodes.some((n) => n.id === card.id && n.layoutLocked), 'kept the move')).nodes.find((n) => n.id === card.id);
    const expected = { x: card.x + Math.round((to.x - from.x) / tree.viewScale / 40) * 40, y: card.y + Math.round((to.y - from.y) / tree.viewScale / 40) * 40 };
    assert.deepEqual([moved.x, moved.y], [expected.x, expected.y], 'the card went where the pointer took it');
  });

  it('keeps the last tree and says so with "知道了"', async () => {
    await page.click('#skillTreeMenuBtn');
    while ((await page.locator('.skilltree-tree-menu__row').count()) > 1) {
      await page.locator('.skilltree-tree-menu__row .is-danger').first().click();
      await page.click('#vellamAppDialog .vellam-app-dialog__ok');
      await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
      await page.click('#skillTreeMenuBtn');
    }
    await page.locator('.skilltree-tree-menu__row .is-danger').click();
    await page.waitForSelector('#vellamAppDialog .vellam-app-dialog__message:has-text("至少保留一棵技能树")');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__ok'), '知道了');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.equal((await stored()).find((p) => p.name === '剑心录').skillTrees.length, 1);
  });
});
