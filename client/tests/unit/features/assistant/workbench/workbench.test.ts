// The workbench in the page against a scripted relay (the AI service is the only stand-in):
// questions stream thinking then answer, stop, regenerate, quoting, feedback, the notices, and
// the write lock of an induction run.
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type Character, type OutlineItem, type Project } from '../../../../../src/core/model';
import { getCurrentModule, renderSidebar, switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { setSidebarNavigator } from '../../../../../src/core/shell/sidebar';
import { store } from '../../../../../src/core/store';
import { installComingModules } from '../../../../../src/features/coming-modules';
import { installCharacters } from '../../../../../src/features/bible/characters';
import { installAssistantWorkbench, registerInductionHandler, INDUCTION_UNAVAILABLE } from '../../../../../src/features/assistant/workbench';
import { assistantReady, enc, json, resetPage, sse, takeDialog, type Call, type FakeRelay } from '../relay-fixture';

/** A streamed reply the test feeds piece by piece. */
function liveStream() {
  let ctl!: ReadableStreamDefaultController<Uint8Array>;
  const response = new Response(new ReadableStream<Uint8Array>({ start: (c) => { ctl = c; } }), {
    status: 200, headers: { 'Content-Type': 'text/event-stream' },
  });
  return {
    response,
    push: (text: string) => ctl.enqueue(enc.encode(text)),
    end: () => ctl.close(),
  };
}
const answerStream = (thinking: string, answer: string) =>
  new Response([sse('delta', { content: `<!--小栖思考-->\n${thinking}\n<!--/小栖思考-->\n` }), sse('delta', { content: answer }), sse('done', {})].join(''),
    { status: 200, headers: { 'Content-Type': 'text/event-stream' } });

const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const messages = () => [...document.querySelectorAll<HTMLElement>('#aiAssistantMessages .xq-msg')];
const lastAssistant = () => messages().filter((m) => m.classList.contains('xq-msg--assistant')).at(-1)!;
const userMessages = (call: Call) => (call.body.messages as { role: string; content: string }[]).filter((m) => m.role !== 'system');
const stored = (p: Project) => (p.xiaoqi!.assistantChat as { sessions: { title: string; messages: Record<string, unknown>[] }[] }).sessions[0];

function ask(text: string): void {
  const input = $<HTMLTextAreaElement>('#aiAssistantInput')!;
  input.value = text;
  input.dispatchEvent(new Event('input'));
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
}
/** Answers the questions asked before an induction request (button by step id) until none is shown. */
async function answerQuestions(choices: Record<string, string>): Promise<void> {
  await vi.waitFor(() => expect($('#aiXqChoicePrompt .xq-choice')).not.toBeNull());
  for (let step = $('#aiXqChoicePrompt .xq-choice'); step; step = $('#aiXqChoicePrompt .xq-choice')) {
    step.querySelector<HTMLButtonElement>(`[data-choice="${choices[step.dataset.stepId!]}"]`)!.click();
  }
}
/** Waits until `answers` assistant messages are drawn and none is still streaming. */
const settled = (answers: number) => vi.waitFor(() => {
  expect(messages().filter((m) => m.classList.contains('xq-msg--assistant'))).toHaveLength(answers);
  expect($('.xq-msg.is-live')).toBeNull();
  expect($('#aiAssistantSendBtn')).not.toBeNull();
}, { timeout: 3000 });

let relay: FakeRelay;
let book: Project;

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installCharacters();
  installAssistantWorkbench();
  setSidebarNavigator((target) => switchModule(target));
});

