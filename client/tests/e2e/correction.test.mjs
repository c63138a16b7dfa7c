// The correction tool in Chromium against the real service and the scripted upstream: the tool
// window (a browser pop-up here) proofreads the open chapter, findings become cards (those the
// model reported but that are not in the text are counted, model text stays text), a card selects
// its passage in the editor, 修改 writes the fix as one undo step, a request made on an older
// list is refused, findings are kept when the tool closes, and a long chapter goes window by window.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { aiToolsSuite, answers, putScript, shot, upstreamRequests } from './ai-tools-fixture.mjs';

const CH1 = '　　林渊拜入青山门,随师父修习剑术。\n　　他门都来了，他门都笑了。';
const LONG = `${'　　山风吹过竹林，落叶纷纷。\n'.repeat(800)}　　林渊收剑入鞘，转身离去了了。`;
const suite = aiToolsSuite({ name: 'correction', book: '青山记', chapters: [['ch1', '山门', CH1], ['ch2', '长夜', LONG]] });

const FIRST_REPLY = JSON.stringify({
  issues: [
    { before: '青山门', wrong: ',', after: '随师父', reason: '标点', replacement: '，于是', suggestion: '' },
    { before: '，', wrong: '他门', after: '都笑', reason: '错字<b>粗</b>', replacement: '他们', suggestion: '' },
    { before: '', wrong: '不存在的句子', after: '', reason: '病句', replacement: '别的句子', suggestion: '' },
  ],
});

const editor = () => suite.page.evaluate(() => {
  const ta = document.getElementById('novelBodyTextarea');
  return { text: ta.value, start: ta.selectionStart, end: ta.selectionEnd };
});

async function openTool() {
  const [popup] = await Promise.all([suite.browser.context.waitForEvent('page'), suite.page.click('#headCorrectBtn')]);
  await popup.waitForSelector('#novelCorrectRunBtn');
  return popup;
}

async function dialogSays(text) {
  await suite.page.waitForSelector('#vellamAppDialog:not([hidden])');
  assert.equal((await suite.page.textContent('#vellamAppDialog .vellam-app-dialog__message')).trim(), text);
  await suite.page.click('#vellamAppDialog .vellam-app-dialog__ok');
}

