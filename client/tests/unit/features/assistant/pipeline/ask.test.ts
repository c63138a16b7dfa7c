import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type Project } from '../../../../../src/core/model';
import { store } from '../../../../../src/core/store';
import { clearKnowledgeCache } from '../../../../../src/features/assistant/knowledge';
import {
  askAssistant, clearScanCache, historyMessages, scanCacheSize, scanPack, REPLY_SUGGEST_BODY, type AskProgress,
  type HistoryMessage,
} from '../../../../../src/features/assistant/pipeline';
import { assistantReady, deltas, json, resetPage, sse, streamReply, type Call, type FakeRelay } from '../relay-fixture';

const S = '<!--小栖思考-->';
const E = '<!--/小栖思考-->';

let relay: FakeRelay;
let project: Project;

/** The project "雾城"; questions about its body get a cast-less project so only the body can answer. */
function openProject(bodyChars = 0): void {
  project = createProject('雾城');
  if (!bodyChars) project.characters = [
    { id: 'c1', name: '林晚', affiliation: '回春堂', description: '雾城药师，外号「药娘」' },
    { id: 'c2', name: '沈舟', description: '雾城捕快' },
  ];
  if (!bodyChars) project.relations = [{ id: 'r1', sourceId: 'c1', targetId: 'c2', label: '旧识' }];
  // A chapter body long enough for the route under test: sentences that do not repeat.
  let body = '';
  for (let i = 0; body.length < bodyChars; i++) body += `第${i}段：雾城的钟楼在第${i}夜敲响，林晚提灯穿过第${i}条巷子。\n`;
  project.outlines = [{ id: 'ch1', title: '入城', content: body.slice(0, bodyChars), order: 0, columnId: null }];
  store.projects = [project];
  store.setCurrentProject(project.id);
  clearKnowledgeCache();
}

const streamCalls = () => relay.calls.filter((c) => c.url.endsWith('/chat/stream'));
const singleCalls = () => relay.calls.filter((c) => c.url.endsWith('/ai/chat'));
const messagesOf = (c: Call) => c.body.messages as { role: string; content: string }[];

beforeEach(() => {
  relay = resetPage();
  assistantReady();
  clearScanCache();
  openProject();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  store.projects = [];
  store.setCurrentProject(null);
});