beforeEach(async () => {
  relay = resetPage();
  // only the AI relay is scripted; the configuration refresh and the engine's files find nothing
  vi.stubGlobal('fetch', (url: string, init: RequestInit) =>
    (String(url).includes('/api/v1/client/ai/') ? relay.fetch(url, init) : Promise.resolve(new Response('', { status: 404 }))));
  assistantReady();
  document.body.innerHTML = `<div id="appContainer"><nav id="sidebarNav"></nav><div id="sidebarAssistant"></div><main id="mainContent"></main></div>`;
  book = createProject('青山记');
  const chapter = (id: string, title: string, order: number, content: string): OutlineItem =>
    ({ id, title, content, summary: '', order, parentId: null, columnId: null, volumeId: null });
  book.outlines = [chapter('ch1', '山门', 1, '林渊拜入青山门。'), chapter('ch2', '下山', 2, '林渊下山历练。')];
  book.characters = [{ id: 'lin', name: '林渊', affiliation: '青山门', abilities: '剑术', description: '主角，少年剑客' } as Character];
  store.projects = [book];
  store.setCurrentProject(book.id);
  setCurrentModule(null);
  await switchModule('aiAssistant');
  renderSidebar();
});

describe('asking the assistant', () => {
  it('streams the thinking first, then the answer, and stores both with the session', async () => {
    const s = liveStream();
    relay.reply(s.response);
    expect($('#aiXqProjectTitle')!.textContent).toBe('青山记');
    ask('林渊是谁？');
    await vi.waitFor(() => expect(relay.calls).toHaveLength(1));
    expect(relay.calls[0].url).toMatch(/\/api\/v1\/client\/ai\/chat\/stream$/);
    expect(relay.calls[0].body).toMatchObject({ feature: 'ai.assistant' });
    expect(userMessages(relay.calls[0])).toEqual([{ role: 'user', content: '林渊是谁？' }]);
    await vi.waitFor(() => expect($<HTMLTextAreaElement>('#aiAssistantInput')!.disabled).toBe(true));

    s.push(sse('delta', { content: '<!--小栖思考-->\n先查角色卡里的林渊' }));
    await vi.waitFor(() => expect(lastAssistant().querySelector('.xq-trace__narrative')!.textContent).toContain('先查角色卡里的林渊'));
    expect(lastAssistant().querySelector('.xq-answer')).toBeNull();
    expect(lastAssistant().querySelector<HTMLDetailsElement>('.xq-trace')!.open).toBe(true);
    expect(lastAssistant().querySelector('.xq-trace__sources pre')!.textContent).toContain('- [角色] 林渊');

    s.push(sse('delta', { content: '\n<!--/小栖思考-->\n## 结论\n林渊是**青山门' }));
    await vi.waitFor(() => expect(lastAssistant().querySelector('.xq-answer strong')?.textContent).toBe('青山门'));
    s.push(sse('delta', { content: '的少年剑客**。' }));
    s.push(sse('done', {}));
    s.end();
    await settled(1);

    const done = lastAssistant();
    expect(done.classList.contains('is-live')).toBe(false);
    expect(done.querySelector('.xq-answer h2')!.textContent).toBe('结论');
    expect(done.querySelector('.xq-answer strong')!.textContent).toBe('青山门的少年剑客');
    expect(done.querySelector<HTMLDetailsElement>('.xq-trace')!.open).toBe(false);
    const session = stored(book);
    expect(session.title).toBe('林渊是谁？');
    expect(session.messages.map((m) => m.role)).toEqual(['user', 'assistant']);
    expect(JSON.parse(session.messages[1].thinking as string)).toMatchObject({ v: 1, narrative: '先查角色卡里的林渊' });
    expect(session.messages[1].retrievalEntryIds).toContain('character_lin');
    expect(session.messages[1]).not.toHaveProperty('streaming');
  });

  it('stop puts the question back into the input and removes both messages', async () => {
    const s = liveStream();
    relay.reply(s.response);
    ask('林渊会什么？');
    s.push(sse('delta', { content: '<!--小栖思考-->\n想一想' }));
    await vi.waitFor(() => expect($('#aiAssistantStopBtn')).not.toBeNull());
    $('#aiAssistantStopBtn')!.click();
    await settled(0);
    expect(messages()).toHaveLength(0);
    expect($<HTMLTextAreaElement>('#aiAssistantInput')!.value).toBe('林渊会什么？');
    expect($('#aiXqNotice')!.textContent).toBe('已停止生成，提问已放回输入框');
    expect(stored(book).messages).toEqual([]);
    expect(stored(book).title).toBe('新对话');
  });

  it('regenerating the first answer asks again with an empty history and drops what followed', async () => {
    relay.reply(answerStream('一', '第一答'), answerStream('二', '第二答'));
    ask('第一问');
    await settled(1);
    ask('第二问');
    await settled(2);
    expect(userMessages(relay.calls[1]).map((m) => m.content)).toEqual(['第一问', '第一答', '第二问']);

    relay.reply(answerStream('重来', '新的第一答'));
    messages()[1].querySelector<HTMLButtonElement>('[data-act="regenerate"]')!.click();
    await vi.waitFor(() => expect(relay.calls).toHaveLength(3));
    await settled(1);
    expect(userMessages(relay.calls[2])).toEqual([{ role: 'user', content: '第一问' }]);
    expect(messages().map((m) => m.querySelector('.xq-msg__text, .xq-answer')!.textContent!.trim())).toEqual(['第一问', '新的第一答']);
  });

  it('sends a quoted passage with the next question and records feedback', async () => {
    relay.reply(answerStream('想', '林渊下山历练，途中结识苏晚。'), answerStream('再想', '苏晚是药谷弟子。'));
    ask('林渊做了什么？');
    await settled(1);
    // select part of the answer and press the floating 引用 button
    const text = [...lastAssistant().querySelector('.xq-answer p')!.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.includes('苏晚'))!;
    const range = document.createRange();
    range.setStart(text, 7);
    range.setEnd(text, 13);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    $('#aiAssistantMessages')!.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    await vi.waitFor(() => expect($('#aiXqQuoteSelectionBtn')).not.toBeNull());
    $('#aiXqQuoteSelectionBtn')!.click();
    await vi.waitFor(() => expect($('#aiXqQuoteBar span')!.textContent).toBe('途中结识苏晚'));

    ask('她和林渊是什么关系？');
    await settled(2);
    expect(userMessages(relay.calls[1]).at(-1)!.content).toBe('【创世主引用的上文】\n途中结识苏晚\n\n【追问】\n她和林渊是什么关系？');
    expect($('#aiXqQuoteBar')).toBeNull();
    expect(messages()[2].querySelector('.xq-msg__quote')!.textContent).toBe('途中结识苏晚');

    lastAssistant().querySelector<HTMLButtonElement>('[data-act="bad_cite"]')!.click();
    await vi.waitFor(() => expect(lastAssistant().querySelector('.xq-feedback-done')!.textContent).toBe('已记录反馈'));
    const feedback = JSON.parse(localStorage.getItem('vellam_xq_retrieval_feedback_v1')!)[book.id];
    expect(feedback.entries).toHaveProperty('character_lin', 1);
    expect(feedback.lastReason).toBe('bad_cite');
  });
});

