// Induction after a smart import, in Chromium against the real service (SQLite in a temp folder)
// and the scripted AI upstream: the opening chapters of a novel from the corpus are imported with
// "导入后进行智能归纳" on; outline, settings and characters are induced segment by segment, a failed
// segment is listed and run again, and the drafts appear in the board, the setting tree and the
// cast. Screenshots go to $VELLAM_SCREENSHOTS.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SHOTS, bootPage } from './harness.mjs';
import { readStoredProjects } from './stored-library.mjs';
import { assistantStack, putScript, signUp, upstreamRequests } from './upstream-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const corpus = path.resolve(here, '../../../../shared/corpus/西游记.txt');
const EMAIL = 'induct@example.cn';
const PASSWORD = 'qingshan-2025';
const BOOK = '西游';

let server;
let service;
let upstream;
let work;
let page;
let errors;

const shot = (name) => page.screenshot({ path: path.join(SHOTS, name) });
const answer = (content) => ({ answer: { content }, eventDelay: 0.01 });
const failure = { status: 500, json: { error: { message: 'upstream exploded', type: 'server_error' } } };

/** The novel's first three chapters (回), as a text file of their own. */
function novelSlice() {
  const text = fs.readFileSync(corpus, 'utf8');
  const start = text.indexOf('第一回');
  const end = text.indexOf('第四回', text.indexOf('第三回', start + 3) + 3);
  const file = path.join(work, '西游记.txt');
  fs.writeFileSync(file, text.slice(start, end));
  return file;
}

const OUTLINE = ['## 主线：石猴出世\n概要：花果山仙石迸裂，石猴出世称王', '## 主线：拜师学艺\n概要：石猴远渡重洋拜师，得名孙悟空', '## 主线：龙宫借宝\n概要：悟空闯龙宫取得如意金箍棒'];
const WORLD = ['## 花果山\n分类：地理\n范围：东胜神洲傲来国海中\n上级：地理', '## 灵台方寸山\n分类：地理\n规则：须菩提祖师道场', '## 东海龙宫\n分类：地理\n关联势力：东海龙王'];
const CHARACTERS = [
  '## 石猴少年\n定位：花果山仙石所化的猴王\n待补充：真名未详',
  '## 孙悟空\n亦称：石猴少年\n定位：美猴王\n能力表现：七十二般变化；筋斗云\n关系：须菩提祖师（师父）',
  '## 须菩提祖师\n定位：灵台方寸山道场之主\n关系：孙悟空（徒弟）',
];

assistantStack('vellam-induct-e2e-', (stack) => ({ work, server, service, upstream, page, errors } = stack));

