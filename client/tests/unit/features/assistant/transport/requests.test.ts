import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { aiChat, aiChatStream, type StreamDelta } from '../../../../../src/features/assistant/transport';
import { signedIn } from '../../../../../src/services';
import { assistantReady, enc, json, resetPage, sse, streamReply, takeDialog, useConfig, type FakeRelay } from '../relay-fixture';

let relay: FakeRelay;
const ask = [{ role: 'user' as const, content: '林晚是谁？' }];

beforeEach(() => {
  relay = resetPage();
  assistantReady();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('stream reading', () => {
  const ch = enc.encode('栖'); // three bytes
  const half = (s: string, at: number) => [s.slice(0, at), s.slice(at)];
  const crlf = sse('delta', { content: '甲' }, '\r\n') + sse('delta', { content: '乙' }, '\r\n');

  it.each<[string, (string | Uint8Array)[], string]>([
    ['deltas only, no done: the concatenation', [sse('delta', { content: '林晚' }), sse('delta', { content: '是主角' })], '林晚是主角'],
    ['a character split across chunks', [
      enc.encode('event: delta\ndata: {"content":"小'), ch.slice(0, 1), ch.slice(1, 2), ch.slice(2), enc.encode('"}\n\n'),
    ], '小栖'],
    ['the blank line split across chunks', [...half(sse('delta', { content: 'A' }), sse('delta', { content: 'A' }).length - 1), sse('delta', { content: 'B' })], 'AB'],
    ['CRLF framing', [crlf], '甲乙'],
    ['CRLF framing with CR and LF in different chunks', crlf.split(/(?<=\r)/), '甲乙'],
    ['comments, unknown events, bad JSON and data-less events are skipped', [
      ': keep-alive\n\n', 'event: ping\ndata: {"content":"x"}\n\n', 'event: delta\ndata: {oops\n\n', 'event: delta\n\n',
      'event: delta\ndata: {"content":\ndata: "正文"}\n\n',
    ], '正文'],
    ['a last event without the closing blank line', ['event: delta\ndata: {"content":"尾"}'], '尾'],
    ['done replaces the streamed answer', [sse('delta', { content: '草' }), sse('done', { content: '定稿' })], '定稿'],
    ['an empty done keeps the streamed answer', [sse('delta', { content: '保留' }), sse('done', { content: '', reasoningContent: '' })], '保留'],
  ])('%s', async (_name, chunks, expected) => {
    relay.reply(streamReply(chunks));
    expect((await aiChatStream(ask, { feature: 'ai.assistant' })).content).toBe(expected);
  });

  it('reports every delta with the running totals and hands the reasoning to its sink', async () => {
    relay.reply(streamReply([
      sse('delta', { reasoningContent: '先查' }), sse('delta', { reasoningContent: '角色卡', content: '答' }), sse('delta', { content: '案' }),
    ]));
    const seen: StreamDelta[] = [];
    const sink = vi.fn();
    const r = await aiChatStream(ask, { onDelta: (d) => seen.push(d), onReasoning: sink });
    expect(r).toEqual({ content: '答案', reasoningContent: '先查角色卡' });
    expect(seen.at(1)).toEqual({ content: '答', reasoningContent: '角色卡', fullContent: '答', fullReasoning: '先查角色卡' });
    expect(sink).toHaveBeenCalledWith('先查角色卡');
  });

  it.each<[string, (string | Uint8Array)[], string]>([
    ['an error event', [sse('delta', { content: '半' }), sse('error', { message: '上游中断', error: 'x' })], '上游中断'],
    ['an error event without text', [sse('error', {})], '流式请求失败'],
    ['nothing at all', [': ping\n\n', sse('done', {})], 'AI 返回内容为空'],
    ['only whitespace', [sse('delta', { content: '  \n' })], 'AI 返回内容为空'],
  ])('fails on %s', async (_name, chunks, message) => {
    relay.reply(streamReply(chunks));
    await expect(aiChatStream(ask)).rejects.toThrow(message);
  });

  it('a reply without a body is not a stream', async () => {
    relay.reply(new Response(null, { status: 200 }));
    await expect(aiChatStream(ask)).rejects.toThrow('流式响应不可用');
  });
});

describe('the request', () => {
  it('posts the body with its defaults and the stream headers to the relay', async () => {
    relay.reply(streamReply([sse('delta', { content: 'ok' })]));
    await aiChatStream(ask);
    const [call] = relay.calls;
    expect(call.url).toBe('http://127.0.0.1:8787/api/v1/client/ai/chat/stream');
    expect(call.body).toEqual({ feature: 'ai.generic', messages: ask, temperature: 0.7, maxTokens: 3000 });
    expect(call.headers).toMatchObject({
      Accept: 'text/event-stream', Authorization: 'Bearer tok-ai', 'Content-Type': 'application/json',
      'X-Client-Id': localStorage.getItem('vellam_client_id'), 'X-App-Channel': 'web',
    });
  });

  it('a single answer sends the caller\'s values and reads content and reasoning', async () => {
    relay.reply(json(200, { content: '摘要', reasoning_content: '  想一想 ' }));
    const sink = vi.fn();
    const out = await aiChat(ask, { feature: 'ai.assistant', temperature: 0.15, maxTokens: 2200, modelRole: 'scan', onReasoning: sink });
    expect(out).toBe('摘要');
    expect(sink).toHaveBeenCalledWith('想一想');
    expect(relay.calls[0].url).toBe('http://127.0.0.1:8787/api/v1/client/ai/chat');
    expect(relay.calls[0].body).toMatchObject({ feature: 'ai.assistant', temperature: 0.15, maxTokens: 2200, modelRole: 'scan' });
    expect(relay.calls[0].headers.Accept).toBeUndefined();
  });

  it('a blank single answer fails', async () => {
    relay.reply(json(200, { content: '   ' }));
    await expect(aiChat(ask)).rejects.toThrow('AI 返回内容为空');
  });

  it('a success asks the configuration to refresh', async () => {
    const heard = vi.fn();
    window.addEventListener('vellam:usage-changed', heard, { once: true });
    relay.reply(json(200, { content: '好' }));
    await aiChat(ask);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe('failed replies', () => {
  it.each<[number, unknown, string]>([
    [403, { code: 'FEATURE_DISABLED', error: 'off' }, '该功能已被管理员关闭'],
    [400, { code: 'USER_DISABLED' }, '账号已被禁用，请联系客服'],
    [401, { code: 'AUTH_REQUIRED' }, '请先登录后再使用 AI 功能'],
    [429, { code: 'RATE_LIMIT', retry_after: 30 }, '操作过于频繁，请稍后再试'],
    [503, { code: 'MAINTENANCE', message: '今晚升级' }, '今晚升级'],
    [503, { code: 'AI_NOT_CONFIGURED', error: 'AI upstream is not configured' }, 'AI 功能暂不可用，请联系管理员'],
    [503, { code: 'AI_NOT_CONFIGURED', error: '管理员尚未配置 AI 服务' }, '管理员尚未配置 AI 服务'],
    [502, { code: 'UPSTREAM_ERROR' }, 'AI 服务暂时不可用，请稍后再试'],
    [502, { code: 'EMPTY_RESPONSE', error: 'x' }, 'AI 返回内容为空，请重试'],
    [500, { code: 'SERVER_ERROR', message: '数据库忙' }, '数据库忙'],
    [403, {}, '该功能已被管理员关闭'],
    [429, { error: 'x' }, '调用次数已达上限，请稍后再试'],
    [502, '<html>bad gateway</html>', 'AI 服务暂时不可用，请稍后再试'],
    [503, undefined, '系统维护中，请稍后再试'],
    [418, { message: '茶壶' }, '茶壶'],
    [500, undefined, '请求失败 (500)'],
  ])('%i %j', async (status, body, message) => {
    relay.reply(json(status, body));
    await expect(aiChatStream(ask)).rejects.toThrow(message);
  });

  it('a revoked session signs out everywhere', async () => {
    relay.reply(json(401, { code: 'session_revoked', error: '账号已在别处登入' }));
    await expect(aiChat(ask)).rejects.toThrow('账号已在别处登入');
    expect(signedIn()).toBe(false);
  });
});

describe('the gate', () => {
  it('refuses before any request: signed out, maintenance, unavailable, feature off', async () => {
    resetPage();
    useConfig({ features: {}, ai: { mode: 'gateway' } });
    await expect(aiChat(ask)).rejects.toThrow('AI 功能暂不可用');
    expect(document.getElementById('userAuthSubmitBtn')).not.toBeNull();

    assistantReady();
    useConfig({ features: {}, ai: { mode: 'gateway' }, maintenance: { enabled: true, message: '' } });
    await expect(aiChat(ask)).rejects.toThrow('AI 功能暂不可用');
    expect(await takeDialog()).toBe('系统维护中，AI 功能暂不可用');

    useConfig({ features: {}, ai: {} });
    await expect(aiChat(ask)).rejects.toThrow('AI 功能暂不可用');
    expect(await takeDialog()).toBe('AI 功能暂不可用，请联系管理员');

    useConfig({ features: { 'ai.extract': { enabled: false, label: '章节提取' } }, ai: { provider: 'p1' } });
    await expect(aiChat(ask, { feature: 'ai.extract' })).rejects.toThrow('功能「章节提取」已关闭');
    expect(relay.calls).toHaveLength(0);
  });
});

describe('cancellation and time limits', () => {
  it('an already aborted signal cancels without a request; aborting mid-stream cancels the stream', async () => {
    const gone = new AbortController();
    gone.abort();
    await expect(aiChat(ask, { signal: gone.signal })).rejects.toThrow('请求已被手动取消');
    expect(relay.calls).toHaveLength(0);

    const stop = new AbortController();
    const released = vi.fn();
    relay.reply(streamReply([sse('delta', { content: '写到一半' })], { hang: true, onCancel: released }));
    const pending = aiChatStream(ask, { signal: stop.signal, onDelta: () => stop.abort() });
    await expect(pending).rejects.toThrow('请求已被手动取消');
    expect(released).toHaveBeenCalled(); // the body is let go, so the service can stop the upstream
  });

  it.each<[string, number | undefined, string]>([
    ['ai.assistant', 300_000, '请求超时（已等待 5 分钟）。资料较多时模型推理较慢，请缩小「知识库/正文」勾选范围后重试'],
    ['ai.assistant', undefined, '请求超时（已等待 2 分钟）'],
    ['ai.extract', 90_000, '请求超时，请稍后重试'],
  ])('%s with a limit of %s ms times out with its text', async (feature, timeoutMs, message) => {
    vi.useFakeTimers();
    relay.reply(streamReply([sse('delta', { content: '慢' })], { hang: true }));
    const pending = aiChatStream(ask, { feature, timeoutMs });
    const settled = expect(pending).rejects.toThrow(message);
    await vi.advanceTimersByTimeAsync((timeoutMs ?? 120_000) - 1);
    expect(relay.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await settled;
  });

  it('releases its timer and the link to the caller\'s signal when done', async () => {
    vi.useFakeTimers();
    const caller = new AbortController();
    relay.reply(json(200, { content: '快' }));
    await aiChat(ask, { signal: caller.signal, timeoutMs: 1000 });
    await vi.advanceTimersByTimeAsync(0); // the body reader's own zero-delay tick
    expect(vi.getTimerCount()).toBe(0);
    caller.abort(); // no effect on a finished request
  });
});
