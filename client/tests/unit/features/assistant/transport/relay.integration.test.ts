// The transport against the real service's relay and the scripted fake upstream (the service
// binary from the build tree; skipped when it has not been built).
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { aiChat, aiChatStream } from '../../../../../src/features/assistant/transport';
import { splitThinking } from '../../../../../src/features/assistant/pipeline';
import { startSession } from '../../../../../src/services/session/session';
import { useConfig } from '../relay-fixture';

const root = path.resolve(__dirname, '../../../../../..');
const binary = process.env.VELLAM_SERVICE_BIN || path.join(root, 'build/service/vellam-service');
const upstreamScript = path.join(root, 'service/tests/fake_upstream/server.py');
const ask = [{ role: 'user' as const, content: '林晚是谁？' }];

let dataDir = '';
let serviceBase = '';
let upstreamBase = '';
const children: ChildProcess[] = [];
let upstreamLog = '';

function start(cmd: string, args: string[], onLine: (text: string) => void): Promise<number> {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let log = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start:\n${log}`)), 15000);
    const onData = (chunk: Buffer) => {
      log += chunk;
      onLine(String(chunk));
      const m = /"event":\s*"listening"[^\n]*"port":\s*(\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.on('exit', (code) => reject(new Error(`${cmd} exited (${code}):\n${log}`)));
  });
}

function admin(...args: string[]): void {
  const r = spawnSync(binary, ['--data-dir', dataDir, 'admin', ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`admin ${args.join(' ')}: ${r.stderr}`);
}

async function script(name: string): Promise<void> {
  const res = await fetch(`${upstreamBase}/_script`, { method: 'PUT', body: JSON.stringify({ name }) });
  expect(res.ok).toBe(true);
}

const post = (p: string, body: unknown) =>
  fetch(`${serviceBase}${p}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());

describe.skipIf(!fs.existsSync(binary))('the transport against the service relay', () => {
  let serviceLog = '';
  beforeAll(async () => {
    dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-relay-'));
    const upPort = await start('python3', [upstreamScript, '--port', '0', '--script', 'answer'], (t) => { upstreamLog += t; });
    upstreamBase = `http://127.0.0.1:${upPort}`;
    const port = await start(binary, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--local-codes'], (t) => { serviceLog += t; });
    serviceBase = `http://127.0.0.1:${port}`;
    // A writer with a session.
    await post('/api/v1/user/email/send', { email: 'relay@example.cn', purpose: 'register' });
    const codeLine = () => serviceLog.split('\n').find((l) => l.includes('"local_code"'));
    await vi.waitFor(() => expect(codeLine()).toBeTruthy());
    const { code } = JSON.parse(codeLine()!) as { code: string };
    const reg = await post('/api/v1/user/register', { nickname: '青山', email: 'relay@example.cn', password: 'qingshan-2025', confirmPassword: 'qingshan-2025', code });
    expect(typeof reg.token).toBe('string');
    localStorage.setItem('vellam_api_base', serviceBase);
    startSession(reg.token, { id: String(reg.user.id), nickname: '青山' });
  }, 30000);

  afterAll(() => {
    for (const c of children) c.kill('SIGTERM');
    fs.rmSync(dataDir, { recursive: true, force: true });
  });

  beforeEach(() => {
    localStorage.setItem('vellam_api_base', serviceBase);
    useConfig({ features: { 'ai.assistant': { enabled: true } }, ai: { mode: 'gateway' } });
  });

  // Runs first: the rest of the file uses the upstream it configures.
  it('says in Chinese that no upstream is configured', async () => {
    await expect(aiChatStream(ask, { feature: 'ai.assistant' })).rejects.toThrow('AI 功能暂不可用，请联系管理员');
    admin('ai', 'upstream', 'set', '--base', `${upstreamBase}/v1`, '--model', 'test', '--no-key');
  });

  it.each<[string, string, string]>([
    ['answer', '你好，创世主。这是测试回答。', ''],
    ['reasoning', '你好，创世主。这是测试回答。', '先查角色卡，再看细纲。'],
    ['crlf', '你好，创世主。这是测试回答。', ''],
    ['comments', '你好，创世主。', ''],
    ['split-utf8', '世界', ''],
  ])('streams the %s script', async (name, content, reasoning) => {
    await script(name);
    const r = await aiChatStream(ask, { feature: 'ai.assistant' });
    expect(r).toEqual({ content, reasoningContent: reasoning });
  });

  it('reads thinking markers and <think> blocks into thinking and answer', async () => {
    await script('markers');
    const m = await aiChatStream(ask, { feature: 'ai.assistant' });
    expect(splitThinking(m.content, m.reasoningContent, { final: true })).toEqual({ narrative: '推理', answer: '你好，创世主。这是测试回答。', phase: 'answer' });
    await script('think');
    const t = await aiChatStream(ask, { feature: 'ai.assistant' });
    expect(splitThinking(t.content, t.reasoningContent, { final: true })).toMatchObject({ narrative: '先想一想', answer: '你好，创世主。这是测试回答。' });
  });

  it('a single answer, an error mid-stream and an empty stream', async () => {
    await script('answer');
    expect(await aiChat(ask, { feature: 'ai.assistant' })).toBe('你好，创世主。这是测试回答。');
    await script('error-mid-stream');
    await expect(aiChatStream(ask, { feature: 'ai.assistant' })).rejects.toThrow(/[\u4e00-\u9fff]/);
    await script('empty');
    await expect(aiChatStream(ask, { feature: 'ai.assistant' })).rejects.toThrow(/AI 返回内容为空/);
  });

  it('stopping mid-stream cancels the request and the relay lets the upstream go', async () => {
    await script('hang-mid-stream');
    const stop = new AbortController();
    const before = (upstreamLog.match(/"client_gone"/g) ?? []).length;
    await expect(aiChatStream(ask, { feature: 'ai.assistant', signal: stop.signal, onDelta: () => stop.abort() })).rejects.toThrow('请求已被手动取消');
    await vi.waitFor(() => expect((upstreamLog.match(/"client_gone"/g) ?? []).length).toBeGreaterThan(before), { timeout: 8000 });
  });
});
