// Chapter extraction and the assistant's questionnaires in Chromium, against the real service
// (SQLite in a temp folder) and the scripted AI upstream: 智能归纳 in the editor head analyses a
// chapter, writes characters, settings, outline cards, relations and a location draft, and shows
// its report; the full-text search questionnaire goes back and forward. Screenshots go to
// $VELLAM_SCREENSHOTS.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { SHOTS, bootPage } from './harness.mjs';
import { readStoredProjects } from './stored-library.mjs';
import { assistantStack, putScript as putUpstreamScript, signUp, upstreamRequests } from './upstream-fixture.mjs';

const EMAIL = 'extract@example.cn';
const PASSWORD = 'qingshan-2025';
const BOOK = '青山记';
// a chapter of 9000 characters: only the first 6000 are sent
const OPENING = '林渊拜入青山门，随师父修习剑术。药谷弟子苏晚与他自幼相识，是他的青梅竹马。';
const TAIL_MARK = '【第六千字之后】';
const BODY = (OPENING + '山风过林，剑光如水。'.repeat(900)).slice(0, 6500) + TAIL_MARK + '夜色'.repeat(1246);

const REPLY = '```json\n' + JSON.stringify({
  characters: [
    { name: '林渊', affiliation: '青山门', abilities: '青山剑诀', description: '拜入青山门的少年剑客。' },
    { name: '苏晚', affiliation: '药谷', abilities: '医术', description: '药谷弟子，林渊的青梅竹马。' },
  ],
  settings: [
    { title: '青山门', content: '以剑入道的山门', parentTitle: '组织' },
    { title: '战斗等级', content: '以星数划分战力', parentTitle: '' },
    { title: '拜师经过', content: '林渊拜师的剧情' },
  ],
  main_outlines: [{ title: '拜入青山', summary: '林渊拜师学剑' }],
  detail_outlines: [{ title: '山门试剑', summary: '林渊在山门前试剑' }],
  relations: [
    { source: '苏晚', target: '林渊', label: '青梅竹马' },
    { source: '林渊', target: '<b>赵无极</b>', label: '仇人' },
  ],
  locations: [{ name: '青山', description: '青山门所在的群山，终年云雾缭绕' }],
}, null, 1).replace(/\]\n\}$/, '],\n}') + '\n```';

let server;
let service;
let upstream;
let work;
let page;
let errors;

const putScript = (script) => putUpstreamScript(upstream, script);
const requests = () => upstreamRequests(upstream);
const shot = (name) => page.screenshot({ path: path.join(SHOTS, name) });

function projectFile() {
  const now = new Date().toISOString();
  const file = path.join(work, 'qingshan.json');
  fs.writeFileSync(file, JSON.stringify({
    name: BOOK, createdAt: now, modifiedAt: now,
    columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    outlines: [{ id: 'ch1', order: 1, title: '第一章 山门', content: BODY, summary: '', parentId: null, columnId: null, volumeId: null }],
    characters: [{ id: 'lin', name: '林渊', affiliation: '青山门', abilities: '剑术', description: '少年剑客', x: 400, y: 300 }],
    relations: [], settings: [], locations: [], volumes: [],
  }));
  return file;
}

