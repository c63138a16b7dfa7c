// The assistant 小栖 in Chromium against the real service binary (SQLite in a temp folder) and the
// scripted AI upstream of the service's tests: without an upstream it says so in Chinese; with one
// a question about the project streams its thinking and then its answer, a passage of the answer
// is quoted into the next question, and an answer is regenerated. Screenshots go to $VELLAM_SCREENSHOTS.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { SHOTS, bootPage, launch, serve, watchErrors } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.VELLAM_SERVICE_BIN || path.resolve(here, '../../../build/service/vellam-service');
const fakeUpstream = path.resolve(here, '../../../service/tests/fake_upstream/server.py');

const EMAIL = 'xiaoqi@example.cn';
const PASSWORD = 'qingshan-2025';
const BOOK = '青山记';

let server;
let browser;
let service;
let upstream;
let dataDir;
let work;
let log = '';
let page;
let errors;

/** Starts a process that prints `{"event":"listening",…,"port":N}`; resolves to its port. */
function listening(child, what, sink) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 15000);
    const onData = (chunk) => {
      sink(String(chunk));
      const m = /"event":\s*"listening"[^\n]*"port":\s*(\d+)/.exec(String(chunk));
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`${what} exited (${code})`)));
  });
}

function admin(...args) {
  const r = spawnSync(binary, ['--data-dir', dataDir, 'admin', ...args], { encoding: 'utf8' });
  assert.equal(r.status, 0, `admin ${args.join(' ')}: ${r.stderr}`);
}

async function codeFromLog(target, purpose) {
  for (let i = 0; i < 50; i += 1) {
    const lines = log.split('\n').filter((l) => l.includes('"local_code"') && l.includes(`"target":"${target}"`) && l.includes(`"purpose":"${purpose}"`));
    if (lines.length) return JSON.parse(lines.at(-1)).code;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${purpose} code for ${target} in the service log`);
}

/** The upstream's next replies: the thinking between the assistant's markers, then the answer,
 * sent a few characters at a time with a pause between events so the page shows each phase. */
function script(...answers) {
  return {
    replies: answers.map(([thinking, answer]) => ({
      events: [
        ...[`<!--小栖思考-->\n${thinking}`, '\n<!--/小栖思考-->\n', ...answer.match(/[\s\S]{1,6}/g)]
          .flatMap((content) => [{ choices: [{ delta: { content } }] }, { sleep: 0.4 }]),
        '[DONE]',
      ],
    })),
  };
}

async function putScript(s) {
  const res = await fetch(`${upstream.base}/_script`, { method: 'PUT', body: JSON.stringify(s), headers: { 'Content-Type': 'application/json' } });
  assert.equal(res.ok, true);
}

async function upstreamRequests() {
  return (await fetch(`${upstream.base}/_requests`)).json();
}

/** A plain JSON project with two chapters and a character card. */
function projectFile() {
  const now = new Date().toISOString();
  const chapter = (id, order, title, content) => ({ id, order, title, content, summary: '', parentId: null, columnId: null, volumeId: null });
  const file = path.join(work, 'qingshan.json');
  fs.writeFileSync(file, JSON.stringify({
    name: BOOK, createdAt: now, modifiedAt: now,
    columns: [{ id: 'col_outline', title: '大纲列表' }, { id: 'col_detail', title: '细纲列表' }],
    outlines: [
      chapter('ch1', 1, '山门', '林渊拜入青山门，随师父修习剑术。'),
      chapter('ch2', 2, '下山', '林渊奉命下山历练，途中结识药谷弟子苏晚。'),
    ],
    characters: [
      { id: 'lin', name: '林渊', affiliation: '青山门', abilities: '青山剑诀', description: '主角，沉默寡言的少年剑客' },
      { id: 'su', name: '苏晚', affiliation: '药谷', abilities: '医术', description: '药谷弟子，心思细腻' },
    ],
    relations: [{ id: 'r1', from: 'lin', to: 'su', label: '同伴' }],
    settings: [], locations: [], volumes: [],
  }));
  return file;
}

const shot = (name) => page.screenshot({ path: path.join(SHOTS, name) });
const lastAssistant = () => page.locator('#aiAssistantMessages .xq-msg--assistant').last();

async function ask(text) {
  await page.fill('#aiAssistantInput', text);
  await page.press('#aiAssistantInput', 'Enter');
}

async function answered() {
  await page.waitForSelector('#aiAssistantSendBtn', { timeout: 20000 });
}

before(async () => {
  assert.ok(fs.existsSync(binary), `service binary missing: ${binary}`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-assistant-e2e-'));
  dataDir = path.join(work, 'data');
  fs.mkdirSync(dataDir);
  server = await serve();
  const svc = spawn(binary, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--local-codes', '--cors-origins', server.url],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  service = { child: svc, base: `http://127.0.0.1:${await listening(svc, 'service', (t) => { log += t; })}` };
  const up = spawn('python3', [fakeUpstream, '--port', '0', '--script', 'answer'], { stdio: ['ignore', 'pipe', 'pipe'] });
  upstream = { child: up, base: `http://127.0.0.1:${await listening(up, 'fake upstream', () => undefined)}` };
  browser = await launch();
  await browser.context.addInitScript((base) => localStorage.setItem('vellam_api_base', `${base}/`), service.base);
  page = await browser.context.newPage();
  errors = watchErrors(page);
});

