// The world-setting tree in Chromium: a draft made from the manuscript's context menu, entries
// from the dialog with a parent, a child draft promoted with its parent, a row dragged before
// another and one dropped on the top-level zone, an emoji from the picker, then a reload with
// all of it kept. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite, waitForRead } from './harness.mjs';

const suite = browserSuite({ name: 'settings' });
const { boot, createProject } = suite;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '山海志';
const row = (title) => page.locator('.setting-row', { has: page.locator('.setting-row__title', { hasText: new RegExp(`^${title}$`) }) });
const treeTitles = () => page.$$eval('#settingTree .setting-row', (els) =>
  els.map((e) => `${'.'.repeat((parseInt(e.style.paddingLeft, 10) - 8) / 24)}${e.querySelector('.setting-row__title').textContent}`));
const draftTitles = () => page.$$eval('#settingDraftList .setting-row', (els) => els.map((e) => e.querySelector('.setting-row__title').textContent));

async function storedSettings() {
  const project = (await readStoredProjects(page)).find((p) => p.name === BOOK);
  return project?.settings ?? [];
}

/** Polls storage until `check` holds for the stored settings. */
const waitForStored = (check, what) => waitForRead(page, storedSettings, check, {
  what: `stored settings never ${what}`, show: (settings) => JSON.stringify(settings).slice(0, 400), allowMissing: true,
});

/** Drags a row by its handle onto the upper or lower half of another row, or onto the drop zone. */
async function dragRow(from, to, half) {
  const handle = await row(from).locator('.setting-row__handle').boundingBox();
  const box = to === 'zone' ? await page.locator('#settingDropZone').boundingBox() : await row(to).boundingBox();
  const y = to === 'zone' ? box.y + box.height / 2 : half === 'upper' ? box.y + box.height * 0.25 : box.y + box.height * 0.75;
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 60, y, { steps: 6 });
  await page.mouse.up();
}