const stored = async () => (await readStoredProjects(page)).find((p) => p.name === BOOK);
/** Waits until the stored project passes `check`. */
async function storedUntil(check) {
  for (let i = 0; i < 100; i += 1) {
    const p = await stored();
    if (p && check(p)) return p;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the stored project never reached the expected state');
}

assistantStack('vellam-extract-e2e-', (stack) => ({ work, server, service, upstream, page, errors } = stack));

describe('chapter extraction and questionnaires', () => {
  it('signs in and opens the chapter', async () => {
    await bootPage(page, server.url);
    await signUp(page, service, EMAIL, PASSWORD);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
    await chooser.setFiles(projectFile());
    await page.locator('.project-card', { hasText: BOOK }).first().click();
    await page.waitForSelector('#appContainer:not([hidden])');
    await page.click('.sidebar-item[data-module="novelBody"]');
    await page.locator('.novel-chapter-row').first().click();
    await page.waitForSelector('#headExtractBtn:not([disabled])');
  });

  it('analyses the chapter, writes every module and shows the report', async () => {
    await putScript({ replies: [{ answer: { content: REPLY }, firstByteDelay: 2 }] });
    await page.click('#headExtractBtn');
    await page.waitForSelector('#vellamAppDialog');
    assert.match(await page.textContent('#vellamAppDialog'), /AI 将分析当前章节，提取角色、设定、大纲、细纲、关系及地标，并展示归纳报告。是否继续？/);
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await page.waitForSelector('#novelExtractBackdrop .xq-run-progress');
    await page.waitForFunction(() => document.querySelector('.xq-run-progress__feed')?.textContent.includes('已载入正文前 6000 字'));
    assert.match(await page.textContent('.xq-run-progress__feed'), /正在读取《第一章 山门》正文（9000 字）…/);
    await shot('extraction-progress.png');

    await page.waitForSelector('#novelExtractReport', { timeout: 20000 });
    const report = await page.textContent('#novelExtractReport');
    assert.match(report, /《第一章 山门》已分析完毕，以下内容已写入项目各模块。/);
    assert.match(report, /新建\s*苏晚 · 药谷/);
    assert.match(report, /更新\s*林渊 · 青山门/);
    assert.match(report, /新建\s*🗺️ 青山门/);
    assert.match(report, /新建\s*🗡️ 战斗等级/);
    assert.doesNotMatch(report, /拜师经过/);
    assert.match(report, /主线\s*拜入青山 — 林渊拜师学剑/);
    assert.match(report, /新建\s*苏晚 → 林渊（青梅竹马）/);
    // model text stays text
    assert.match(report, /<b>赵无极<\/b>.*未找到角色「<b>赵无极<\/b>」/);
    assert.equal(await page.locator('#novelExtractReport b').count(), 0);
    assert.match(report, /青山 — 青山门所在的群山，终年云雾缭绕/);
    await shot('extraction-report.png');

    // one request, the body cut at 6000 characters
    const [req] = await requests();
    assert.equal(req.body.messages.length, 1);
    const prompt = req.body.messages[0].content;
    assert.match(prompt, /【项目中已有角色名】\n林渊\n/);
    assert.ok(prompt.endsWith(`正文：\n${BODY.slice(0, 6000)}`));
    assert.ok(!prompt.includes(TAIL_MARK));

    await page.click('#novelExtractDoneBtn');
    await page.waitForSelector('#novelExtractBackdrop', { state: 'detached' });
    const project = await storedUntil((p) => p.locations?.length === 1);
    assert.deepEqual(project.characters.map((c) => c.name), ['林渊', '苏晚']);
    assert.equal(project.relations.length, 1);
    assert.equal(project.locations[0].status, 'draft');
    assert.equal(project.locations[0].mapId, project.currentMapId);

    // the modules show what was written
    await page.click('.sidebar-item[data-module="setting"]');
    await page.waitForFunction(() => document.querySelector('#mainContent')?.textContent.includes('战斗等级'));
    await shot('extraction-settings.png');
    await page.click('.sidebar-item[data-module="outline"]');
    await page.waitForFunction(() => document.querySelector('#mainContent')?.textContent.includes('拜入青山'));
    assert.match(await page.textContent('#mainContent'), /第一章 山门/);
    await shot('extraction-outline.png');
  });

  it('a second run renews the main line instead of adding it again', async () => {
    await page.click('.sidebar-item[data-module="novelBody"]');
    await putScript({ replies: [{ answer: { content: REPLY.replace('林渊拜师学剑', '林渊正式拜师') } }] });
    await page.click('#headExtractBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await page.waitForSelector('#novelExtractReport', { timeout: 20000 });
    await page.click('#novelExtractDoneBtn');
    const project = await storedUntil((p) => p.outlines.some((o) => o.summary === '林渊正式拜师'));
    const main = project.outlines.filter((o) => o.columnId === 'col_outline' && o.source === 'ai_extract');
    assert.deepEqual(main.map((o) => o.summary), ['林渊正式拜师']);
    assert.equal(project.outlines.filter((o) => o.columnId === 'col_detail' && !o.parentId).length, 1);
    assert.equal(project.characters.length, 2);
    assert.equal(project.locations.length, 1);
  });

  it('a reply without JSON ends in 归纳失败 and writes nothing', async () => {
    await putScript({ replies: [{ answer: { content: '抱歉，我无法完成分析。' } }] });
    const before = JSON.stringify((await stored()).outlines);
    await page.click('#headExtractBtn');
    await page.click('#vellamAppDialog .vellam-app-dialog__ok');
    await page.waitForSelector('#novelExtractFailBtn', { timeout: 20000 });
    assert.match(await page.textContent('#novelExtractBackdrop'), /归纳失败\s*AI 未返回有效 JSON/);
    await shot('extraction-failed.png');
    await page.click('#novelExtractFailBtn');
    assert.equal(JSON.stringify((await stored()).outlines), before);
  });

  it('the full-text search questionnaire goes back and forward', async () => {
    await page.click('.sidebar-item[data-module="aiAssistant"]');
    await page.waitForSelector('#aiAssistantModule');
    await page.click('#aiXqMoreBtn');
    await page.click('#aiXqFullTextSearchBtn');
    await page.waitForSelector('#aiXqChoicePrompt .xq-choice');
    assert.match(await page.textContent('#aiXqChoicePrompt'), /小栖向你提问\s*◀\s*1\/2\s*▶\s*是查找还是修改？/);
    assert.equal(await page.isVisible('#aiAssistantStopBtn'), true);
    await page.click('#aiXqChoicePrompt [data-choice="modify"]');
    assert.match(await page.textContent('#aiXqChoicePrompt .xq-choice__message'), /请选择修改类型/);
    await page.click('#aiXqChoicePrompt .xq-choice__prev');
    assert.equal(await page.textContent('#aiXqChoicePrompt .xq-choice__pos'), '1/2');
    await page.click('#aiXqChoicePrompt .xq-choice__next');
    assert.equal(await page.textContent('#aiXqChoicePrompt .xq-choice__pos'), '2/2');
    await shot('questionnaire-step-2.png');
    await page.click('#aiXqChoicePrompt [data-choice="sentence"]');
    await page.waitForSelector('#aiXqChoicePrompt .xq-choice', { state: 'detached' });
    assert.match(await page.textContent('#aiXqComposeScopeBar'), /全文查找修改 · 修改 · 句式调整/);
    assert.equal(await page.textContent('#aiXqScopeHint'), '小栖提示：请在输入框下方描述要修改的内容和大致需求。');
    await shot('questionnaire-ready.png');
    assert.deepEqual(errors, []);
  });
});
