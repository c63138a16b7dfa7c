// What a writer trips over, in Chromium: the find filter keeps the open chapter listed after
// 全部替换, undo keys never reach the text behind an open dialog, Escape closes the export
// dialog, the manuscript menu says where a new draft went, modules not open yet say so, and an
// imported project never makes the page fetch its cover or map from outside.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { browserSuite, toastIs as sharedToastIs } from './harness.mjs';

const suite = browserSuite({ name: 'dialogs-files', persistent: false });
let page;

// An outside host that counts every request the page makes to it.
let outside;
let outsideHits = 0;
before(async () => {
  await suite.ready;
  page = suite.page;
  outside = http.createServer((req, res) => {
    outsideHits += 1;
    res.writeHead(404).end();
  });
  await new Promise((r) => outside.listen(0, '127.0.0.1', r));
});
after(() => new Promise((r) => outside.close(r)));

const editorText = () => page.inputValue('#novelBodyTextarea');
const rowLabels = () => page.$$eval('.novel-chapter-row .novel-chapter-label', (els) => els.map((e) => e.textContent));
const toastIs = (text) => sharedToastIs(page, text);
async function newChapterWith(text) {
  await page.click('#novelNewChapterBtn');
  await page.click('#novelBodyTextarea');
  await page.keyboard.type(text);
  await page.waitForTimeout(650);
}

describe('dialogs, find list and imported files in a plain browser', () => {
  it('the find filter keeps the open chapter listed after 全部替换', async () => {
    await suite.boot();
    await suite.createProject('雪夜');
    await newChapterWith('窗外下雪了。');
    await newChapterWith('灯下读书。');
    await page.locator('.novel-chapter-row').first().click();

    await page.click('#novelFindBtn');
    await page.fill('#frFind', '雪');
    assert.deepEqual(await rowLabels(), ['第1章']);
    await page.fill('#frReplace', '雨');
    await page.click('#frReplaceAllBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    assert.equal(await page.textContent('#frStatus'), '已替换 1 处');
    assert.equal(await editorText(), '　　窗外下雨了。');
    assert.deepEqual(await rowLabels(), ['第1章']);
    assert.equal(await page.textContent('.novel-volume-header .novel-volume-count'), '2章');
    assert.equal(await page.locator('.novel-volume-empty[data-volume="vol_body"]').count(), 0);
    await page.keyboard.press('Escape');
    assert.deepEqual(await rowLabels(), ['第1章', '第2章']);
  });

  it('undo keys under an open confirmation leave the chapter alone', async () => {
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('风停。');
    await page.waitForTimeout(600);
    const written = await editorText();
    await page.locator('.novel-chapter-row').first().locator('.novel-chapter-delete').click();
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    for (const keys of ['Control+z', 'Control+y', 'Control+Shift+z']) await page.keyboard.press(keys);
    // focus left behind the dialog (a script or a click that slipped through) changes nothing either
    await page.focus('#novelBodyTextarea');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), written);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
    assert.deepEqual(await rowLabels(), ['第1章', '第2章']);
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+z');
    assert.notEqual(await editorText(), written);
  });

  it('Escape closes the export dialog', async () => {
    await page.click('#exportNovelBtn');
    await page.waitForSelector('#exportNovelBackdrop');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#exportNovelBackdrop', { state: 'detached' });
  });

  it('新建角色 from the manuscript menu says where the draft went; the module still to come stays hidden', async () => {
    await page.$eval('#novelBodyTextarea', (ta) => { ta.focus(); ta.setSelectionRange(2, 4); });
    // the menu of the selection (a real right-click would move the caret to the pointer)
    await page.locator('#novelBodyTextarea').dispatchEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 });
    await page.click('.vellam-context-menu__item:has-text("新建角色")');
    await toastIs('已将「窗外」存为角色草稿，可在「角色卡」中查看。');
    await page.waitForSelector('#characterModal', { state: 'visible' });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#characterModal', { state: 'hidden' });

    // the one module still to come (the sandbox) stays hidden while its switch is off; its notice
    // is checked where the module view is drawn
    assert.equal(await page.isHidden('.sidebar-item[data-module="sandbox"]'), true);
  });

  it('an imported project with an outside cover and map never fetches them', async () => {
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    const origin = `http://127.0.0.1:${outside.address().port}`;
    const project = {
      name: '外链书', outlines: [], columns: [{ id: 'col_outline', title: '大纲列表' }],
      coverImage: `${origin}/cover.jpg`, mapBaseUrl: `${origin}/map.png`,
    };
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-import-')), '外链书.json');
    fs.writeFileSync(file, JSON.stringify(project));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
    await chooser.setFiles(file);
    await toastIs('项目已导入，可打开继续创作');
    const card = page.locator('.project-card', { hasText: '外链书' });
    assert.equal(await card.locator('img').count(), 0);
    await card.click();
    await page.waitForSelector('#novelBodyModule');
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached' });
    await page.waitForTimeout(300);
    assert.equal(outsideHits, 0);
    assert.deepEqual(suite.errors, []);
  });
});
