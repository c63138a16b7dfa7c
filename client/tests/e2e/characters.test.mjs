// Characters and relations in Chromium: a draft made from the manuscript, two cards and a
// relation, linking a related pair again, binding from a profile, then a reload with nothing
// lost. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readStoredProjects } from './stored-library.mjs';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'characters' });
const { boot, createProject } = suite;
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '人物志';

async function storedBook() {
  return (await readStoredProjects(page)).find((p) => p.name === BOOK);
}

/** Polls the stored project until `check` holds; returns it. */
async function waitForStored(check, what) {
  const end = Date.now() + 5000;
  let project;
  while (Date.now() < end) {
    project = await storedBook();
    if (project && check(project)) return project;
    await page.waitForTimeout(100);
  }
  assert.fail(`stored project never ${what}: ${JSON.stringify(project?.characters)?.slice(0, 400)}`);
}

async function toastIs(text) {
  await page.waitForFunction((t) => document.getElementById('vellamAppToast')?.textContent === t, text, { timeout: 5000 })
    .catch(async (e) => assert.fail(`toast: ${await page.textContent('#vellamAppToast').catch(() => null)} (${e.message})`));
}

const card = (name) => page.locator('.char-card', { has: page.locator('.char-card__name', { hasText: new RegExp(`^${name}$`) }) });

async function openModule() {
  await page.click('.sidebar-item[data-module="character"]');
  await page.waitForSelector('#characterModule');
}

async function editDetail(name, fields) {
  await card(name).dblclick();
  await page.waitForSelector('#characterModal', { state: 'visible' });
  for (const [sel, value] of Object.entries(fields)) await page.fill(sel, value);
}

describe('characters and relations in Chromium', () => {
  it('a character drafted from the manuscript waits in the draft list and joins the graph', async () => {
    await boot();
    await createProject(BOOK);
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('主角推门而入。');
    await page.$eval('#novelBodyTextarea', (ta) => { ta.focus(); ta.setSelectionRange(2, 4); });
    await page.locator('#novelBodyTextarea').dispatchEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 });
    await page.click('.vellam-context-menu__item:has-text("新建角色")');
    await toastIs('已将「主角」存为角色草稿，可在「角色卡」中查看。');
    // The draft's detail page opens over the manuscript.
    await page.waitForSelector('#characterModal', { state: 'visible' });
    assert.equal(await page.inputValue('#characterNameInput'), '主角');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#characterModal', { state: 'hidden' });

    await openModule();
    assert.match(await page.textContent('.char-drafts__list'), /主角/);
    assert.equal(await page.locator('.char-card').count(), 0);
    await page.click('.char-draft:has-text("主角") [data-action="place"]');
    await toastIs('「主角」已加入关系网');
    await card('主角').waitFor();
    assert.match(await page.textContent('.char-drafts__empty'), /暂无待编辑角色/);
  });

  it('makes a second card and a relation, and offers to edit it when the pair is linked again', async () => {
    await page.click('#characterAddBtn');
    await editDetail('新角色', { '#characterNameInput': '林青', '#characterDescriptionInput': '外门弟子，主角的师兄。' });
    await page.click('#characterSaveBtn');
    await card('林青').waitFor();

    await card('主角').locator('[data-action="link"]').click();
    await page.waitForSelector('.char-link-banner');
    await card('林青').click();
    await page.waitForSelector('#relationModal', { state: 'visible' });
    assert.equal(await page.textContent('#relationModal h2'), '关系命名');
    assert.match(await page.textContent('#relationModal p'), /为「主角」与「林青」的关系添加标签/);
    assert.equal(await page.inputValue('#relationLabelInput'), '师兄', 'prefilled from 林青’s profile');
    await suite.shot('characters-relation-dialog.png');
    await page.fill('#relationLabelInput', '同门');
    await page.click('#relationSaveBtn');
    await waitForStored((p) => p.relations.length === 1 && p.relations[0].label === '同门', 'got the relation');
    assert.match(await card('主角').textContent(), /林青 · 同门/);

    await card('林青').locator('[data-action="link"]').click();
    await card('主角').click();
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    assert.match(await page.textContent('#vellamAppDialog'), /已有关系「同门」/);
    await page.click('.vellam-app-dialog__ok');
    await page.waitForSelector('#relationModal', { state: 'visible' });
    assert.equal(await page.textContent('#relationModal h2'), '修改关系');
    await page.fill('#relationLabelInput', '师兄妹');
    await page.keyboard.press('Enter');
    const p = await waitForStored((s) => s.relations[0]?.label === '师兄妹', 'renamed the relation');
    assert.equal(p.relations.length, 1);
  });

  it('binds from the profile being edited and reports it; a second run finds nothing new', async () => {
    await page.click('#characterAddBtn');
    await editDetail('新角色', { '#characterNameInput': '苏瑶' });
    await page.click('#characterSaveBtn');
    await card('苏瑶').waitFor();

    await editDetail('主角', { '#characterDescriptionInput': '出身寒门。\n关系：苏瑶（宿敌）；林青（师兄）' });
    await page.click('#characterBindBtn');
    await toastIs('已根据简介绑定关系：新建 1 条');
    assert.match(await page.textContent('#characterRelationList'), /苏瑶 · 宿敌/);
    assert.match(await page.textContent('#characterRelationList'), /林青 · 师兄妹/, 'the typed label stays');
    await suite.shot('characters-detail.png');
    await page.click('#characterSaveBtn');
    await page.waitForSelector('#characterModal', { state: 'hidden' });

    await page.click('#characterBindAllBtn');
    await toastIs('未从简介中识别到可绑定的新关系');
    await suite.shot('characters-module.png');
  });

  it('keeps cards, relations and profiles through a reload', async () => {
    const before = await waitForStored((p) => p.relations.length === 2 && /寒门/.test(p.characters[0].description), 'saved');
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    if (await page.locator('.project-card', { hasText: BOOK }).first().isVisible()) {
      await page.locator('.project-card', { hasText: BOOK }).first().click();
    }
    await openModule();
    for (const name of ['主角', '林青', '苏瑶']) await card(name).waitFor();
    assert.match(await card('主角').textContent(), /苏瑶 · 宿敌/);
    const after = await storedBook();
    assert.deepEqual(after.characters, before.characters);
    assert.deepEqual(after.relations, before.relations);
    await suite.shot('characters-after-reload.png');
    assert.deepEqual(errors, []);
  });
});
