// The sandbox board in Chromium against the real service binary (SQLite in a temp folder) and the
// scripted AI upstream: with the service's switch on the tab shows; cards are dragged in from the
// library, moved and resized on the grid, a preset and a saved template are loaded, the AI cards
// are answered by the upstream; switched off (or offline) the tab hides and the workspace returns
// to the manuscript. Screenshots go to $VELLAM_SCREENSHOTS.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { aiToolsSuite, answers, putScript, shot as shotOf, upstreamRequests } from './ai-tools-fixture.mjs';
import { serviceBinary as binary } from './service-fixture.mjs';

const BOOK = '青山记';
const EXTRACTED = '[{"人物":"林渊","地点":"青山","事件":"拜师"}]';
const CORRECTED = '林渊拜入青山门，随师父修习剑术。';

// signed up, with a first project open; the board's own project is imported by the first test
const suite = aiToolsSuite({ name: 'sandbox', book: '空白书', chapters: [['c0', '序', '']] });
let page;
let errors;

function admin(...args) {
  const r = spawnSync(binary, ['--data-dir', suite.service.dataDir, 'admin', ...args], { encoding: 'utf8' });
  assert.equal(r.status, 0, `admin ${args.join(' ')}: ${r.stderr}`);
}

async function upstreamBodies() {
  return (await upstreamRequests(suite)).map((r) => r.body);
}

function projectFile() {
  const now = new Date().toISOString();
  const file = path.join(suite.work, 'qingshan.json');
  fs.writeFileSync(file, JSON.stringify({
    name: BOOK, createdAt: now, modifiedAt: now,
    columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    outlines: [
      { id: 'ch1', order: 1, title: '山门', content: '林渊拜入青山门。', columnId: 'col_outline', novelOnly: true, volumeId: null },
      { id: 'o1', order: 1, title: '拜师', summary: '', columnId: 'col_outline', novelOnly: false },
      { id: 'o2', order: 2, title: '下山历练', summary: '', columnId: 'col_detail', novelOnly: false },
    ],
    settings: [
      { id: 's1', title: '青山门', content: '', parentId: null, order: 1, emoji: '🏔' },
      { id: 's2', title: '待审宗门', content: '', parentId: null, order: 2, emoji: '📜', status: 'draft' },
    ],
    locations: [{ id: 'l1', name: '青山', x: 100, y: 100 }, { id: 'l2', name: '药谷', x: 200, y: 160 }],
    characters: [
      { id: 'lin', name: '林渊', affiliation: '青山门', abilities: '青山剑诀', description: '少年剑客' },
      { id: 'su', name: '苏晚', affiliation: '药谷', abilities: '医术', description: '药谷弟子' },
    ],
    relations: [{ id: 'r1', sourceId: 'lin', targetId: 'su', label: '同伴' }],
    volumes: [],
  }));
  return file;
}

const shot = (name) => shotOf(page, name);
const card = (type) => page.locator(`.sb-card[data-module-type="${type}"]`);
const boxOf = async (type) => card(type).evaluate((el) => ({ x: el.offsetLeft, y: el.offsetTop, w: el.offsetWidth, h: el.offsetHeight }));
const step = () => page.$eval('#sandboxBoard', (b) => b.clientWidth / 12);
const near = (a, b) => Math.abs(a - b) < 0.51;