describe('the fast route', () => {
  it('answers from one pack: prompt, history, streamed thinking then answer, sources and entry ids', async () => {
    relay.reply(deltas(`${S}\n查角色卡：林晚`, `\n${E}\n## 结论\n`, '林晚是回春堂的药师。'));
    const phases: AskProgress[] = [];
    const prior: HistoryMessage[] = [{ role: 'user', content: '沈舟呢？' }, { role: 'assistant', content: '沈舟是捕快。' }];
    const r = await askAssistant({ question: '林晚是谁？', options: { chipIds: ['character'] }, priorHistory: prior, onProgress: (p) => phases.push(p) });

    expect(r.reply).toBe('## 结论\n林晚是回春堂的药师。');
    expect(r.stats).toMatchObject({ route: 'fast', routeLabel: '快路径（常规模式）' });
    expect(r.retrievalEntryIds).toContain('character_c1');
    expect(r.thinkingView.narrative).toBe('查角色卡：林晚');
    expect(r.thinkingView.sources).toContain('- [角色] 林晚');
    expect(JSON.parse(r.thinkingText)).toMatchObject({ v: 1, narrative: '查角色卡：林晚' });

    const [call] = streamCalls();
    expect(call.body).toMatchObject({ feature: 'ai.assistant', temperature: 0.35, maxTokens: 3200 });
    const msgs = messagesOf(call);
    expect(msgs.map((m) => m.role)).toEqual(['system', 'user', 'assistant', 'user']);
    expect(msgs[0].content).toContain('【小栖芯片 · 角色塑形】');
    expect(msgs[0].content).toMatch(/【项目资料】\n# 项目：雾城[\s\S]*- \[角色\] 林晚/);
    expect(msgs[3].content).toBe('林晚是谁？');

    const seq = phases.map((p) => p.phase);
    expect(seq[0]).toBe('start');
    expect(seq.indexOf('reasoning_stream')).toBeLessThan(seq.indexOf('answer_stream'));
    expect(phases.find((p) => p.phase === 'answer_stream')).toMatchObject({ streamPhase: 'answer', streamAnswer: '## 结论' });
    expect(seq.at(-1)).toBe('done');
  });

  it('a model that ignores the markers, framed with CRLF, still gives its answer', async () => {
    relay.reply(streamReply([sse('delta', { content: '好的，林晚是' }, '\r\n'), sse('delta', { content: '药师。' }, '\r\n')]));
    const r = await askAssistant({ question: '林晚是谁？' });
    expect(r.reply).toBe('好的，林晚是药师。');
    expect(r.thinkingView.narrative).toMatch(/^我先在项目的.*中，用关键词检索查找与「林晚是谁？」相关的内容/);
  });

  it('<think> blocks go to the thinking, not the answer', async () => {
    relay.reply(deltas('<think>先看角色卡', '</think>林晚是药师。'));
    const r = await askAssistant({ question: '林晚是谁？' });
    expect(r).toMatchObject({ reply: '林晚是药师。', thinkingView: { narrative: '先看角色卡' } });
  });
});

describe('the knowledge base misses', () => {
  it('a body question with no chapter ticked gets the miss reply without any request', async () => {
    openProject(100);
    const r = await askAssistant({ question: '第3章写了什么' });
    expect(r.reply).toBe(REPLY_SUGGEST_BODY);
    expect(r.stats).toMatchObject({ route: 'tiered', routeLabel: '知识库未命中' });
    expect(r.thinkingView.narrative).toContain('目前未勾选正文');
    expect(relay.calls).toHaveLength(0);
  });
});

describe('the local and slow routes', () => {
  it('normal mode answers a large body from the local excerpt', async () => {
    openProject(30000);
    relay.reply(deltas(`${S}读摘录${E}林晚入城。`));
    const r = await askAssistant({ question: '第1章写了什么', options: { bodyChapterIds: ['ch1'] } });
    expect(r.stats).toMatchObject({ route: 'local', routeLabel: '常规模式', localPreprocess: true, excerptPacks: 1 });
    const system = messagesOf(streamCalls()[0])[0].content;
    expect(system).toContain('下方【资料摘录】');
    expect(system).toContain('（当前为常规模式：若答案不够完整，可开启「超频模式」后重试。）');
    expect(r.thinkingView.sources.length).toBeLessThan(12200);
  });

  it('deep read scans three of the packs two at a time, cites the hits, and reuses scans for the same question', async () => {
    openProject(100000);
    let inFlight = 0;
    let maxInFlight = 0;
    const scan = (text: string) => async () => {
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 5));
      inFlight--;
      return json(200, { content: text });
    };
    relay.reply(scan('[正文] 林晚提灯'), scan('本包无相关内容'), scan('[正文] 钟楼敲响'), deltas(`${S}串联${E}林晚夜里提灯。`));
    const opts = { bodyChapterIds: ['ch1'], deepRead: true };
    const r = await askAssistant({ question: '林晚在第1章做了什么', options: opts });

    expect(singleCalls()).toHaveLength(3);
    expect(maxInFlight).toBe(2);
    expect(singleCalls()[0].body).toMatchObject({ modelRole: 'scan', temperature: 0.15, maxTokens: 2200, feature: 'ai.assistant' });
    // 100000 characters of body make more packs than the three scanned.
    expect(r.stats).toMatchObject({ route: 'slow', routeLabel: '超频模式', scanPacks: 3, excerptPacks: 2, scanParallel: 2 });
    expect(r.stats.scanTruncated).toBe((r.stats.packCount ?? 0) - 3);
    expect(r.thinkingView.sources).toBe('--- 资料包 1/3 ---\n[正文] 林晚提灯\n\n--- 资料包 3/3 ---\n[正文] 钟楼敲响\n\n'
      + '（说明：项目资料量较大，本次仅处理了部分内容；若答案不完整可缩小引用范围后重试。）');
    expect(messagesOf(streamCalls()[0])[0].content).toContain('【资料摘录】\n--- 资料包 1/3 ---');
    expect(r.thinkingView.narrative).toBe('串联');

    relay.reply(deltas('再答一次。'));
    await askAssistant({ question: '  林晚在第1章做了什么 ', options: opts });
    expect(singleCalls()).toHaveLength(3);
  });

  it('a failed scan fails the answer and abandons its neighbour', async () => {
    openProject(100000);
    let neighbour: AbortSignal | undefined;
    relay.reply(json(500, { code: 'UPSTREAM_ERROR' }), (call) => {
      neighbour = call.init.signal ?? undefined;
      return new Promise<Response>(() => {});
    });
    await expect(askAssistant({ question: '林晚在第1章做了什么', options: { bodyChapterIds: ['ch1'], deepRead: true } }))
      .rejects.toThrow('AI 服务暂时不可用，请稍后再试');
    expect(neighbour?.aborted).toBe(true);
    expect(streamCalls()).toHaveLength(0);
  });
});

