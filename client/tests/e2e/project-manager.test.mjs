// The project manager in Chromium: new project through the cover editor, cover crop and bake,
// rename and delete, project files exported as a download (or into a remembered folder) and
// imported back as new projects with copy names; broken files are refused and change nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';

const shots = SHOTS;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-pm-'));

let server;
before(async () => { server = await serve(); });
after(async () => { await server?.close(); });

async function boot(page) {
  await bootPage(page, server.url);
  await page.waitForSelector('#projectManager:not([hidden])');
}

const names = (page) => page.$$eval('#projectGrid .project-card__name', (els) => els.map((e) => e.textContent));
const card = (page, name) => page.locator('.project-card', { has: page.locator('.project-card__name', { hasText: new RegExp(`^${name}$`) }) });
const waitCards = (page, n) => page.waitForFunction((k) => document.querySelectorAll('#projectGrid .project-card').length === k, n);
/** The editor image's placement in frame units (its style is in percent of the 220×260 frame). */
const editorPlacement = (page) => page.$eval('.cover-editor__img', (img) => [
  (parseFloat(img.style.left) / 100) * 220, (parseFloat(img.style.top) / 100) * 260, (parseFloat(img.style.width) / 100) * 220,
]);
function assertPlacement(actual, expected) {
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) < 0.05), `placement ${actual} ≉ ${expected}`);
}

async function toastText(page, expected) {
  await page.waitForFunction((t) => document.getElementById('vellamAppToast')?.textContent === t, expected, { timeout: 5000 });
}

async function alertText(page) {
  await page.waitForSelector('#vellamAppDialog:not([hidden])');
  const text = await page.textContent('#vellamAppDialog .vellam-app-dialog__message');
  await page.click('#vellamAppDialog .vellam-app-dialog__ok');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
  return text;
}

/** A 400×200 PNG with four coloured quadrants: red, blue / green, yellow. */
async function quadrantPng(page) {
  const b64 = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 400;
    c.height = 200;
    const g = c.getContext('2d');
    [['#ff0000', 0, 0], ['#0000ff', 200, 0], ['#00ff00', 0, 100], ['#ffff00', 200, 100]].forEach(([color, x, y]) => {
      g.fillStyle = color;
      g.fillRect(x, y, 200, 100);
    });
    return c.toDataURL('image/png').split(',')[1];
  });
  return { name: 'quadrants.png', mimeType: 'image/png', buffer: Buffer.from(b64, 'base64') };
}

async function chooseFile(page, open, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), open()]);
  await chooser.setFiles(file);
}

/** Size and a few pixels of an image shown on the page. */
function samplePixels(page, selector, points) {
  return page.$eval(selector, async (img, pts) => {
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return {
      w: img.naturalWidth, h: img.naturalHeight, src: img.src.slice(0, 22),
      px: pts.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3))),
    };
  }, points);
}

function near(actual, expected, label) {
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= 40), `${label}: ${actual} ≉ ${expected}`);
}