describe('chapter summaries', () => {
  it('generates the missing group after confirmation and shows it ready', async () => {
    $('#aiXqToggleConfig')!.click();
    await vi.waitFor(() => expect($('#aiXqSummaryStatus')!.textContent).toBe('章节摘要：0/1 组已就绪（待生成 1）'));
    relay.reply(json(200, { content: '林渊拜入青山门后下山历练。' }));
    $('#aiXqGenSummaryBtn')!.click();
    expect(await takeDialog()).toBe('将为 1 组章节（每组约 10 章）生成摘要，是否继续？');
    await vi.waitFor(() => expect($('#aiXqSummaryStatus')!.textContent).toBe('章节摘要：1/1 组已就绪'));
    expect(relay.calls[0].url).toMatch(/\/api\/v1\/client\/ai\/chat$/);
    expect(document.getElementById('vellamAppToast')!.textContent).toBe('章节摘要已更新');
    $('#aiXqGenSummaryBtn')!.click();
    await vi.waitFor(() => expect(document.getElementById('vellamAppToast')!.textContent).toBe('章节摘要已是最新'));
  });
});

describe('when the assistant cannot answer', () => {
  it.each([
    ['signed out', async () => { const { signOut } = await import('../../../../../src/services'); signOut(); }, '请登入。'],
    ['the switch off', () => assistantReady({ 'ai.assistant': { enabled: false, label: '小栖' } }), '小栖功能暂未开放，请稍后再试。'],
  ])('%s: posts the notice without asking', async (_, setup, notice) => {
    await setup();
    ask('林渊是谁？');
    await vi.waitFor(() => expect(lastAssistant()?.querySelector('.xq-answer')!.textContent!.trim()).toBe(notice));
    expect(relay.calls).toHaveLength(0);
    document.querySelector<HTMLButtonElement>('#vellamAppDialog .vellam-app-dialog__ok')?.click();
  });

  it('says a service without an upstream in Chinese', async () => {
    relay.reply(json(503, { code: 'AI_NOT_CONFIGURED', error: 'AI 功能暂不可用，请联系管理员' }));
    ask('林渊是谁？');
    await settled(1);
    expect(lastAssistant().querySelector('.xq-answer')!.textContent!.trim()).toBe('⚠ AI 功能暂不可用，请联系管理员');
  });

  it('an induction request without an induction handler says it is not open yet', async () => {
    ask('归纳第1章的角色卡');
    await vi.waitFor(() => expect(lastAssistant()?.querySelector('.xq-answer')!.textContent).toContain('暂未开放'));
    expect(lastAssistant().querySelector('.xq-answer')!.textContent!.trim()).toBe(INDUCTION_UNAVAILABLE);
    expect(relay.calls).toHaveLength(0);
    expect($('#aiXqSmartSummaryBtn')).toBeNull();
  });
});