describe('the scan cache', () => {
  it('keeps 80 replies for ten minutes, dropping the oldest', async () => {
    let t = 1_000_000;
    const ctx = { projectId: 'p', scopeKey: 'k', now: () => t };
    for (let i = 0; i <= 80; i++) relay.reply(json(200, { content: ` 摘录${i} ` }));
    for (let i = 0; i <= 80; i++) await scanPack('问题', `包${i}`, i, ctx);
    expect(scanCacheSize()).toBe(80);
    expect(await scanPack('问题', '包80', 80, ctx)).toBe('摘录80');
    expect(singleCalls()).toHaveLength(81);

    relay.reply(json(200, { content: '重新读' }), json(200, { content: '过期重读' }));
    expect(await scanPack('问题', '包0', 0, ctx)).toBe('重新读'); // dropped as the oldest
    t += 600_000;
    expect(await scanPack('问题', '包80', 80, ctx)).toBe('过期重读');
    expect(singleCalls()).toHaveLength(83);
  });
});

describe('the quality check', () => {
  const ask = () => askAssistant({ question: '林晚是谁？', options: { qualityCheck: true } });

  it.each<[string, Response, string]>([
    ['a verdict without JSON leaves the answer', json(200, { content: '我觉得没问题' }), '林晚是药师。'],
    ['a failed verdict appends its warning', json(200, { content: '{"ok":false,"reason":"未提及回春堂"}' }),
      '林晚是药师。\n\n（质检提示：未提及回春堂；请对照「思考过程」中的引用核对。）'],
    ['a failed check keeps the answer, marked unchecked', json(502, {}), '林晚是药师。\n\n（质检未完成：AI 服务暂时不可用，请稍后再试）'],
  ])('%s', async (_name, verdict, reply) => {
    relay.reply(deltas(`${S}想${E}林晚是药师。`), verdict);
    const r = await ask();
    expect(r.reply).toBe(reply);
    const check = messagesOf(singleCalls()[0])[0].content;
    expect(check).toMatch(/^你是回答质检员。[\s\S]*用户问题：林晚是谁？\n\n依据摘录：（以下为相关项目资料摘录）[\s\S]*助手回答：林晚是药师。\n\n只输出一行 JSON/);
    expect(singleCalls()[0].body).toMatchObject({ temperature: 0.1, maxTokens: 280 });
  });

  it('stopping during the check still stops the answer', async () => {
    const stop = new AbortController();
    relay.reply(deltas(`${S}想${E}林晚是药师。`), () => {
      stop.abort();
      return new Promise<Response>(() => {});
    });
    await expect(askAssistant({ question: '林晚是谁？', options: { qualityCheck: true }, signal: stop.signal })).rejects.toThrow('请求已被手动取消');
  });
});

describe('history', () => {
  it('keeps the newest messages within the character budget, quotes and internal questions included', () => {
    const long = (n: number) => `${n}`.padEnd(1000, '。');
    const prior: HistoryMessage[] = Array.from({ length: 40 }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: long(i) }));
    prior.push({ role: 'user', content: '看得见的问题', contextOpts: { internalQuestion: '模型看到的问题' }, quote: { text: '他说：\r\n\r\n\r\n走吧' } });
    const sent = historyMessages(prior, 16000);
    expect(sent.reduce((n, m) => n + m.content.length, 0)).toBeLessThanOrEqual(16000);
    expect(sent.at(-1)!.content).toBe('【创世主引用的上文】\n他说：\n\n走吧\n\n【追问】\n模型看到的问题');
    expect(sent.at(-2)!.content.startsWith('39')).toBe(true);
    expect(sent.length).toBe(16);

    expect(historyMessages([{ role: 'user', content: 'x'.repeat(20000) }], 16000)[0].content).toHaveLength(16000);
  });
});