describe('project manager in a plain browser (no folder picker)', () => {
  let browser;
  let page;
  let errors;
  let exported;
  before(async () => {
    browser = await launch();
    await browser.context.addInitScript(() => { delete window.showDirectoryPicker; });
    page = await browser.context.newPage();
    errors = watchErrors(page);
    await boot(page);
  });
  after(async () => { await browser?.close(); });

  it('new project: cancelling the cover editor leaves nothing behind', async () => {
    assert.deepEqual(await names(page), ['我的小说']);
    await page.click('#pmNewProjectBtn');
    await page.waitForSelector('#coverEditorBackdrop .cover-editor');
    assert.equal(await page.textContent('#coverEditorTitle'), '新建项目');
    assert.equal(await page.inputValue('#coverEditorName'), '我的小说');
    await page.click('.cover-editor__cancel');
    await page.waitForSelector('#coverEditorBackdrop', { state: 'detached' });
    await waitCards(page, 1);
    assert.deepEqual(await names(page), ['我的小说']);
  });

  it('new project with a cover: drag, wheel zoom at a corner, reset, bake, open', async () => {
    await page.click('#pmNewProjectBtn');
    await page.fill('#coverEditorName', '  山海札记  ');
    await chooseFile(page, () => page.click('#coverEditorFrame .cover-editor__empty'), await quadrantPng(page));
    await page.waitForSelector('.cover-editor__img');
    // cover fit of 400×200 in 220×260: scale 1.3, dx −150, dy 0; slider 0.65 … 2.6
    assertPlacement(await editorPlacement(page), [-150, 0, 520]);
    assert.equal(await page.textContent('#coverEditorZoomLabel'), '130%');
    assert.deepEqual(await page.$eval('#coverEditorZoom', (r) => [r.min, r.max, r.step, r.value].map(Number)), [0.65, 2.6, 0.01, 1.3]);

    const frame = await page.$eval('#coverEditorFrame', (f) => { const r = f.getBoundingClientRect(); return { x: r.left, y: r.top }; });
    // the wheel near the frame's top-left corner (inside its rounded edge) keeps the image point under it
    const [px, py] = [4, 12];
    await page.mouse.move(frame.x + px, frame.y + py);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => document.getElementById('coverEditorZoomLabel').textContent === '134%');
    const k = 1.34 / 1.3;
    assertPlacement(await editorPlacement(page), [px - (px + 150) * k, py - py * k, 400 * 1.34]);

    await page.click('.cover-editor__tools button:has-text("重置")');
    assertPlacement(await editorPlacement(page), [-150, 0, 520]);

    // a 2-pixel wiggle is no drag; then 40 px to the right moves dx from −150 to −110
    await page.mouse.move(frame.x + 100, frame.y + 100);
    await page.mouse.down();
    await page.mouse.move(frame.x + 102, frame.y + 101);
    assertPlacement(await editorPlacement(page), [-150, 0, 520]);
    await page.mouse.move(frame.x + 140, frame.y + 100, { steps: 4 });
    await page.mouse.up();
    assertPlacement(await editorPlacement(page), [-110, 0, 520]);
    await page.screenshot({ path: path.join(shots, 'pm-cover-editor.png') });

    await page.click('.cover-editor__ok');
    await page.waitForSelector('#appContainer:not([hidden])');
    assert.equal(await page.textContent('#sidebarProjectName'), '山海札记');
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    assert.deepEqual(await names(page), ['山海札记', '我的小说']);

    // baked 880×1040 JPEG: the image's x = 200 boundary lands at frame x = 150 (baked 600), y = 100 at 130 (baked 520)
    const baked = await samplePixels(page, '.project-card:first-child .project-card__cover-img', [[300, 260], [800, 260], [300, 780], [800, 780]]);
    assert.equal(baked.src, 'data:image/jpeg;base64');
    assert.deepEqual([baked.w, baked.h], [880, 1040]);
    near(baked.px[0], [255, 0, 0], 'top left');
    near(baked.px[1], [0, 0, 255], 'top right');
    near(baked.px[2], [0, 255, 0], 'bottom left');
    near(baked.px[3], [255, 255, 0], 'bottom right');
    assert.equal(await card(page, '山海札记').locator('.project-card__cover-btn').textContent().then((t) => t.trim()), '编辑书封');
    assert.equal(await card(page, '我的小说').locator('.project-card__cover-btn').textContent().then((t) => t.trim()), '添加书封');
    await page.mouse.move(10, 10);
    await page.screenshot({ path: path.join(shots, 'pm-grid.png') });
  });

  it('renames through the cover editor; an empty name becomes 未命名项目', async () => {
    const rename = async (from, to, confirmWith) => {
      await card(page, from).locator('.project-card__cover-btn').click();
      await page.waitForSelector('.cover-editor__img, .cover-editor__empty');
      assert.equal(await page.textContent('#coverEditorTitle'), '编辑书封');
      await page.fill('#coverEditorName', to);
      if (confirmWith === 'enter') await page.press('#coverEditorName', 'Enter');
      else await page.click('.cover-editor__ok');
      await page.waitForSelector('#coverEditorBackdrop', { state: 'detached' });
    };
    await rename('我的小说', '   ', 'button');
    await page.waitForFunction(() => [...document.querySelectorAll('.project-card__name')].some((e) => e.textContent === '未命名项目'));
    await rename('未命名项目', '旧稿', 'enter');
    await page.waitForFunction(() => [...document.querySelectorAll('.project-card__name')].some((e) => e.textContent === '旧稿'));
    assert.deepEqual((await names(page)).sort(), ['山海札记', '旧稿'].sort());
  });

  it('exports a project file as a download', async () => {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      card(page, '山海札记').locator('.project-card__action--export').click(),
    ]);
    assert.equal(download.suggestedFilename(), '山海札记.vellam');
    exported = path.join(work, '山海札记.vellam');
    await download.saveAs(exported);
    await toastText(page, '当前环境无法选择文件夹，已保存到默认下载位置');
    const envelope = JSON.parse(fs.readFileSync(exported, 'utf8'));
    assert.equal(envelope.format, 'vellam-project-file');
    assert.equal(envelope.cipher, 'AES-256-GCM');
    assert.equal(Buffer.from(envelope.iv, 'base64').length, 12);
  });

  it('deletes a project after confirmation', async () => {
    await card(page, '山海札记').locator('.project-card__action--danger').click();
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__message'), '确定删除该项目？不可恢复。');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await waitCards(page, 1);
    assert.deepEqual(await names(page), ['旧稿']);
  });

  it('imports the same file three times: original name, then copy names', async () => {
    const expected = [
      ['项目已导入，可打开继续创作', '山海札记'],
      ['已导入为「山海札记（副本）」（与本机已有作品识别码相同，已作副本处理）', '山海札记（副本）'],
      ['已导入为「山海札记（副本2）」（与本机已有作品识别码相同，已作副本处理）', '山海札记（副本2）'],
    ];
    for (const [i, [toast, name]] of expected.entries()) {
      await chooseFile(page, () => page.click('#pmImportProjectBtn'), exported);
      await toastText(page, toast);
      await waitCards(page, i + 2);
      assert.ok((await names(page)).includes(name));
    }
    // the cover travelled with the file
    assert.equal(await card(page, '山海札记（副本2）').locator('img.project-card__cover-img').count(), 1);
  });

  it('refuses broken files with a Chinese message and changes nothing', async () => {
    const envelope = JSON.parse(fs.readFileSync(exported, 'utf8'));
    const sealed = Buffer.from(envelope.ciphertext, 'base64');
    sealed[Math.floor(sealed.length / 2)] ^= 0x01;
    const cases = [
      ['tampered.vellam', JSON.stringify({ ...envelope, ciphertext: sealed.toString('base64') }), '导入失败：项目文件已损坏或不是栖文导出的文件'],
      ['garbage.vellam', 'PK\u0003\u0004 not a project', '导入失败：无法读取项目文件，文件可能已损坏'],
      ['no-columns.json', JSON.stringify({ name: '残稿', outlines: [] }), '导入失败：项目文件缺少大纲或栏目数据'],
    ];
    const before = (await names(page)).sort();
    for (const [name, text, message] of cases) {
      const file = path.join(work, name);
      fs.writeFileSync(file, text);
      await chooseFile(page, () => page.click('#pmImportProjectBtn'), file);
      assert.equal(await alertText(page), message);
    }
    await page.screenshot({ path: path.join(shots, 'pm-after-import.png') });
    await boot(page);
    assert.deepEqual((await names(page)).sort(), before);
  });

  it('raised no page errors', () => {
    assert.deepEqual(errors, []);
  });
});