describe('induction through a registered handler', () => {
  it('locks the written module while the result is written', async () => {
    let finishWrite!: () => void;
    const unregister = registerInductionHandler({
      prompts: () => ({ chatLine: '归纳所选正文的角色卡', internalQuestion: '请归纳角色' }),
      answer: async () => ({ reply: '## 林渊\n定位：主角', rawReply: '{"characters":[]}', thinkingText: '', sources: '', segmented: false }),
      write: async ({ report }) => {
        report(1, 2, '角色卡待编辑区', '林渊');
        await new Promise<void>((r) => { finishWrite = r; });
        return { ok: true, message: '已写入 1 张角色卡' };
      },
    });
    try {
      ask('归纳第1章的角色卡');
      await answerQuestions({ skillTreeIntro: 'no', directWrite: 'yes', chips: 'skip' });
      await vi.waitFor(() => expect(lastAssistant().querySelector('.xq-write__status')?.textContent).toBe('正在写入角色卡待编辑区（1/2）：林渊'));
      // the sidebar item is marked; clicking it tells why and stays in the assistant
      const nav = $<HTMLButtonElement>('.sidebar-item[data-module="character"]')!;
      expect(nav.classList.contains('nav-item--write-locked')).toBe(true);
      nav.click();
      await vi.waitFor(() => expect(document.getElementById('vellamAppToast')?.textContent).toBe('小栖正在将结果写入角色卡功能区，请稍候'));
      expect(getCurrentModule()).toBe('aiAssistant');
      expect(await switchModule('setting')).toBeFalsy();
      finishWrite();
      await settled(1);
      expect(lastAssistant().querySelector('.xq-write__status')!.textContent).toBe('已写入 1 张角色卡');
      const user = stored(book).messages[0];
      expect(user.contextOpts).toMatchObject({ smartSummaryAction: 'characters', bodyChapterIds: ['ch1'] });
      await switchModule('character');
      expect(getCurrentModule()).toBe('character');
    } finally {
      unregister();
    }
  });
});