describe('induction after a smart import', { skip: fs.existsSync(corpus) ? false : '语料不存在' }, () => {
  it('signs in and offers induction in the import dialog', async () => {
    await bootPage(page, server.url);
    await signUp(page, service, EMAIL, PASSWORD);
    await page.click('#pmSmartImportBtn');
    await page.waitForSelector('#smartImportInductionToggle');
    assert.equal(await page.isChecked('#smartImportInductionToggle'), true);
    await shot('induction-import-dialog.png');
  });

  it('induces the import segment by segment, lists a failed segment and runs it again', async () => {
    // outline ×3, settings ×3 (the second fails), characters ×3
    await putScript(upstream, { replies: [...OUTLINE.map(answer), answer(WORLD[0]), failure, answer(WORLD[2]), ...CHARACTERS.map(answer)] });
    await page.fill('#smartImportName', BOOK);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#smartImportPickFiles')]);
    await chooser.setFiles(novelSlice());
    await page.waitForSelector('#smartImportExtractBackdrop .xq-run-progress', { timeout: 20000 });
    assert.match(await page.textContent('#smartImportExtractBackdrop header'), /导入 3 章 · 将依次归纳大纲、设定、角色（3 步） · 分 3 段，共 9 次请求/);
    await shot('induction-run-progress.png');
    await page.waitForSelector('#smartImportInductionResume', { timeout: 60000 });
    const panel = await page.textContent('#smartImportExtractBackdrop');
    assert.match(panel, /智能归纳未全部完成/);
    assert.match(panel, /世界观设定 — 2\/3 段已写入；/);
    assert.match(panel, /角色卡 — 3 段均已写入/);
    await shot('induction-run-partial.png');
    const asked = await upstreamRequests(upstream);
    assert.equal(asked.length, 9);
    // every segment's body was sent, not only the opening of the import
    assert.match(JSON.stringify(asked.at(-1).body.messages), /【分段归纳 3\/3】/);

    await putScript(upstream, { replies: [answer(WORLD[1])] });
    await page.click('#smartImportInductionResume');
    await page.waitForFunction(() => document.querySelector('#smartImportExtractBackdrop')?.textContent.includes('智能归纳完成'), null, { timeout: 30000 });
    // only the failed segment is asked again
    assert.equal((await upstreamRequests(upstream)).length, 10);
    await shot('induction-run-done.png');
    await page.click('#smartImportInductionDone');
    await page.waitForSelector('#appContainer:not([hidden])', { timeout: 20000 });
  });

  it('shows the drafts in the board, the setting tree and the cast', async () => {
    const p = (await readStoredProjects(page)).find((x) => x.name === BOOK);
    const drafts = p.characters.filter((c) => c.status === 'draft');
    assert.deepEqual(drafts.map((c) => c.name).sort(), ['孙悟空', '须菩提祖师']);
    assert.match(drafts.find((c) => c.name === '孙悟空').description, /亦称：石猴少年/);
    assert.deepEqual(p.settings.filter((s) => s.status === 'draft').map((s) => s.title).sort(), ['东海龙宫', '灵台方寸山', '花果山']);

    await page.click('.sidebar-item[data-module="outline"]');
    const column = page.locator('.outline-column', { hasText: '待整理归纳' });
    await column.waitFor();
    for (const title of ['主线：石猴出世', '主线：拜师学艺', '主线：龙宫借宝']) assert.match(await column.textContent(), new RegExp(title));
    await shot('induction-outline-board.png');

    await page.click('.sidebar-item[data-module="setting"]');
    await page.waitForSelector('#settingDrafts');
    const settingDrafts = await page.textContent('#settingDrafts');
    for (const title of ['花果山', '灵台方寸山', '东海龙宫']) assert.match(settingDrafts, new RegExp(title));
    await shot('induction-setting-drafts.png');

    await page.click('.sidebar-item[data-module="character"]');
    await page.waitForSelector('#characterDraftToolBtn .char-badge:not([hidden])');
    assert.equal((await page.textContent('#characterDraftToolBtn .char-badge')).trim(), '2');
    await shot('induction-cast.png');
  });

  it('induces settings from 小栖 with its greeting, writing children under their drafted parents', async () => {
    await putScript(upstream, { replies: [
      answer('## 水帘洞\n分类：地理\n上级：花果山'), answer('## 斜月三星洞\n分类：地理\n上级：灵台方寸山'), answer('## 花果山\n分类：地理\n范围：傲来国海中仙山'),
    ] });
    await page.click('.sidebar-item[data-module="aiAssistant"]');
    await page.waitForSelector('#aiAssistantModule');
    await page.click('#aiXqBodyBtn');
    await page.check('#aiXqScopeDrawer input[data-group-id="body_g0"]');
    await page.click('#aiXqSmartSummaryBtn');
    await page.click('#aiXqScopeDrawer [data-action="world"]');
    // the questions 小栖 asks before sending: the recommended answer each time
    const recommended = page.locator('button', { hasText: '推荐选择' });
    for (let i = 0; i < 6 && !(await page.locator('.xq-write').count()); i += 1) {
      if (await recommended.count()) await recommended.first().click();
      else await page.waitForTimeout(500);
    }
    await page.waitForSelector('.xq-write--done', { timeout: 30000 });
    const message = page.locator('#aiAssistantMessages .xq-msg--assistant').last();
    assert.match(await page.locator('#aiAssistantMessages .xq-msg--user').last().textContent(), /小栖，帮我【.+】的归纳世界观设定。/);
    assert.match(await message.locator('.xq-answer__lead').textContent(),
      /^创世主，我已将【.+】正文，按照分类、范围、规则、例外与关联势力归纳整理为可写入【世界观设定】的内容如下，请您确认一下。$/);
    assert.match(await message.locator('.xq-write').textContent(), /已写入世界观设定待编辑区：新建 2 条、更新 1 条/);
    await shot('induction-workbench-world.png');
    const p = (await readStoredProjects(page)).find((x) => x.name === BOOK);
    const byTitle = (t) => p.settings.find((x) => x.title === t);
    assert.equal(byTitle('水帘洞').parentId, byTitle('花果山').id);
    assert.equal(byTitle('斜月三星洞').parentId, byTitle('灵台方寸山').id);
    assert.deepEqual(errors, []);
  });
});