describe('project manager with persistent folder handles', () => {
  let browser;
  let page;
  before(async () => {
    browser = await launch();
    // The browser's folder picker cannot be driven headless: it hands out a real folder of the
    // origin-private file system instead, which has the same handle interface.
    await browser.context.addInitScript(() => {
      window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('导出', { create: true });
    });
    page = await browser.context.newPage();
    await boot(page);
  });
  after(async () => { await browser?.close(); });

  it('asks for a folder once, remembers it, and overwrites the file there', async () => {
    await page.locator('.project-card__action--export').first().click();
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.equal(await page.textContent('#vellamAppDialog .vellam-app-dialog__title'), '导出位置');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await toastText(page, '项目文件已导出：导出/我的小说.vellam');

    await page.evaluate(() => document.getElementById('vellamAppToast').textContent = '');
    await page.locator('.project-card__action--export').first().click();
    await toastText(page, '项目文件已导出：导出/我的小说.vellam');
    assert.equal(await page.isHidden('#vellamAppDialog'), true);
    const files = await page.evaluate(async () => {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('导出');
      const out = [];
      for await (const [name, handle] of dir.entries()) out.push([name, JSON.parse(await (await handle.getFile()).text()).format]);
      return out;
    });
    assert.deepEqual(files, [['我的小说.vellam', 'vellam-project-file']]);
  });
});