after(async () => {
  await browser?.close();
  await server?.close();
  service?.child.kill('SIGTERM');
  upstream?.child.kill('SIGTERM');
});

describe('the assistant against the service and a scripted upstream', () => {
  it('signs in and opens the project in 小栖', async () => {
    await bootPage(page, server.url);
    await page.click('#pmAuthLoginBtn');
    await page.click('#userAuthRegisterBtn');
    await page.fill('#userRegNickname', '青山');
    await page.fill('#userRegAccount', EMAIL);
    await page.fill('#userRegPassword', PASSWORD);
    await page.fill('#userRegConfirm', PASSWORD);
    await page.click('#userRegSendCodeBtn');
    await page.fill('#userRegCode', await codeFromLog(EMAIL, 'register'));
    await page.check('#userRegAgree');
    await page.click('#userRegSubmitBtn');
    await page.waitForSelector('#pmUserSession');

    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pmImportProjectBtn')]);
    await chooser.setFiles(projectFile());
    await page.locator('.project-card', { hasText: BOOK }).first().click();
    await page.waitForSelector('#appContainer:not([hidden])');
    await page.click('.sidebar-item[data-module="aiAssistant"]');
    await page.waitForSelector('#aiAssistantModule');
    assert.equal(await page.textContent('#aiXqProjectTitle'), BOOK);
    assert.equal(await page.textContent('#aiXqModelBadge'), '小栖 · 栖文云端');
    assert.match(await page.textContent('#aiXqComposeScopeBar'), /知识库/);

    // the settings panel: chips, chapter summaries, quality check
    await page.click('#aiXqToggleConfig');
    assert.equal(await page.textContent('#aiXqSummaryStatus'), '章节摘要：0/1 组已就绪（待生成 1）');
    assert.match(await page.textContent('#aiXqConfigPanel'), /小栖芯片 · 通用模式/);
    await shot('assistant-settings.png');
    await page.click('#aiXqToggleConfig');
    assert.equal(await page.isHidden('#aiXqConfigPanel'), true);

    // the scope drawer: tick the chapter group, see its pill, take it away again
    await page.click('#aiXqBodyBtn');
    await page.check('#aiXqScopeDrawer input[data-group-id="body_g0"]');
    assert.match(await page.textContent('#aiXqComposeScopeBar'), /正文1~2章/);
    await page.click('#aiXqChipBtn');
    await page.check('#aiXqScopeDrawer input[data-chip-id="character"]');
    await shot('assistant-scope-drawer.png');
    await page.click('#aiXqComposeScopeBar [aria-label="移除正文1~2章"]');
    await page.click('#aiXqComposeScopeBar [aria-label="移除角色塑形"]');
    await page.click('#aiAssistantInput');
    await page.waitForSelector('#aiXqScopeDrawer', { state: 'detached' });
    assert.equal((await page.textContent('#aiXqComposeScopeBar')).replace(/[×\s]/g, ''), '知识库');
  });

  it('says in Chinese that the AI is not configured', async () => {
    await ask('林渊是谁？');
    await answered();
    assert.equal((await lastAssistant().locator('.xq-answer').textContent()).trim(), '⚠ AI 功能暂不可用，请联系管理员');
    await shot('assistant-not-configured.png');
    await page.click('#aiAssistantClearBtn');
    await page.waitForSelector('.xq-empty');
  });

  it('streams the thinking, then the answer, about the project', async () => {
    admin('ai', 'upstream', 'set', '--base', `${upstream.base}/v1`, '--model', 'test', '--no-key');
    await putScript(script(
      ['先在角色卡里找林渊：青山门弟子，擅长青山剑诀；再看人物关系。', '## 结论\n林渊是**青山门**的少年剑客，下山途中结识了药谷弟子苏晚。'],
      ['重新梳理：角色卡与关系都指向同一结论。', '## 结论\n林渊：青山门弟子，与苏晚结伴同行。'],
    ));
    await ask('林渊是谁？和谁同行？');
    // thinking first: the live panel shows the narrative while no answer is there yet
    await page.waitForFunction(() => document.querySelector('.xq-msg.is-live .xq-trace__narrative')?.textContent.includes('先在角色卡里找林渊'));
    assert.equal(await page.locator('.xq-msg.is-live .xq-answer').count(), 0);
    assert.match(await page.textContent('.xq-msg.is-live .xq-trace__sources pre'), /- \[角色\] 林渊/);
    await shot('assistant-thinking.png');
    // then the answer, growing while it streams
    await page.waitForSelector('.xq-msg.is-live .xq-answer');
    await shot('assistant-answer-streaming.png');
    await answered();
    const answer = lastAssistant().locator('.xq-answer');
    assert.equal(await answer.locator('h2').textContent(), '结论');
    assert.equal(await answer.locator('strong').textContent(), '青山门');
    assert.match(await answer.textContent(), /下山途中结识了药谷弟子苏晚。/);
    assert.equal(await lastAssistant().locator('details.xq-trace').evaluate((d) => d.open), false);
    await shot('assistant-answered.png');

    const [request] = await upstreamRequests().then((all) => all.filter((r) => r.event === 'request'));
    assert.equal(request.body.stream, true);
    const system = request.body.messages[0].content;
    assert.match(system, /当前项目名称为「青山记」/);
    assert.match(system, /- \[角色\] 林渊/);
    assert.equal(request.body.messages.at(-1).content, '林渊是谁？和谁同行？');
  });

  it('quotes a passage of the answer into the next question and regenerates an answer', async () => {
    // select 药谷弟子苏晚 in the answer and press the floating 引用 button
    await lastAssistant().locator('.xq-answer p').evaluate((p) => {
      const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
      let text = walker.nextNode();
      while (text && !text.textContent.includes('药谷弟子苏晚')) text = walker.nextNode();
      const at = text.textContent.indexOf('药谷弟子苏晚');
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + 6);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      p.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    });
    await page.waitForSelector('#aiXqQuoteSelectionBtn');
    await shot('assistant-quote-button.png');
    await page.click('#aiXqQuoteSelectionBtn');
    assert.equal(await page.textContent('#aiXqQuoteBar span'), '药谷弟子苏晚');
    await ask('她和林渊是什么关系？');
    await answered();
    assert.equal(await page.locator('#aiAssistantMessages .xq-msg--user').last().locator('.xq-msg__quote').textContent(), '药谷弟子苏晚');
    let requests = (await upstreamRequests()).filter((r) => r.event === 'request');
    assert.equal(requests.at(-1).body.messages.at(-1).content, '【创世主引用的上文】\n药谷弟子苏晚\n\n【追问】\n她和林渊是什么关系？');

    // regenerate the first answer: asked again with no earlier conversation, later messages gone
    await putScript(script(['再读一遍角色卡。', '## 结论\n林渊是青山门弟子，擅长青山剑诀。']));
    await page.locator('#aiAssistantMessages .xq-msg--assistant').first().locator('[data-act="regenerate"]').click();
    await page.waitForSelector('.xq-msg.is-live');
    await answered();
    assert.equal(await page.locator('#aiAssistantMessages .xq-msg').count(), 2);
    assert.match(await lastAssistant().locator('.xq-answer').textContent(), /擅长青山剑诀/);
    requests = (await upstreamRequests()).filter((r) => r.event === 'request');
    assert.deepEqual(requests.at(-1).body.messages.slice(1).map((m) => m.content), ['林渊是谁？和谁同行？']);
    await shot('assistant-regenerated.png');

    // the conversation survives a reload
    await bootPage(page, server.url);
    await page.locator('.project-card', { hasText: BOOK }).first().click();
    await page.click('.sidebar-item[data-module="aiAssistant"]');
    await page.waitForSelector('#aiAssistantModule');
    assert.match(await lastAssistant().locator('.xq-answer').textContent(), /擅长青山剑诀/);
    assert.deepEqual(errors, []);
  });
});
