// Book export in Chromium: the 整书导出 dialog lists the volumes with their chapter counts, a volume
// without text cannot be chosen, and an EPUB and a PDF of the chosen volume arrive as downloads;
// the project card's menu opens the same dialog. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'book-export' });
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

async function exportAs(format) {
  await page.check(`input[name="bookExportFormat"][value="${format}"]`);
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), page.click('#bookExportBtn')]);
  await page.waitForSelector('#bookExportBackdrop', { state: 'detached' });
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

describe('book export in Chromium', () => {
  it('exports the book from the manuscript toolbar as EPUB and PDF', async () => {
    await suite.boot();
    await suite.createProject('青山记');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('山门初开，少年拾级而上。');
    await page.waitForTimeout(900);

    await page.click('#bookExportOpenBtn');
    await page.waitForSelector('#bookExportBackdrop');
    const rows = await page.$$eval('#bookExportBackdrop .export-novel-row', (els) => els.map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(rows, ['正文部分 1 章', '正文衍生 （无正文）']);
    assert.equal(await page.isDisabled('input[data-volume-id="vol_derivative"]'), true);
    await suite.shot('book-export-dialog.png');

    const epub = await exportAs('epub');
    assert.equal(epub.name, '青山记.epub');
    assert.equal(epub.bytes.subarray(30, 58).toString('latin1'), 'mimetypeapplication/epub+zip');

    await page.click('#bookExportOpenBtn');
    const pdf = await exportAs('pdf');
    assert.equal(pdf.name, '青山记.pdf');
    assert.equal(pdf.bytes.subarray(0, 5).toString('latin1'), '%PDF-');
    assert.deepEqual(errors, []);
  });

  it('opens from the project card and says why nothing can be exported from an empty choice', async () => {
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    const card = page.locator('.project-card', { hasText: '青山记' });
    await card.click({ button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("导出整书")');
    await page.waitForSelector('#bookExportBackdrop');
    await page.uncheck('input[data-volume-id="vol_body"]');
    assert.equal(await page.isDisabled('#bookExportBtn'), true);
    assert.match(await page.textContent('#bookExportBackdrop .export-novel-meta'), /已选 0 章/);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#bookExportBackdrop', { state: 'detached' });
    assert.deepEqual(errors, []);
  });
});
