// The questionnaire engine and its questions inside the assistant workbench, against a scripted
// relay (the AI service is the only stand-in).
import { render } from 'lit-html';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type Character, type OutlineItem, type Project } from '../../../../../src/core/model';
import { switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import { installComingModules } from '../../../../../src/features/coming-modules';
import { installAssistantWorkbench, registerInductionHandler, type InductionHandler } from '../../../../../src/features/assistant/workbench';
import {
  ChoicePrompt, CHOICE_VISIBILITY_EVENT, messageTemplate, searchSteps, type ChoiceResults,
} from '../../../../../src/features/assistant/questionnaire';
import { assistantReady, deltas, resetPage, type FakeRelay } from '../relay-fixture';

const $ = <T extends Element = HTMLElement>(sel: string, root: ParentNode = document) => root.querySelector<T>(sel);
const click = (sel: string, root: ParentNode = document) => $<HTMLButtonElement>(sel, root)!.click();
const toastText = () => document.getElementById('vellamAppToast')?.textContent ?? '';

describe('the choice prompt', () => {
  let host: HTMLElement;
  let prompt: ChoicePrompt;
  let done: ChoiceResults | null;
  beforeEach(() => {
    document.body.innerHTML = '<div id="host"></div>';
    host = $('#host')!;
    prompt = new ChoicePrompt();
    done = null;
  });

  it('goes back and forward, and a new earlier answer discards the later ones', () => {
    prompt.open(host, { steps: searchSteps(), onComplete: (r) => { done = r; } });
    expect($('.xq-choice__nav', host)!.getAttribute('aria-label')).toBe('第 1 题，共 2 题');
    expect($<HTMLButtonElement>('.xq-choice__prev', host)!.disabled).toBe(true);
    expect($<HTMLButtonElement>('.xq-choice__next', host)!.disabled).toBe(true);
    click('[data-choice="modify"]', host);
    expect($('.xq-choice__message', host)!.textContent).toBe('请选择修改类型');
    click('.xq-choice__prev', host);
    expect($('.xq-choice__pos', host)!.textContent).toBe('1/2');
    click('.xq-choice__next', host); // the second step was reached: ▶ goes there again
    expect($('.xq-choice__pos', host)!.textContent).toBe('2/2');
    click('[data-choice="sentence"]', host);
    expect(done).toEqual({ intent: { picked: 'modify' }, modifyType: { picked: 'sentence' } });

    // 修改, back, then 查找: the modification type is dropped and its step skipped
    prompt.open(host, { steps: searchSteps(), onComplete: (r) => { done = r; } });
    click('[data-choice="modify"]', host);
    click('.xq-choice__prev', host);
    click('[data-choice="find"]', host);
    expect(done).toEqual({ intent: { picked: 'find' } });
    expect(host.textContent).toBe('');
  });

  it('keeps a checkbox step open until a chip is ticked', () => {
    prompt.open(host, {
      steps: [{ id: 'chips', type: 'checkbox', message: '选芯片', options: [{ id: 'edit', label: '文稿润色' }, { id: 'theme', label: '主题思辨', checked: false }] }],
      onComplete: (r) => { done = r; },
    });
    const box = (id: string) => $<HTMLInputElement>(`input[data-option-id="${id}"]`, host)!;
    expect([box('edit').checked, box('theme').checked]).toEqual([true, false]);
    box('edit').click();
    click('[data-choice="confirm"]', host);
    expect(done).toBeNull();
    expect(toastText()).toBe('请至少勾选一枚芯片，或选择「保持当前芯片」');
    box('theme').click();
    click('[data-choice="confirm"]', host);
    expect(done).toEqual({ chips: { applied: true, chipIds: ['theme'] } });
  });

  it('shows one yes/no step as 1/1, tells the page it is visible, and cancels', () => {
    const seen: boolean[] = [];
    const onVis = (e: Event) => seen.push((e as CustomEvent<{ visible: boolean }>).detail.visible);
    window.addEventListener(CHOICE_VISIBILITY_EVENT, onVis);
    let cancelled = false;
    let refuse = true;
    prompt.open(host, { steps: [{ id: 'go', message: '继续？', beforeYes: () => !refuse }], onComplete: (r) => { done = r; }, onCancel: () => { cancelled = true; } });
    expect($('.xq-choice__pos', host)!.textContent).toBe('1/1');
    expect($('.xq-choice__nav', host)).toBeNull();
    expect([...host.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['是的', '不用了']);
    click('[data-choice="yes"]', host);
    expect(done).toBeNull(); // refused by beforeYes: the step stays
    prompt.cancel();
    expect(cancelled).toBe(true);
    expect(seen).toEqual([true, false]);
    refuse = false;
    prompt.open(host, { steps: [{ id: 'go', message: '继续？', beforeYes: () => !refuse }], onComplete: (r) => { done = r; } });
    click('[data-choice="yes"]', host);
    expect(done).toEqual({ go: true });
    window.removeEventListener(CHOICE_VISIBILITY_EVENT, onVis);
    // nothing to ask: completes at once with no answers
    expect(prompt.open(host, { steps: [null, { message: '' }], onComplete: (r) => { done = r; } })).toBe(false);
    expect(done).toEqual({});
  });

  it('never reads message parts as markup', () => {
    const el = document.createElement('div');
    render(messageTemplate(['你已启用', { bold: '<img src=x onerror="alert(1)">' }, '。\n\n<b>第二段</b>']), el);
    expect(el.querySelector('img, b')).toBeNull();
    expect([...el.querySelectorAll('p')].map((p) => p.textContent)).toEqual(['你已启用<img src=x onerror="alert(1)">。', '<b>第二段</b>']);
    expect(el.querySelector('strong')!.textContent).toBe('<img src=x onerror="alert(1)">');
  });
});

// ---- in the workbench ------------------------------------------------------------------------

let relay: FakeRelay;
let book: Project;
const ask = (text: string) => {
  const input = $<HTMLTextAreaElement>('#aiAssistantInput')!;
  input.value = text;
  input.dispatchEvent(new Event('input'));
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
};
const step = () => $('#aiXqChoicePrompt .xq-choice');
const sessionOf = (p: Project) => (p.xiaoqi?.assistantChat as { sessions: { messages: Record<string, unknown>[] }[] }).sessions[0];
const answer = (text: string) => deltas(`<!--小栖思考-->\n查阅\n<!--/小栖思考-->\n${text}`);
const idle = () => vi.waitFor(() => {
  expect($('.xq-msg.is-live')).toBeNull();
  expect($('#aiAssistantSendBtn')).not.toBeNull();
});

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installAssistantWorkbench();
});