describe('the correction tool', () => {
  it('proofreads the open chapter, locates and applies findings, refuses a stale apply, and undoes', async () => {
    const { page } = suite;
    await putScript(suite, answers('```json\n' + FIRST_REPLY.replace(']}', ',]}') + '\n```'));
    const tool = await openTool();
    assert.equal((await tool.textContent('#novelCorrectRunBtn')).trim(), '开始纠错');
    await tool.click('#novelCorrectRunBtn');
    await tool.waitForSelector('.ct-card');
    assert.equal((await tool.textContent('#novelCorrectStatus')).trim(),
      '共 2 处参考标记：点击卡片定位；「修改」一键替换该处（勿盲信误伤专有词）。AI 标出 3 处，其中 1 处未能在正文中定位。');
    assert.deepEqual(await tool.locator('.ct-reason').allTextContents(), ['标点', '错字<b>粗</b>']);
    assert.equal(await tool.locator('.ct-card b').count(), 0);
    assert.equal(await tool.textContent('.ct-card[data-index="1"] mark'), '他门');
    assert.equal((await tool.textContent('#novelCorrectRunBtn')).trim(), '重新分析');
    await shot(tool, 'correction-findings.png');

    const [request] = await upstreamRequests(suite);
    assert.equal(request.body.temperature, 0.12);
    assert.ok(request.body.messages[0].content.endsWith(`正文：\n${CH1}`));

    // a card selects the second 他门, the one its anchor names
    await tool.click('.ct-card[data-index="1"]');
    await page.waitForFunction(() => document.getElementById('novelBodyTextarea').selectionStart === 27);
    assert.deepEqual(await editor(), { text: CH1, start: 27, end: 29 });
    await tool.waitForSelector('.ct-card[data-index="1"].is-active');

    // 修改 on the first: two characters longer, the later finding moves with it
    await tool.click('.ct-card[data-index="0"] .ct-apply');
    await tool.waitForSelector('.ct-card[data-index="0"] .ct-applied');
    assert.equal((await editor()).text, CH1.replace(',', '，于是'));
    await tool.click('.ct-card[data-index="1"]');
    await page.waitForFunction(() => document.getElementById('novelBodyTextarea').selectionStart === 29);
    const moved = await editor();
    assert.equal(moved.text.slice(moved.start, moved.end), '他门');

    // an apply sent for the list before that fix is refused
    await tool.evaluate(() => new BroadcastChannel('vellam-correct-tool-v1').postMessage({
      type: 'apply', index: 1, generation: 1, issue: { start: 27, end: 29, wrong: '他门', fix: '他们' },
    }));
    await dialogSays('纠错列表已更新，请在最新的列表中再点「修改」。');
    assert.equal((await editor()).text, CH1.replace(',', '，于是'));

    await tool.click('.ct-card[data-index="1"] .ct-apply');
    await tool.waitForSelector('.ct-card[data-index="1"] .ct-applied');
    assert.equal((await editor()).text, '　　林渊拜入青山门，于是随师父修习剑术。\n　　他门都来了，他们都笑了。');
    await shot(tool, 'correction-applied.png');
    await shot(page, 'correction-main-applied.png');

    // each fix is one undo step
    await page.click('#novelUndoBtn');
    assert.equal((await editor()).text, CH1.replace(',', '，于是'));
    await page.click('#novelUndoBtn');
    assert.equal((await editor()).text, CH1);

    // the findings outlive the window; the run is in the log
    const closed = tool.waitForEvent('close');
    await tool.click('#novelCorrectToolClose').catch(() => undefined);
    await closed;
    const again = await openTool();
    await again.waitForSelector('.ct-card');
    assert.equal(await again.locator('.ct-applied').count(), 2);
    assert.equal((await again.textContent('#novelCorrectRunBtn')).trim(), '重新分析');
    const log = await page.evaluate(() => JSON.parse(localStorage.getItem('vellam_novel_correct_log')));
    assert.deepEqual(log.map((e) => [e.chapterId, e.chapterTitle, e.issueCount, e.previews]), [['ch1', '山门', 2, ['，于是', '他们']]]);

    // opening another chapter closes the tool
    await Promise.all([again.waitForEvent('close'), page.click('.novel-chapter-row[data-id="ch2"] .novel-chapter-main')]);
  });

  it('analyses a long chapter window by window and shows a failed reply in the status line', async () => {
    const { page } = suite;
    const before = (await upstreamRequests(suite)).length;
    await putScript(suite, answers('{"issues":[]}', JSON.stringify({ issues: [{ before: '离去', wrong: '了了', after: '。', reason: '重复', replacement: '了' }] })));
    const tool = await openTool();
    await tool.click('#novelCorrectRunBtn');
    await tool.waitForSelector('.ct-card');
    const requests = (await upstreamRequests(suite)).slice(before);
    assert.equal(requests.length, 2);
    assert.match(requests[1].body.messages[0].content, /第 2\/2 段/);
    assert.ok(requests.every((r) => r.body.messages[0].content.length < 11_500));
    assert.match((await tool.textContent('#novelCorrectStatus')).trim(), /^正文较长，已分 2 段逐段分析。共 1 处参考标记/);
    await tool.click('.ct-card[data-index="0"]');
    await page.waitForFunction(() => document.getElementById('novelBodyTextarea').selectionStart > 10_000);
    const hit = await editor();
    assert.equal(hit.text.slice(hit.start, hit.end), '了了');

    await putScript(suite, answers('抱歉，这一章我无法审读。'));
    await tool.click('#novelCorrectRunBtn');
    await tool.waitForSelector('#novelCorrectStatus.novel-correct-tool-err');
    assert.equal((await tool.textContent('#novelCorrectStatus')).trim(), 'AI 未返回 JSON（未找到 {）');
    assert.equal((await tool.textContent('#novelCorrectRunBtn')).trim(), '开始纠错');
    await shot(tool, 'correction-error.png');
    assert.deepEqual(suite.errors, []);
  });
});
