// The naming tool in Chromium against the real service and the scripted upstream: the 起名 button
// opens the floating form below it, the request carries the form (gender and surname only for
// people), the names of the reply's first array become cards placed as text that copy on click,
// and a reply that comes after the window was closed and opened again is dropped.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { aiToolsSuite, answers, putScript, shot, upstreamRequests } from './ai-tools-fixture.mjs';

const suite = aiToolsSuite({ name: 'naming', book: '雾隐录', chapters: [['ch1', '初见', '　　雾起时，他走进了山谷。']] });

const finished = async () => (await (await fetch(`${suite.upstream}/_requests`)).json()).filter((r) => r.event === 'finished').length;
const cards = () => suite.page.locator('#namingResults .nm-card').allTextContents();

async function openForm() {
  await suite.page.click('#headNamingBtn');
  await suite.page.waitForSelector('#namingFloatWindow:not([hidden])');
}

describe('the naming tool', () => {
  it('asks for names of the chosen kind and copies one with a click', async () => {
    const { page } = suite;
    await openForm();
    const [button, win] = await Promise.all([page.locator('#headNamingBtn').boundingBox(), page.locator('#namingFloatWindow').boundingBox()]);
    assert.equal(Math.round(win.top ?? win.y), Math.round(button.y + button.height + 10));
    // a surname typed for a person does not go with a place
    await page.fill('#namingSurname', '林');
    await page.click('#namingFloatWindow [data-group="kind"][data-value="地点"]');
    assert.equal(await page.locator('#namingSurname').count(), 0);
    assert.equal(await page.locator('#namingFloatWindow [data-group="gender"]').count(), 0);
    await page.fill('#namingRequirement', ' 幽深 ');
    await putScript(suite, answers('好的，给你这些：\n["青岚镇","<b>雾隐谷</b>","青岚镇",{"name":"落星湖"},42]\n以上仅供参考 [可再生成]'));
    await page.click('#namingGenerateBtn');
    await page.waitForSelector('#namingResults .nm-card');
    assert.deepEqual(await cards(), ['青岚镇', '<b>雾隐谷</b>', '落星湖']);
    assert.equal(await page.locator('#namingResults b').count(), 0);
    const [request] = await upstreamRequests(suite);
    assert.deepEqual(request.body.messages.map((m) => m.content), ['生成10个中式风格的地点名称，要求：幽深。直接返回JSON数组：["名称1","名称2"]']);
    assert.equal(request.body.temperature, 0.9);
    await shot(page, 'naming-cards.png');

    await page.locator('#namingResults .nm-card', { hasText: '落星湖' }).click();
    await page.waitForFunction(() => document.getElementById('vellamAppToast')?.textContent.includes('已复制：落星湖'));
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '落星湖');
  });

  it('shows a reply without an array as an error, and drops a reply that comes after reopening', async () => {
    const { page } = suite;
    await putScript(suite, answers('抱歉，我想不出名字。'));
    await page.click('#namingGenerateBtn');
    await page.waitForSelector('#namingResults .nm-error');
    assert.equal(await page.textContent('#namingResults .nm-error'), 'AI 返回格式异常');

    await putScript(suite, { replies: [{ firstByteDelay: 1.5, answer: { content: '["迟到的名字"]' } }] });
    await page.click('#namingGenerateBtn');
    await page.waitForSelector('#namingGenerateBtn[disabled]');
    await page.click('#namingCloseBtn');
    await openForm();
    // the form starts afresh: 人物 / 男 / 中式, no cards
    assert.equal(await page.getAttribute('#namingFloatWindow [data-group="kind"][data-value="人物"]', 'aria-checked'), 'true');
    assert.equal(await page.getAttribute('#namingFloatWindow [data-group="gender"][data-value="男"]', 'aria-checked'), 'true');
    assert.equal(await page.getAttribute('#namingFloatWindow [data-group="style"][data-value="中式"]', 'aria-checked'), 'true');
    // the late reply is written to its end, then left unshown
    for (let i = 0; i < 60 && (await finished()) < 3; i += 1) await page.waitForTimeout(100);
    assert.equal(await finished(), 3);
    await page.waitForTimeout(500);
    assert.deepEqual(await cards(), []);
    assert.equal((await page.textContent('#namingGenerateBtn')).trim(), '随机取名');
    await shot(page, 'naming-reopened.png');
    assert.deepEqual(suite.errors, []);
  });
});
