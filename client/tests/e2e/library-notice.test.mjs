// A stored library that cannot be read is never replaced silently: the writer is told in Chinese
// at start, the original text stays as a backup, and the backup can be saved as a file.
import { before, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { browserSuite } from './harness.mjs';
import { replaceStoredValues, storedValues } from './stored-library.mjs';

const suite = browserSuite({ name: 'library-notice' });
const BROKEN = '[{"id":"p1","name":"断尾的书","outlines":[{"id":"c1","content":"第一章 开头';

before(async () => {
  await suite.ready;
  await suite.boot();
});

it('says the library could not be read, keeps it and exports it as a file', async () => {
  const { page } = suite;
  // Behind the page's back: only the old single record, cut off mid-way.
  await replaceStoredValues(page, [['vellam_projects_v2', BROKEN]]);
  await page.reload();
  const dialog = page.locator('#vellamAppDialog');
  await dialog.getByText('项目库读取异常').waitFor({ timeout: 10000 });
  assert.match(await dialog.textContent(), /无法读取.*备份/);

  const [download] = await Promise.all([
    page.waitForEvent('download'),
    dialog.getByRole('button', { name: '导出备份' }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^栖文项目库备份-\d{4}-\d{2}-\d{2}\.json$/);
  assert.equal(fs.readFileSync(await download.path(), 'utf8'), BROKEN);

  // The fresh library the app started with is saved beside the backup, which is still whole.
  await page.waitForTimeout(1200);
  const kept = (await storedValues(page)).some((v) => v === BROKEN);
  assert.equal(kept, true);
});
