// Chapter snapshots and project backups in Chromium: a snapshot taken from the toolbar, compared
// with the changed text (changes marked by character) and restored; the project card's 备份记录
// lists a backup written now, downloads it as a project file and restores it as a new project.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'snapshots-backups' });
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

async function answer() {
  await page.click('.vellam-app-dialog__ok');
}

describe('snapshots and backups in Chromium', () => {
  it('takes a snapshot, compares it with the text now and restores it', async () => {
    await suite.boot();
    await suite.createProject('雾隐记');
    await page.click('#novelNewChapterBtn');
    await page.fill('#novelBodyTextarea', '春风又绿江南岸。');
    await page.waitForTimeout(700);
    // the editor may indent the paragraph as it takes the text
    const first = await page.inputValue('#novelBodyTextarea');
    assert.match(first, /^\s*春风又绿江南岸。$/);

    await page.click('#novelSnapshotBtn');
    await page.click('#snapshotTakeBtn');
    await page.fill('#vellamAppDialogInput', '初稿');
    await answer();
    await page.waitForSelector('.snapshot-row');
    assert.match(await page.textContent('.snapshot-row'), new RegExp(`初稿[\\s\\S]*${first.length} 字`));
    await page.click('.export-novel-close');

    await page.fill('#novelBodyTextarea', first.replace('绿', '到').replace('。', '，明月何时照我还。'));
    await page.waitForTimeout(700);
    await page.click('#novelSnapshotBtn');
    await page.click('.snapshot-row [data-action="compare"]');
    await page.waitForSelector('#snapshotDiff');
    const marked = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent).join('|'));
    assert.equal(await marked('#snapshotDiff del'), '绿');
    assert.equal(await marked('#snapshotDiff ins'), '到|，明月何时照我还');
    await suite.shot('snapshot-compare.png');

    await page.click('#snapshotRestoreBtn');
    await answer();
    await page.waitForSelector('#chapterSnapshotBackdrop', { state: 'detached' });
    assert.equal(await page.inputValue('#novelBodyTextarea'), first);
    await page.click('#novelSnapshotBtn');
    await page.waitForSelector('.snapshot-row >> nth=1');
    assert.deepEqual(await page.$$eval('.snapshot-row__name', (els) => els.map((e) => e.textContent)), ['恢复快照前', '初稿']);
    await suite.shot('snapshot-list.png');
    await page.click('.export-novel-close');
    assert.deepEqual(errors, []);
  });

  it('lists a backup in the browser, downloads it and restores it as a copy', async () => {
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    await page.locator('.project-card', { hasText: '雾隐记' }).click({ button: 'right' });
    await page.click('.vellam-context-menu__item:has-text("备份记录")');
    await page.waitForSelector('#projectBackupBackdrop');
    // leaving the project after writing in it wrote a backup already
    await page.waitForSelector('.backup-row');
    await page.click('#backupNowBtn');
    await page.waitForSelector('.backup-row >> nth=1');
    await suite.shot('backup-list.png');

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('.backup-row [data-action="download"] >> nth=0')]);
    assert.match(download.suggestedFilename(), /^雾隐记-备份-\d{8}-\d{4}\.vellam$/);
    const envelope = JSON.parse(fs.readFileSync(await download.path(), 'utf8'));
    assert.equal(envelope.format, 'vellam-project-file');

    await page.click('.backup-row [data-action="restore"] >> nth=0');
    await answer();
    await page.waitForSelector('#projectBackupBackdrop', { state: 'detached' });
    await page.waitForSelector('.project-card:has-text("雾隐记（副本）")');
    assert.deepEqual(errors, []);
  });
});