describe('world-setting tree in Chromium', () => {
  it('shows a draft made from the manuscript with its selected text as title', async () => {
    await boot();
    await createProject(BOOK);
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('昆仑墟中有青冥剑。');
    await page.evaluate(() => {
      const ta = document.getElementById('novelBodyTextarea');
      const at = ta.value.indexOf('青冥剑');
      ta.setSelectionRange(at, at + 3);
    });
    await page.locator('#novelBodyTextarea').click({ button: 'right', position: { x: 30, y: 10 } });
    // The draft takes its name from the selection when the item is chosen.
    await page.evaluate(() => {
      const ta = document.getElementById('novelBodyTextarea');
      const at = ta.value.indexOf('青冥剑');
      ta.setSelectionRange(at, at + 3);
    });
    await page.click('.vellam-context-menu__item:has-text("新建设定")');
    // The new draft opens in the entry dialog; Escape leaves it as it is.
    await page.waitForSelector('#settingModal[style*="flex"]');
    assert.equal(await page.inputValue('#settingModalTitle'), '青冥剑');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#settingModal', { state: 'hidden' });
    await page.click('.sidebar-item[data-module="setting"]');
    await page.waitForSelector('#settingModule');
    assert.deepEqual(await draftTitles(), ['青冥剑']);
    assert.deepEqual(await treeTitles(), ['物品', '组织', '地理', '力量体系', '战力体系', '装备体系']);
    assert.equal((await page.textContent('#settingEditor')).trim(), '⚙️ 点击右侧树内卡片或上方待编辑卡片');
  });

  it('adds entries through the dialog under a chosen parent', async () => {
    await page.click('#settingAddBtn');
    await page.waitForSelector('#settingModal[style*="flex"]');
    assert.equal(await page.textContent('#settingModalHead'), '设定条目');
    await page.fill('#settingModalTitle', '昆仑墟');
    await page.fill('#settingModalContent', '万山之祖，终年积雪。');
    await page.selectOption('#settingModalParent', { label: '└ 🌍 地理' });
    await page.click('#settingModalSave');
    await page.waitForSelector('#settingModal', { state: 'hidden' });
    assert.equal(await page.inputValue('#settingEditorTitle'), '昆仑墟');

    await row('地理').locator('[data-act="add-child"]').click();
    await page.fill('#settingModalTitle', '东海');
    await page.click('#settingModalEmoji');
    await page.screenshot({ path: path.join(suite.shots, 'setting-tree-dialog.png') });
    await page.click('#globalEmojiPopup .setting-emoji-popup__item:has-text("🐉")');
    assert.equal(await page.textContent('#settingModalEmoji'), '🐉');
    await page.click('#settingModalSave');
    assert.deepEqual((await treeTitles()).slice(2, 5), ['地理', '.昆仑墟', '.东海']);
    await waitForStored((s) => s.some((e) => e.title === '东海' && e.emoji === '🐉' && e.parentId === 'set_top_geo' && e.order === 2), 'got 东海');
  });

  it('promotes a draft with its child draft under the tree parent chosen in the dialog', async () => {
    await row('青冥剑').dblclick();
    await page.selectOption('#settingModalParent', { label: '└ 📦 物品' });
    await page.click('#settingModalSave');
    assert.deepEqual(await draftTitles(), ['青冥剑'], 'a draft given a tree parent stays a draft');
    await row('青冥剑').locator('[data-act="child-draft"]').click();
    assert.deepEqual(await draftTitles(), ['青冥剑', '新子项']);
    await page.screenshot({ path: path.join(suite.shots, 'setting-tree-drafts.png') });
    await row('青冥剑').locator('[data-act="promote"]').click();
    assert.equal(await page.textContent('#settingDraftsEmpty'), '暂无待编辑卡片');
    assert.deepEqual((await treeTitles()).slice(0, 3), ['物品', '.青冥剑', '..新子项']);
  });

  it('reorders and re-parents by dragging, then keeps everything through a reload', async () => {
    await dragRow('东海', '昆仑墟', 'upper');
    assert.deepEqual((await treeTitles()).slice(4, 7), ['地理', '.东海', '.昆仑墟']);
    await dragRow('组织', '力量体系', 'lower');
    assert.deepEqual(await treeTitles(), ['物品', '.青冥剑', '..新子项', '地理', '.东海', '.昆仑墟', '力量体系', '.组织', '战力体系', '装备体系']);
    await dragRow('新子项', 'zone');
    assert.equal((await treeTitles()).at(-1), '新子项');
    await dragRow('地理', '东海', 'lower');
    assert.equal((await treeTitles()).length, 10, 'a drop onto its own child changes nothing');

    await row('昆仑墟').click();
    await page.click('#settingEditorEmoji');
    await page.click('#globalEmojiPopup .setting-emoji-popup__item:has-text("🏹")');
    await page.fill('#settingEditorContent', '万山之祖。\n'.repeat(30));
    const tall = await page.$eval('#settingEditorContent', (el) => el.getBoundingClientRect().height);
    assert.ok(tall > 140 && tall <= 448, `the description area grew to ${tall}`);
    await page.click('#settingEditorSave');
    await page.screenshot({ path: path.join(suite.shots, 'setting-tree-editor.png') });

    const want = await waitForStored((s) => s.find((e) => e.title === '昆仑墟')?.emoji === '🏹' && s.find((e) => e.title === '新子项')?.parentId === null, 'got the drags');
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: BOOK }).first().isVisible()) await suite.openProject(BOOK);
    await page.click('.sidebar-item[data-module="setting"]');
    await page.waitForSelector('#settingModule');
    assert.deepEqual(await treeTitles(), ['物品', '.青冥剑', '地理', '.东海', '.昆仑墟', '力量体系', '.组织', '战力体系', '装备体系', '新子项']);
    assert.equal(await row('昆仑墟').locator('.setting-row__emoji').textContent(), '🏹');
    const after = await storedSettings();
    const pick = (list) => list.map(({ id, parentId, order, emoji, status }) => ({ id, parentId, order, emoji, status })).sort((a, b) => a.id.localeCompare(b.id));
    assert.deepEqual(pick(after), pick(want));
    await page.screenshot({ path: path.join(suite.shots, 'setting-tree-after-reload.png') });
    assert.deepEqual(errors, []);
  });
});
