// Detached windows in Chromium (two pages of one profile are two windows of the application):
// a module's detach button opens its pop-up in popout mode, a card added in the popout and a
// chapter typed in the main window in the same second both survive, a tool window shows only
// its tool, and a popout whose project was deleted stops editing. Screenshots go to $VELLAM_SCREENSHOTS.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readStoredProjects } from './stored-library.mjs';
import { bootPage, browserSuite, waitForRead, watchErrors } from './harness.mjs';

const suite = browserSuite({ name: 'windows' });
let page;
let errors;

before(async () => {
  await suite.ready;
  ({ page, errors } = suite);
});

const BOOK = '双窗记';

async function storedBook() {
  return (await readStoredProjects(page)).find((p) => p.name === BOOK);
}

const waitForStored = (check, what) => waitForRead(page, storedBook, check, {
  what: `stored project never ${what}`, show: (project) => JSON.stringify({ characters: project?.characters, outlines: project?.outlines })?.slice(0, 600), timeout: 8000,
});

async function openPopout(query) {
  const popout = await suite.browser.context.newPage();
  const popoutErrors = watchErrors(popout);
  await bootPage(popout, suite.server.url, query);
  return { popout, popoutErrors };
}

describe('detached windows in Chromium', () => {
  let projectId;

  it('the detach button opens the module in a pop-up of its own, without the sidebar', async () => {
    await suite.boot();
    await suite.createProject(BOOK);
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('开篇');
    projectId = (await waitForStored((p) => p.outlines?.some((o) => o.content?.endsWith('开篇')), 'held the first words')).id;

    await page.click('.sidebar-item[data-module="character"]');
    await page.waitForSelector('#characterModule');
    const [popup] = await Promise.all([
      page.waitForEvent('popup'),
      page.click('[data-module-popout="character"]'),
    ]);
    await popup.waitForSelector('#characterModule');
    const url = new URL(popup.url());
    assert.equal(url.searchParams.get('popout'), 'character');
    assert.equal(url.searchParams.get('project'), projectId);
    assert.equal(await popup.title(), '栖文 · 角色卡');
    assert.equal(await popup.evaluate(() => document.documentElement.dataset.modulePopoutTab), 'character');
    assert.equal(await popup.isVisible('#sidebar'), false);
    assert.equal(await popup.isVisible('#projectManager'), false);
    await suite.shot('windows-popout.png', popup);
    await popup.close();

    // The manuscript toolbar's 大纲与细纲 opens the outline board the same way.
    await page.click('.sidebar-item[data-module="novelBody"]');
    const [outline] = await Promise.all([page.waitForEvent('popup'), page.click('#novelOutlineWindowBtn')]);
    await outline.waitForLoadState();
    assert.equal(new URL(outline.url()).searchParams.get('popout'), 'outline');
    await outline.close();
  });

  it('a card added in the popout and a chapter typed in the main window in the same second both survive', async () => {
    const { popout, popoutErrors } = await openPopout(`?popout=character&project=${encodeURIComponent(projectId)}`);
    await popout.waitForSelector('#characterModule');
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('End');
    // Both edits inside one second: the chapter's autosave lands about 500 ms after the card.
    await Promise.all([page.keyboard.type('，主窗续写'), popout.click('#characterAddBtn')]);
    const stored = await waitForStored(
      (p) => p.characters?.length === 1 && p.outlines?.some((o) => o.content?.endsWith('开篇，主窗续写')),
      'held both the card and the chapter',
    );
    // A second round, the other way about: the main window still holds both after another save.
    await page.keyboard.type('。');
    await waitForStored((p) => p.characters?.length === 1 && p.outlines?.some((o) => o.content?.endsWith('开篇，主窗续写。')), 'kept the card');
    assert.equal(stored.characters.length, 1);
    assert.deepEqual(popoutErrors, []);

    // The project is deleted in the main window: the popout says so and stops editing.
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.locator('.project-card', { hasText: BOOK }).first().locator('.project-card__action--danger').click();
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await popout.waitForFunction(() => document.querySelector('#mainContent')?.textContent?.includes('该项目已在主窗口中删除'));
    assert.equal(await popout.isVisible('#characterAddBtn'), false);
    await suite.shot('windows-popout-deleted.png', popout);
    await popout.close();
  });

  it('a tool window shows only its tool', async () => {
    await suite.createProject('工具窗');
    projectId = (await readStoredProjects(page)).find((p) => p.name === '工具窗').id;
    const { popout, popoutErrors } = await openPopout(`?popout=correct&project=${encodeURIComponent(projectId)}`);
    await popout.waitForSelector('#novelCorrectTool');
    assert.equal(await popout.title(), '栖文 · 标点与病句纠错');
    assert.match(await popout.textContent('#novelCorrectTool'), /标点与病句纠错/);
    assert.equal(await popout.isVisible('#appContainer'), false);
    assert.equal(await popout.isVisible('#projectManager'), false);
    await suite.shot('windows-correct-tool.png', popout);
    assert.deepEqual(popoutErrors, []);
    await popout.close();
    assert.deepEqual(errors, []);
  });
});
