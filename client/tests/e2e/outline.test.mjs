// The outline board in Chromium: cards made in two columns, edited, nested and moved across
// columns by drag and drop, a column added, renamed and deleted, then a reload with nothing lost
// and the manuscript's chapters untouched throughout. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite, waitForRead } from './harness.mjs';

const suite = browserSuite({ name: 'outline' });
const { boot, createProject, shot } = suite;
const BOOK = '星河志';
let page;
let errors;
let chaptersAtStart;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

async function storedProject() {
  return (await readStoredProjects(page)).find((p) => p.name === BOOK);
}

/** Polls the stored project until `check` holds; returns it. */
const waitForStored = (check, what) => waitForRead(page, storedProject, check, {
  what: `stored project never ${what}`, show: (project) => JSON.stringify(project?.outlines)?.slice(0, 600),
});

const cards = (p) => p.outlines.filter((e) => e.novelOnly === false);
const chapters = (p) => p.outlines.filter((e) => e.novelOnly !== false).map((e) => ({ id: e.id, order: e.order, content: e.content }));
const column = (title) => page.locator('.outline-column', { has: page.locator('.outline-column__head', { hasText: title }) });
const row = (title) => page.locator('.outline-row', { has: page.locator('.outline-row__title', { hasText: title }) });
/** The board as text: per column, each row's title indented by its depth. */
const boardText = () => page.$$eval('.outline-column', (cols) => cols.map((c) => ({
  title: c.querySelector('.outline-column__title')?.textContent,
  rows: [...c.querySelectorAll('.outline-row')].map((r) => `${'-'.repeat((parseFloat(r.style.paddingLeft) - 4) / 16)}${r.querySelector('.outline-row__title').textContent.replace('📌 ', '')}`),
})));

async function openOutline() {
  await page.click('.sidebar-item[data-module="outline"]');
  await page.waitForSelector('#outlineBoard');
}

async function confirmDialog() {
  await page.click('#vellamAppDialog .vellam-app-dialog__ok');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
}

async function retitle(from, title, summary) {
  await row(from).first().locator('.outline-row__text').click();
  await page.fill('#outlineEditTitle', title);
  await page.fill('#outlineEditSummary', summary);
  await page.click('#outlineEditSave');
  await row(title).waitFor();
}

/** Drags a row by its handle onto the upper ("before") or lower ("child") half of another row. */
async function dragRow(from, to, kind) {
  const target = row(to);
  const box = await target.boundingBox();
  await row(from).locator('.outline-row__handle').dragTo(target, { targetPosition: { x: box.width / 2, y: kind === 'before' ? 4 : box.height - 4 } });
}