async function openBook(messages: Record<string, unknown>[] = []): Promise<void> {
  relay = resetPage();
  vi.stubGlobal('fetch', (url: string, init: RequestInit) =>
    (String(url).includes('/api/v1/client/ai/') ? relay.fetch(url, init) : Promise.resolve(new Response('', { status: 404 }))));
  assistantReady();
  document.body.innerHTML = `<div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>`;
  book = createProject('青山记');
  const chapter = (id: string, order: number, content: string): OutlineItem =>
    ({ id, title: `第${order}章`, content, summary: '', order, parentId: null, columnId: null, volumeId: null });
  book.outlines = [chapter('ch1', 1, '林渊拜入青山门。'), chapter('ch2', 2, '林渊下山。')];
  book.characters = [{ id: 'lin', name: '林渊', description: '少年剑客' } as Character];
  if (messages.length) {
    book.xiaoqi = { assistantChat: { version: 2, activeSessionId: 's1', sessions: [{ id: 's1', title: '旧话题', messages }] } };
  }
  store.projects = [book];
  store.setCurrentProject(book.id);
  setCurrentModule(null);
  await switchModule('aiAssistant');
}

describe('questions in the workbench', () => {
  let unregister: (() => void) | null = null;
  afterEach(() => { unregister?.(); unregister = null; });

  it('asks the skill-tree introduction again after a cancelled questionnaire', async () => {
    await openBook();
    const handler: InductionHandler = {
      prompts: () => ({ chatLine: '归纳技能树', internalQuestion: '请归纳技能' }),
      answer: async () => ({ reply: '## 剑心', rawReply: '## 剑心', thinkingText: '', sources: '', segmented: false }),
      write: async () => ({ ok: true, message: '已写入' }),
    };
    unregister = registerInductionHandler(handler);
    ask('归纳第1章的技能树');
    await vi.waitFor(() => expect(step()?.getAttribute('data-step-id')).toBe('skillTreeIntro'));
    expect($('#aiXqChoicePrompt')!.textContent).toContain('本次是否要尝试构建技能树？');
    await vi.waitFor(() => expect($('#aiXqScopeHint')!.hidden).toBe(true));
    click('#aiAssistantStopBtn'); // the stop button cancels the questionnaire
    await vi.waitFor(() => expect($('#aiXqNotice')?.textContent).toBe('已取消提问，可继续编辑后发送'));
    expect(step()).toBeNull();
    expect(document.querySelectorAll('.xq-msg')).toHaveLength(0);

    ask('归纳第1章的技能树');
    await vi.waitFor(() => expect(step()?.getAttribute('data-step-id')).toBe('skillTreeIntro'));
    click('#aiXqChoicePrompt [data-choice="no"]');
    // declined for the skills action: nothing is sent, and it is not asked again
    await vi.waitFor(() => expect(toastText()).toContain('已跳过技能树归纳。'));
    expect(JSON.parse(localStorage.getItem('vellam_xiaoqi_smart_summary_prefs')!)).toEqual({ skillTreeIntroSeen: true, skillTreeDeferred: true });
    ask('归纳第1章的技能树');
    await vi.waitFor(() => expect(step()?.getAttribute('data-step-id')).toBe('chips'));
  });

  it('offers deep read after a dissatisfied follow-up to a saving-mode answer only', async () => {
    await openBook([
      { id: 'u1', role: 'user', content: '林渊是谁？' },
      { id: 'a1', role: 'assistant', content: '林渊是剑客。', assistMeta: { savingMode: true } },
    ]);
    relay.reply(answer('不知道。'));
    ask('不好意思，林渊的师父是谁？');
    await vi.waitFor(() => expect(sessionOf(book).messages.at(-1)).toMatchObject({ role: 'assistant', content: '不知道。' }));
    expect(step()).toBeNull();

    // the last answer (read normally) does not qualify; mark it as read in saving mode
    const stored = sessionOf(book).messages;
    await openBook([...stored.slice(0, -1), { ...stored.at(-1)!, assistMeta: { savingMode: true } }]);
    ask('不太对，重新生成');
    await vi.waitFor(() => expect(step()?.getAttribute('data-step-id')).toBe('turboRetry'));
    expect(step()!.textContent).toContain('上次为常规模式，阅读范围可能不如超频全面');
    relay.reply(answer('林渊的师父是青山掌门。'));
    click('#aiXqChoicePrompt [data-choice="yes"]');
    await vi.waitFor(() => expect(relay.calls).toHaveLength(1));
    await idle();
    await vi.waitFor(() => expect($('#aiXqTurboBtn')!.getAttribute('aria-pressed')).toBe('true'));
    expect($<HTMLTextAreaElement>('#aiAssistantInput')!.value).toBe('');
    // the last question was asked again (not the complaint)
    const last = (relay.calls[0].body.messages as { content: string }[]).at(-1)!.content;
    expect(last).toBe('不好意思，林渊的师父是谁？');

    // with deep read on, the same complaint is sent as it is
    relay.reply(answer('好的。'));
    ask('不太对，重新生成');
    await vi.waitFor(() => expect(relay.calls).toHaveLength(2));
    expect(step()).toBeNull();
  });

  it('guides a full-text find and sends it as a whole-book search', async () => {
    await openBook();
    click('#aiXqMoreBtn');
    click('#aiXqFullTextSearchBtn');
    await vi.waitFor(() => expect(step()?.textContent).toContain('是查找还是修改？'));
    click('#aiXqChoicePrompt [data-choice="find"]');
    const input = $<HTMLTextAreaElement>('#aiAssistantInput')!;
    await vi.waitFor(() => expect(input.value).toBe('小栖，帮我在全书正文里查找「」，并说明出现在第几章、相关原文片段。'));
    await vi.waitFor(() => expect($('#aiXqComposeScopeBar')!.textContent).toContain('全文查找修改 · 查找'));
    expect($('#aiXqScopeHint')!.textContent).toBe('小栖提示：请在输入框「」内填入要查找的词句，并补充大致需求。');
    ask(input.value);
    await vi.waitFor(() => expect($('#aiXqNotice')?.textContent).toBe('请先在「」内填入要查找的词句'));
    relay.reply(answer('出现在第1章。'));
    ask('小栖，帮我在全书正文里查找「青山」，并说明出现在第几章。');
    await vi.waitFor(() => expect(relay.calls).toHaveLength(1));
    await idle();
    expect(sessionOf(book).messages[0].contextOpts).toMatchObject({ bodyTidyAction: 'search', bodyChapterIds: ['ch1', 'ch2'] });

    // removing the pill switches the feature off; a story question stays an ordinary question
    click('#aiXqComposeScopeBar .xq-pill--search .xq-pill__remove');
    await vi.waitFor(() => expect($('#aiXqComposeScopeBar')!.textContent).not.toContain('全文查找修改'));
    relay.reply(answer('因为拜师。'));
    ask('第3章里林玄为什么改名？');
    await vi.waitFor(() => expect(relay.calls).toHaveLength(2));
    await idle();
    expect(sessionOf(book).messages[2].contextOpts).not.toHaveProperty('bodyTidyAction');
  });
});
