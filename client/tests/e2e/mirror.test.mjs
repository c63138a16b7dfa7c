// The chapter file mirror in Chromium with a real folder handle (the origin's private file
// system stands in for the folder a writer picks): choosing the folder writes the chapters,
// typing rewrites the open chapter's file, a file edited outside comes back when its chapter
// opens, and a changed format writes the new file beside the old one.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'mirror' });
let page;
let errors;
before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
  await page.addInitScript(() => {
    window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('书稿', { create: true });
  });
});

/** Every file under the picked folder: path → text (PDF files: their first bytes). */
const folderFiles = () => page.evaluate(async () => {
  const out = {};
  const walk = async (dir, prefix) => {
    for await (const [name, handle] of dir.entries()) {
      if (handle.kind === 'directory') await walk(handle, `${prefix}${name}/`);
      else {
        // a file being replaced may vanish between listing and reading
        const file = await handle.getFile().catch(() => null);
        if (file) out[`${prefix}${name}`] = name.endsWith('.pdf') ? (await file.text()).slice(0, 5) : await file.text();
      }
    }
  };
  await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('书稿'), '');
  return out;
});

/** Polls the folder until `ready` accepts its files. */
async function waitForFiles(ready, ms) {
  const end = Date.now() + ms;
  for (;;) {
    // a listing taken while the mirror replaces a file can fail; the next one sees the result
    const files = await folderFiles().catch(() => null);
    if (files && ready(files)) return files;
    if (Date.now() > end) throw new Error(`folder not ready: ${JSON.stringify(files)} ${await page.inputValue('#novelBodyTextarea')}`);
    await page.waitForTimeout(200);
  }
}

const writeFile = (path, text) => page.evaluate(async ([p, t]) => {
  let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('书稿');
  const parts = p.split('/');
  for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
  const w = await (await dir.getFileHandle(parts[parts.length - 1])).createWritable();
  await w.write(t);
  await w.close();
}, [path, text]);

async function typeInEditor(text) {
  await page.click('#novelBodyTextarea');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}
const openSettingsStorage = async () => {
  await page.click('#appContainer .sidebar-item[data-module="aiSettings"]');
  await page.click('.settings-nav__item[data-pane="storage"]');
};
const openBody = () => page.click('#appContainer .sidebar-item[data-module="novelBody"]');
const chapterRows = () => page.locator('.novel-chapter-row .novel-chapter-main');

describe('chapter file mirror in a plain browser', () => {
  it('writes every chapter once a folder is chosen, then follows typing', async () => {
    await suite.boot();
    await suite.createProject('镜像书');
    await page.click('#novelNewChapterBtn');
    await typeInEditor('第一段');
    await page.click('#novelNewChapterBtn');
    await typeInEditor('另一章');
    await page.waitForTimeout(700);

    await openSettingsStorage();
    assert.equal(await page.textContent('#mirrorPathLabel'), '未设置（请点击下方按钮选择文件夹）');
    await page.click('#mirrorChooseFolder');
    await page.waitForFunction(() => document.getElementById('mirrorPathLabel')?.textContent === '书稿');
    await suite.shot('mirror-settings.png');
    const files = await folderFiles();
    assert.deepEqual(Object.keys(files).sort(), ['镜像书/正文部分/第1章.txt', '镜像书/正文部分/第2章.txt']);
    // typing into the empty chapter indented its first paragraph
    assert.equal(files['镜像书/正文部分/第1章.txt'], '　　第一段');

    await openBody();
    await chapterRows().first().click();
    await typeInEditor('');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('第二段');
    await waitForFiles((f) => f['镜像书/正文部分/第1章.txt']?.endsWith('第二段'), 10_000);
    assert.equal((await folderFiles())['镜像书/正文部分/第1章.txt'], await page.inputValue('#novelBodyTextarea'));
  });

  it('shows a file edited outside when its chapter opens', async () => {
    await writeFile('镜像书/正文部分/第2章.txt', '在记事本里改过的第二章');
    await chapterRows().nth(1).click();
    await page.waitForFunction(() => document.getElementById('novelBodyTextarea')?.value === '在记事本里改过的第二章');
    await suite.shot('mirror-adopted.png');
  });

  it('writes a new format beside the old file and keeps the text', async () => {
    await openSettingsStorage();
    await page.selectOption('#mirrorFileFormat', 'pdf');
    await openBody();
    await chapterRows().first().click();
    const before = await page.inputValue('#novelBodyTextarea');
    await typeInEditor('。');
    const files = await waitForFiles((f) => f['镜像书/正文部分/第1章.pdf'], 60_000);
    assert.equal(files['镜像书/正文部分/第1章.pdf'], '%PDF-');
    assert.equal(files['镜像书/正文部分/第1章.txt'].startsWith('　　第一段'), true);
    // the PDF read back on opening the chapter again leaves the text as it was
    await chapterRows().nth(1).click();
    await chapterRows().first().click();
    await page.waitForTimeout(1500);
    assert.equal(await page.inputValue('#novelBodyTextarea'), `${before}。`);
    assert.deepEqual(errors, []);
  });
});
