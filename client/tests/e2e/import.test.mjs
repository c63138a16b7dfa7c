// Smart import in Chromium: a whole corpus novel into a new project through the 智能导入 dialog
// (with its progress panel), a GB18030 file into an existing project from the card's 导入正文
// (placed after the chapter of its number), and a Word file written by pandoc through the New
// Project form's 导入正文 panel. Skipped files are listed; a broken file changes nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const corpusDir = [path.resolve(repo, '../shared/corpus'), '/work/shared/corpus'].find((d) => fs.existsSync(path.join(d, '水浒传.txt')));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-import-'));
const suite = browserSuite({ name: 'import', persistent: false });

const volumeCounts = (page) => page.$$eval('.novel-volume-count', (els) => els.map((e) => e.textContent));
const cardNames = (page) => page.$$eval('#projectGrid .project-card__name', (els) => els.map((e) => e.textContent));

async function alertText(page) {
  await page.waitForSelector('#vellamAppDialog:not([hidden])');
  const text = await page.textContent('#vellamAppDialog .vellam-app-dialog__message');
  await page.click('#vellamAppDialog .vellam-app-dialog__ok');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
  return text;
}

async function choose(page, selector, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(selector)]);
  await chooser.setFiles(files);
}

async function backToProjects(page) {
  if (await page.isVisible('#projectManager')) return;
  await page.click('[data-module="backToProjects"]');
  await page.waitForSelector('#projectManager:not([hidden])');
}

after(() => fs.rmSync(work, { recursive: true, force: true }));