describe('the sandbox board against the service with its switch on', () => {
  it('opens the project and shows the board', async () => {
    ({ page, errors } = suite);
    await page.click('.sidebar-item[data-module="backToProjects"]');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
    await chooser.setFiles(projectFile());
    await page.locator('.project-card', { hasText: BOOK }).first().click();
    await page.waitForSelector('#appContainer:not([hidden])');

    await page.click('.sidebar-item[data-module="sandbox"]');
    await page.waitForSelector('#sandboxModule');
    assert.equal(await page.textContent('.sandbox__header .module-header__title'), '沙盒工作台');
    assert.equal(await page.textContent('.sandbox__badge'), '实验');
    assert.deepEqual(await page.locator('.sb-lib__label').allTextContents(),
      ['大纲看板', '设定树', '地图画布', '角色关系图', 'AI 提取', 'AI 纠错', '快速取名', '文本编辑', '项目数据']);
    assert.deepEqual(await page.locator('.sb-template__load').allTextContents(), ['写作模式', '地图探索', '设定整理', '全览模式']);
  });

  it('drags cards in from the library, moves and resizes them on the grid', async () => {
    const s = await step();
    await page.dragAndDrop('.sb-lib[data-module-type="outline-board"]', '#sandboxBoard', { targetPosition: { x: 130 + s, y: 250 } });
    await card('outline-board').waitFor();
    let box = await boxOf('outline-board');
    assert.ok(near(box.x, Math.round((110 + s) / s) * s) && near(box.y, Math.round(230 / s) * s), JSON.stringify({ box, s }));
    assert.equal(await card('outline-board').locator('.sb-card__body').innerText(), '大纲列表\n拜师\n细纲列表\n下山历练');

    // move by the head: two steps right, one down
    const head = await card('outline-board').locator('.sb-card__title').boundingBox();
    await page.mouse.move(head.x + 10, head.y + 5);
    await page.mouse.down();
    await page.mouse.move(head.x + 10 + s, head.y + 5, { steps: 4 });
    await page.mouse.move(head.x + 10 + 2 * s + 3, head.y + 5 + s - 4, { steps: 4 });
    await page.mouse.up();
    const moved = await boxOf('outline-board');
    assert.ok(near(moved.x, box.x + 2 * s) && near(moved.y, box.y + s), JSON.stringify({ box, moved, s }));

    // resize by the corner: snapped sizes, never under 160 × 100
    const corner = await card('outline-board').locator('.sb-card__resize').boundingBox();
    await page.mouse.move(corner.x + 5, corner.y + 5);
    await page.mouse.down();
    await page.mouse.move(corner.x + 5 + 2 * s, corner.y + 5 + s, { steps: 5 });
    await page.mouse.up();
    box = await boxOf('outline-board');
    assert.ok(near(box.w % s, 0) || near(box.w % s, s), `width ${box.w} on a step of ${s}`);
    assert.ok(box.w >= 160 && box.h >= 100);
    await shot('sandbox-dragged.png');

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_sandbox')).canvasState.cards);
    assert.equal(stored.length, 1);
    assert.ok(near(stored[0].x, moved.x) && near(stored[0].w, box.w));
  });

  it('loads 全览模式 and saves the board as a template of its own', async () => {
    await page.click('.sb-template[data-template-id="preset-overview"] .sb-template__load');
    assert.deepEqual(await page.locator('.sb-card').evaluateAll((els) => els.map((e) => e.dataset.moduleType)),
      ['project-data', 'outline-board', 'map-canvas', 'character-graph']);
    assert.equal(await page.textContent('.sb-stats tr:first-child td'), BOOK);
    assert.equal(await page.textContent('.sb-stats tr:nth-child(2) td'), '2');
    await page.click('.sb-landmark[data-landmark-id="l2"]');
    assert.deepEqual(await page.locator('.sb-character.is-highlighted').allTextContents(), ['苏晚']);
    await shot('sandbox-overview.png');

    await page.click('#sandboxSaveLayoutBtn');
    const input = page.locator('#vellamAppDialogInput');
    assert.equal(await input.inputValue(), '我的布局');
    await input.fill('夜读布局');
    await input.press('Enter');
    await page.waitForSelector('.sb-template.is-active .sb-template__load:text("夜读布局")');
    await page.click('.sb-template[data-template-id="preset-writing"] .sb-template__load');
    assert.equal(await page.locator('.sb-card').count(), 2);
    await page.click('.sb-template__load:text("夜读布局")');
    assert.equal(await page.locator('.sb-card').count(), 4);
  });

  it('answers the AI cards through the service', async () => {
    await putScript(suite, answers(EXTRACTED, CORRECTED));
    await page.click('.sb-template[data-template-id="preset-setting"] .sb-template__load');
    // the top-level settings (the import adds the default roots), the draft left out
    const settings = (await card('setting-tree').locator('li').allTextContents());
    assert.equal(settings[0], '🏔 青山门');
    assert.equal(settings.includes('📜 待审宗门'), false);
    await card('ai-extract').locator('textarea').fill('  林渊在青山拜师。  ');
    await card('ai-extract').locator('[data-act="ai"]').click();
    await page.waitForFunction((t) => document.querySelector('.sb-card[data-module-type="ai-extract"] .sb-ai__output')?.textContent === t, EXTRACTED);

    const s = await step();
    await page.dragAndDrop('.sb-lib[data-module-type="ai-correct"]', '#sandboxBoard', { targetPosition: { x: 40 + 6 * s, y: 40 + 7 * s } });
    await card('ai-correct').locator('textarea').fill('林渊拜入青山门，随师付修习剑术。');
    await card('ai-correct').locator('[data-act="ai"]').click();
    await page.waitForFunction((t) => document.querySelector('.sb-card[data-module-type="ai-correct"] .sb-ai__output')?.textContent === t, CORRECTED);
    await shot('sandbox-ai-cards.png');

    // the naming card opens the naming tool below its button
    await page.dragAndDrop('.sb-lib[data-module-type="ai-naming"]', '#sandboxBoard', { targetPosition: { x: 40, y: 40 + 7 * s } });
    await card('ai-naming').locator('[data-act="naming"]').click();
    await page.waitForSelector('#namingFloatWindow', { state: 'visible' });
    await shot('sandbox-naming.png');
    await page.click('#namingCloseBtn');
    await page.waitForSelector('#namingFloatWindow', { state: 'hidden' });

    // a failing upstream: the card says why, in place of the earlier answer
    await putScript(suite, { name: '500' });
    await card('ai-extract').locator('[data-act="ai"]').click();
    await page.waitForFunction(() => document.querySelector('.sb-card[data-module-type="ai-extract"] .sb-ai__output')?.textContent
      === 'AI 服务暂时不可用，请稍后再试');
    assert.equal(await card('ai-extract').locator('[data-act="ai"]').isEnabled(), true);

    const [extract, correct] = (await upstreamBodies()).slice(0, 2);
    assert.deepEqual(extract.messages, [
      { role: 'system', content: '从文本中提取人物、地点、事件，JSON 数组输出。' },
      { role: 'user', content: '林渊在青山拜师。' },
    ]);
    assert.equal(correct.messages[0].content, '纠正错别字与语病，直接返回修正后的全文。');
  });

  it('hides the tab and returns to the manuscript when the switch goes off, or the machine goes offline', async () => {
    admin('feature', 'set', 'sandbox', 'off');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('#novelBodyModule');
    await page.waitForSelector('.sidebar-item[data-module="sandbox"]', { state: 'hidden' });
    await shot('sandbox-switched-off.png');

    admin('feature', 'set', 'sandbox', 'on');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.click('.sidebar-item[data-module="sandbox"]');
    // the board comes back as it was left
    assert.equal(await page.locator('.sb-card').count(), 4);
    await page.context().setOffline(true);
    await page.waitForSelector('#novelBodyModule');
    assert.equal(await page.isHidden('.sidebar-item[data-module="sandbox"]'), true);
    await page.context().setOffline(false);
    assert.deepEqual(errors, []);
  });
});