describe('outline board in Chromium', () => {
  it('starts with the two default columns and makes cards in each', async () => {
    await boot();
    await createProject(BOOK);
    chaptersAtStart = chapters(await storedProject());
    await openOutline();
    assert.deepEqual(await boardText(), [{ title: '大纲列表', rows: [] }, { title: '细纲列表', rows: [] }]);
    assert.equal(await page.textContent('#outlineEditor'), '📝 点击条目编辑');
    assert.equal(Math.round((await column('大纲列表').boundingBox()).width), 320);

    await column('大纲列表').locator('.outline-column__add').click();
    await column('大纲列表').locator('.outline-column__add').click();
    await column('细纲列表').locator('.outline-column__add').click();
    assert.deepEqual(await boardText(), [{ title: '大纲列表', rows: ['新大纲', '新大纲'] }, { title: '细纲列表', rows: ['新细纲'] }]);
    await retitle('新大纲', '第一卷 风起', '主角离开山村');
    await retitle('新大纲', '第二卷 入城', '');
    await retitle('新细纲', '城门初遇', '与师姐相识');
    assert.equal(await page.inputValue('#outlineEditTitle'), '城门初遇');
    await page.click('#outlineEditCancel');
    assert.equal(await page.textContent('#outlineEditor'), '📝 点击条目编辑');
  });

  it('nests cards and moves a card from the other column with drag and drop', async () => {
    await dragRow('第二卷 入城', '第一卷 风起', 'child');
    await dragRow('城门初遇', '第二卷 入城', 'before');
    assert.deepEqual(await boardText(), [
      { title: '大纲列表', rows: ['第一卷 风起', '-城门初遇', '-第二卷 入城'] },
      { title: '细纲列表', rows: [] },
    ]);
    assert.equal(await row('第一卷 风起').locator('.outline-row__badge').textContent(), '2');
    const p = await waitForStored((x) => cards(x).find((c) => c.title === '城门初遇')?.parentId, 'nested the card');
    const byTitle = Object.fromEntries(cards(p).map((c) => [c.title, c]));
    assert.equal(byTitle['城门初遇'].parentId, byTitle['第一卷 风起'].id);
    assert.deepEqual([byTitle['城门初遇'].order, byTitle['第二卷 入城'].order], [1, 2]);

    // A drop on its own child is refused.
    await dragRow('第一卷 风起', '第二卷 入城', 'child');
    assert.equal((await boardText())[0].rows.length, 3);
    await row('第一卷 风起').locator('.outline-row__caret').click();
    assert.deepEqual((await boardText())[0].rows, ['第一卷 风起']);
    await row('第一卷 风起').locator('.outline-row__caret').click();
  });

  it('adds, renames and reorders columns; Escape cancels a rename', async () => {
    await page.click('#outlineAddColumnBtn');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__ok'), '创建');
    await page.fill('#vellamAppDialog input', '  伏笔列表 ');
    await page.press('#vellamAppDialog input', 'Enter');
    await column('伏笔列表').waitFor();
    await column('伏笔列表').locator('.outline-column__list').click({ button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("新建章节")');
    await row('新伏笔').waitFor();

    await column('伏笔列表').locator('.outline-column__title').dblclick();
    await page.fill('.outline-column__rename', '不要');
    await page.press('.outline-column__rename', 'Escape');
    await column('伏笔列表').locator('.outline-column__title').dblclick();
    await page.fill('.outline-column__rename', '伏笔与暗线');
    await page.press('.outline-column__rename', 'Enter');
    await column('伏笔与暗线').waitFor();

    // The left half of the target column takes the dragged column before it.
    await page.$eval('#outlineBoard', (b) => { b.scrollLeft = 0; });
    await column('细纲列表').locator('.outline-column__grip').dragTo(column('大纲列表').locator('.outline-column__head'), { targetPosition: { x: 4, y: 10 } });
    assert.deepEqual((await boardText()).map((c) => c.title), ['细纲列表', '大纲列表', '伏笔与暗线']);
    const p = await waitForStored((x) => x.columns[0]?.title === '细纲列表', 'reordered the columns');
    assert.equal(p.columns.length, 3);
    await shot('outline-board.png');
  });

  it('resizes a column by its right edge', async () => {
    const edge = column('细纲列表').locator('.outline-column__edge--right');
    const e = await edge.boundingBox();
    await page.mouse.move(e.x + e.width / 2, e.y + 40);
    await page.mouse.down();
    await page.mouse.move(e.x + e.width / 2 + 80, e.y + 40, { steps: 4 });
    await page.mouse.up();
    const p = await waitForStored((x) => x.columns.find((c) => c.title === '细纲列表')?.widthPx === 400, 'stored the width');
    assert.ok(p.columns.every((c) => Number.isInteger(c.widthPx) && c.widthPx >= 200));
  });

  it('deletes a column with exactly the cards shown in it and never touches chapters', async () => {
    await column('大纲列表').locator('.outline-column__delete').click();
    assert.match(await page.textContent('#vellamAppDialog'), /删除列「大纲列表」？该列下的所有内容也将一并删除。/);
    await confirmDialog();
    assert.deepEqual(await boardText(), [{ title: '细纲列表', rows: [] }, { title: '伏笔与暗线', rows: ['新伏笔'] }]);
    const p = await waitForStored((x) => x.columns.length === 2, 'deleted the column');
    assert.deepEqual(cards(p).map((c) => c.title), ['新伏笔']);
    assert.deepEqual(chapters(p), chaptersAtStart);

    // The row's delete menu takes a card off the board but keeps its record.
    await row('新伏笔').click({ button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("删除「新伏笔」")');
    assert.match(await page.textContent('#vellamAppDialog'), /将该条目从大纲看板移除？正文内容不受影响。/);
    await page.click('#vellamAppDialog .vellam-app-dialog__cancel');
    await column('细纲列表').locator('.outline-column__add').click();
    await row('新细纲').waitFor();
    await shot('outline-after-delete.png');
  });

  it('keeps the board through a reload', async () => {
    await waitForStored((x) => cards(x).length === 2, 'saved the last card');
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: BOOK }).first().isVisible()) {
      await page.locator('.project-card', { hasText: BOOK }).first().click();
    }
    await page.waitForSelector('.sidebar-item[data-module="outline"]');
    await openOutline();
    assert.deepEqual(await boardText(), [{ title: '细纲列表', rows: ['新细纲'] }, { title: '伏笔与暗线', rows: ['新伏笔'] }]);
    assert.equal(Math.round((await column('细纲列表').boundingBox()).width), 400);
    assert.deepEqual(chapters(await storedProject()), chaptersAtStart);
    await shot('outline-after-reload.png');
    assert.deepEqual(errors, []);
  });
});