describe('smart import', () => {
  before(async () => {
    await suite.ready;
    await suite.boot();
    await suite.page.waitForSelector('#projectManager:not([hidden])');
  });

  it('imports a whole novel into a new project, showing progress, and lists skipped files', { skip: corpusDir ? false : '语料目录不存在，跳过整本小说导入' }, async () => {
    const { page } = suite;
    const old = path.join(work, '旧稿.doc');
    fs.writeFileSync(old, 'x');
    await page.click('#pmSmartImportBtn');
    await page.waitForSelector('#smartImportOverlay .smart-import-panel');
    await suite.shot('import-dialog.png');
    await page.fill('#smartImportName', '水浒');
    await choose(page, '#smartImportPickFiles', [path.join(corpusDir, '水浒传.txt'), old]);
    assert.equal(await alertText(page), '已跳过 1 个旧版 .doc 文件（请另存为 .docx 后再导入）');
    await page.waitForSelector('#smartImportProgressBar');
    await page.waitForFunction(() => /分章导入完成|正在/.test(document.getElementById('smartImportStatus')?.textContent ?? ''));
    await suite.shot('import-progress.png');
    await page.waitForSelector('#novelBodyModule', { timeout: 20000 });
    assert.equal((await volumeCounts(page))[0], '122章');
    const first = await page.evaluate(() => document.querySelector('.novel-chapter-row .novel-chapter-subtitle, .novel-chapter-row .novel-chapter-label')?.textContent);
    assert.ok(first, 'first chapter row shown');
    await suite.shot('import-novel-opened.png');
  });

  it('imports a pandoc Word file through the New Project form\'s 导入正文 panel', async () => {
    const { page } = suite;
    await backToProjects(page);
    fs.writeFileSync(path.join(work, 'in.md'), '# 第一章 雨夜\n\n他推开门，看见满屋的书。\n\n窗外下着雨。\n\n# 第二章 晨光\n\n第二天清晨，他独自离开了小镇。\n');
    execFileSync('pandoc', ['in.md', '-o', '雨夜.docx'], { cwd: work });
    await page.click('#pmNewProjectBtn');
    await page.waitForSelector('#coverImportToggle');
    await page.fill('#coverEditorName', '雨夜集');
    await page.check('#coverImportToggle');
    await page.click('.cover-editor__ok');
    assert.equal(await alertText(page), '已开启「导入正文」，请先选择文件夹或文件');
    await choose(page, '#coverImportPickFiles', path.join(work, '雨夜.docx'));
    assert.equal(await page.textContent('#coverImportSummary'), '已选 1 个文件');
    await suite.shot('import-new-project-panel.png');
    await page.click('.cover-editor__ok');
    await page.waitForSelector('#novelBodyModule', { timeout: 20000 });
    assert.deepEqual(await volumeCounts(page), ['2章', '0章']);
    await page.locator('.novel-chapter-row', { hasText: '雨夜' }).click();
    assert.equal(await page.inputValue('#novelBodyTextarea'), '　　他推开门，看见满屋的书。\n　　窗外下着雨。');
  });

  it('imports a GB18030 file from a card\'s 导入正文 next to the chapter of its number', async () => {
    const { page } = suite;
    await backToProjects(page);
    const text = '第1章 补遗\n　　这一段补写的文字用 GB18030 保存，导入后应当原样出现。\n第9章 新篇\n　　新的一章接在作品末尾。\n';
    const gbFile = path.join(work, '补遗.txt');
    fs.writeFileSync(gbFile, execFileSync('iconv', ['-f', 'UTF-8', '-t', 'GB18030'], { input: text }));
    // the target holds 第一章 雨夜 and 第二章 晨光 from the Word import above
    await page.locator('.project-card', { hasText: '雨夜集' }).click({ button: 'right' });
    await page.locator('.vellam-context-menu >> text=导入正文').click();
    await page.waitForSelector('#smartImportTarget');
    await choose(page, '#smartImportPickFiles', gbFile);
    await page.waitForSelector('#novelBodyModule', { timeout: 20000 });
    const rows = await page.$$eval('.novel-chapter-row', (els) => els.map((e) => [e.querySelector('.novel-chapter-label')?.textContent, e.querySelector('.novel-chapter-subtitle')?.textContent ?? '', e.querySelector('.novel-chapter-badge')?.textContent]));
    assert.deepEqual(rows, [
      ['第1章', '雨夜', '已有正文'], ['第1章', '补遗', '新导入'], ['第2章', '晨光', '已有正文'], ['第9章', '新篇', '已有正文'],
    ]);
    await page.locator('.novel-chapter-row', { hasText: '补遗' }).click();
    const body = await page.inputValue('#novelBodyTextarea');
    assert.equal(body, '　　这一段补写的文字用 GB18030 保存，导入后应当原样出现。');
    await suite.shot('import-gb18030-existing.png');
  });

  it('imports a whole folder (sub-folders included) with chapters by file name', async () => {
    const { page } = suite;
    await backToProjects(page);
    const folder = path.join(work, '章节');
    fs.mkdirSync(path.join(folder, '下卷'), { recursive: true });
    fs.writeFileSync(path.join(folder, '第1章 出发.TXT'), '天刚亮，他就出发了。\n\n路上没有一个人。');
    fs.writeFileSync(path.join(folder, '下卷', '第2章 归来.md'), '\ufeff# 归来\n\n三年后，他回到了镇上。');
    fs.writeFileSync(path.join(folder, '旧稿.doc'), 'x');
    fs.writeFileSync(path.join(folder, '封面.png'), 'x');
    await page.click('#pmSmartImportBtn');
    await page.fill('#smartImportName', '归途');
    await choose(page, '#smartImportPickFolder', folder);
    assert.equal(await alertText(page), '已跳过 1 个旧版 .doc 文件（请另存为 .docx 后再导入）');
    await page.waitForSelector('#novelBodyModule', { timeout: 20000 });
    const rows = await page.$$eval('.novel-chapter-row', (els) => els.map((e) => e.querySelector('.novel-chapter-subtitle')?.textContent));
    assert.deepEqual(rows, ['出发', '归来']);
    await page.locator('.novel-chapter-row', { hasText: '归来' }).click();
    assert.equal(await page.inputValue('#novelBodyTextarea'), '　　# 归来\n　　三年后，他回到了镇上。');
  });

  it('reports a broken Word file and changes nothing', async () => {
    const { page } = suite;
    await backToProjects(page);
    const before = await cardNames(page);
    const broken = path.join(work, '坏.docx');
    fs.writeFileSync(broken, 'PK 不是压缩包');
    await page.click('#pmSmartImportBtn');
    await choose(page, '#smartImportPickFiles', broken);
    assert.equal(await alertText(page), '智能导入失败：「坏.docx」：不是有效的 .docx 文件');
    await page.waitForSelector('#smartImportOverlay', { state: 'detached' });
    assert.deepEqual(await cardNames(page), before);
    assert.deepEqual(suite.errors, []);
  });
});
