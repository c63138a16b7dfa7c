// The body module in Chromium: writing chapters, undo and redo, search, reordering by retitling,
// and text typed right before a chapter switch, a module switch or a reload surviving it.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'manuscript' });
const { boot, createProject, openProject: openProjectCard } = suite;
const shots = suite.shots;
let page;
let errors;
before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const editorText = () => page.inputValue('#novelBodyTextarea');
const rowLabels = () => page.$$eval('.novel-chapter-row', (els) =>
  els.map((e) => [e.querySelector('.novel-chapter-label')?.textContent, e.querySelector('.novel-chapter-subtitle')?.textContent ?? '']));
async function typeInEditor(text) {
  await page.click('#novelBodyTextarea');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

describe('manuscript editor in a plain browser', () => {
  it('creates a project and writes two chapters', async () => {
    await boot();
    await createProject('青灯夜话');
    assert.equal(await page.textContent('.novel-editor-empty'), '暂无章节，请点击左侧「新建」');

    await page.click('#novelNewChapterBtn');
    await typeInEditor('山门外落了一夜的雪。');
    await page.keyboard.press('Enter');
    await page.keyboard.type('小沙弥推开门。');
    // Typing into the empty chapter started its first paragraph with the indent.
    assert.equal(await editorText(), '　　山门外落了一夜的雪。\n　　小沙弥推开门。');

    await page.click('#novelNewChapterBtn');
    await typeInEditor('灯下有人读经。');
    await page.waitForTimeout(650);
    assert.deepEqual(await rowLabels(), [['第1章', ''], ['第2章', '']]);
    assert.deepEqual(await page.$$eval('.novel-chapter-count', (els) => els.map((e) => e.textContent)), ['22', '9']);
    await page.screenshot({ path: path.join(shots, 'manuscript-editor.png') });
  });

  it('undoes and redoes typing with the keys and the toolbar', async () => {
    await typeInEditor('风起。');
    await page.waitForTimeout(600);
    await typeInEditor('雨落。');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '　　灯下有人读经。风起。');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '　　灯下有人读经。');
    await page.click('#novelRedoBtn');
    assert.equal(await editorText(), '　　灯下有人读经。风起。');
    await page.keyboard.press('Control+y');
    assert.equal(await editorText(), '　　灯下有人读经。风起。雨落。');
    await page.click('#novelUndoBtn');
    await page.click('#novelUndoBtn');
    assert.equal(await editorText(), '　　灯下有人读经。');
  });

  it('undoes a new chapter, reopening the one open before, and redoes it', async () => {
    await page.click('#novelNewChapterBtn');
    assert.equal((await rowLabels()).length, 3);
    await page.click('#novelUndoBtn');
    assert.equal((await rowLabels()).length, 2);
    assert.equal(await page.textContent('#chapterTitleDisplay'), '第2章');
    await page.click('#novelRedoBtn');
    assert.equal((await rowLabels()).length, 3);
    assert.equal(await page.textContent('#chapterTitleDisplay'), '第3章');
    await page.click('#novelUndoBtn');
  });

  it('searches the book and opens a hit with its text selected', async () => {
    await page.fill('#novelFullSearch', '推开');
    const cards = await page.$$eval('.novel-search-card', (els) => els.map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
    assert.equal(cards.length, 1);
    assert.equal(cards[0], '第1章 …外落了一夜的雪。 小沙弥推开门。');
    await page.press('#novelFullSearch', 'Enter');
    await page.waitForFunction(() => document.getElementById('chapterTitleDisplay')?.textContent === '第1章');
    await page.waitForFunction(() => {
      const ta = document.getElementById('novelBodyTextarea');
      return ta.value.slice(ta.selectionStart, ta.selectionEnd) === '推开';
    });
    assert.equal(await page.isVisible('.novel-search-card.is-active'), true);
    await page.screenshot({ path: path.join(shots, 'manuscript-search.png') });
    await page.click('.novel-search-clear');
    assert.equal((await rowLabels()).length, 2);
  });

  it('reorders by retitling in the list: 第2章 renamed 第1章 moves first, titles of others stay', async () => {
    const row = page.locator('.novel-chapter-row').nth(1);
    await row.dblclick();
    await page.fill('.novel-chapter-prefix-input', '第1章');
    await page.press('.novel-chapter-prefix-input', 'Enter');
    await page.fill('.novel-chapter-subtitle-input', '灯下');
    await page.press('.novel-chapter-subtitle-input', 'Enter');
    assert.deepEqual(await rowLabels(), [['第1章', '灯下'], ['第1章', '']]);
    await page.click('#novelUndoBtn');
    assert.deepEqual(await rowLabels(), [['第1章', ''], ['第2章', '']]);
    await page.click('#novelRedoBtn');
    assert.deepEqual(await rowLabels(), [['第1章', '灯下'], ['第1章', '']]);
  });

  it('keeps text typed just before switching chapter, switching module and reloading', async () => {
    await page.locator('.novel-chapter-row').nth(0).click();
    const first = await page.textContent('#chapterTitleDisplay');
    await typeInEditor('甲');
    await page.locator('.novel-chapter-row').nth(1).click(); // well inside the 500 ms autosave delay
    const second = await page.textContent('#chapterTitleDisplay');
    assert.notEqual(first, second);
    await typeInEditor('乙');
    await page.click('.sidebar-item[data-module="character"]');
    await page.click('.sidebar-item[data-module="novelBody"]');
    assert.match(await editorText(), /乙$/);
    await page.locator('.novel-chapter-row').nth(0).click();
    assert.match(await editorText(), /甲$/);
    assert.doesNotMatch(await editorText(), /乙/);

    await typeInEditor('丙');
    await boot();
    await openProjectCard('青灯夜话');
    await page.locator('.novel-chapter-row').nth(0).click();
    assert.match(await editorText(), /甲丙$/);
    assert.deepEqual(await rowLabels(), [['第1章', '灯下'], ['第1章', '']]);
    await page.locator('.novel-chapter-row').nth(1).click();
    assert.equal(await editorText(), '　　山门外落了一夜的雪。\n　　小沙弥推开门。乙');
  });

  it('keeps text typed just before returning to the project manager', async () => {
    await typeInEditor('丁');
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    await openProjectCard('青灯夜话');
    await page.locator('.novel-chapter-row').nth(1).click();
    assert.match(await editorText(), /乙丁$/);
  });

  it('volumes: a new volume, moving a chapter by the menu, deleting the fallback volume keeps chapters listed', async () => {
    await page.click('#novelNewVolumeBtn');
    await page.fill('#vellamAppDialog input', '第二卷');
    await page.press('#vellamAppDialog input', 'Enter');
    await page.locator('.novel-chapter-row').nth(0).click({ button: 'right' });
    await page.locator('.vellam-context-menu__item', { hasText: '第二卷' }).click();
    const groups = () => page.$$eval('.novel-volume-header', (els) => els.map((e) => [
      e.querySelector('.novel-volume-title')?.textContent,
      document.querySelectorAll(`.novel-chapter-row[data-volume="${e.dataset.volumeHeader}"]`).length,
    ]));
    assert.deepEqual(await groups(), [['正文部分', 1], ['正文衍生', 0], ['第二卷', 1]]);

    await page.locator('.novel-volume-header', { hasText: '正文部分' }).click({ button: 'right' });
    await page.locator('.vellam-context-menu__item', { hasText: '删除分卷' }).click();
    assert.match(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), /删除分卷「正文部分」？其下章节将移入「未分卷」。/);
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.deepEqual(await groups(), [['正文衍生', 0], ['第二卷', 1], ['未分卷', 1]]);
    await page.screenshot({ path: path.join(shots, 'manuscript-volumes.png') });
  });

  it('batch mode: a long press selects, a click adds, merging joins the texts', async () => {
    const rows = page.locator('.novel-chapter-row');
    const box = await rows.nth(0).boundingBox();
    await page.mouse.move(box.x + 40, box.y + 10);
    await page.mouse.down();
    await page.waitForTimeout(900);
    await page.mouse.up();
    await page.waitForSelector('.novel-batch-bar:not([hidden])');
    assert.equal(await page.textContent('.novel-batch-count'), '已选 1 章');
    await rows.nth(1).click();
    assert.equal(await page.textContent('.novel-batch-count'), '已选 2 章');
    await page.screenshot({ path: path.join(shots, 'manuscript-batch.png') });
    await page.click('.novel-batch-bar [data-batch="merge"]');
    assert.match(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), /将 2 章合并到/);
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.equal(await rows.count(), 1);
    assert.equal(await page.isHidden('.novel-batch-bar'), true);
    assert.match(await editorText(), /^　　灯下有人读经。甲丙\n　　山门外落了一夜的雪。/);
  });

  it('find and replace inserts "$&" literally and undoes in one step', async () => {
    await page.click('#novelFindBtn');
    await page.fill('#frFind', '雪');
    await page.fill('#frReplace', '$&');
    const before = await editorText();
    await page.click('#frReplaceAllBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.equal(await page.textContent('#frStatus'), '已替换 1 处');
    assert.equal(await editorText(), before.split('雪').join('$&'));
    await page.keyboard.press('Escape');
    await page.click('#novelUndoBtn');
    assert.equal(await editorText(), before);
  });

  it('exports the chapters as a merged text file', async () => {
    await page.click('#exportNovelBtn');
    await page.waitForSelector('#exportNovelBackdrop');
    assert.equal(await page.textContent('.export-novel-meta'), '项目：青灯夜话共 1 章');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportTxtBtn')]);
    assert.equal(download.suggestedFilename(), '青灯夜话_正文.txt');
    const file = await download.path();
    assert.equal(fs.readFileSync(file, 'utf8'), await editorText());
    await page.click('.export-novel-close');
    assert.equal(await page.$('#exportNovelBackdrop'), null);
    assert.deepEqual(errors, []);
  });
});
