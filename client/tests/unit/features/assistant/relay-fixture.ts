// A stand-in for the AI relay in page tests: fetch answers with scripted replies (JSON bodies or
// event streams delivered in the exact byte chunks given), honouring the request's abort signal.
// Also puts the page into an assistant-ready state: signed in, gateway mode, switches on.

import { expect, vi } from 'vitest';
import { adoptConfig, resetConfigState } from '../../../../src/services/config/state';
import { normalizeConfig, type RemoteConfig } from '../../../../src/services/config/model';
import { signOut, startSession, startSessionState } from '../../../../src/services/session/session';
import { isDialogOpen } from '../../../../src/core/shell/dialogs';

startSessionState();

export const enc = new TextEncoder();

export interface Call {
  url: string;
  init: RequestInit;
  body: Record<string, unknown>;
  headers: Record<string, string>;
}

type Reply = Response | ((call: Call) => Response | Promise<Response>);

export class FakeRelay {
  readonly calls: Call[] = [];
  private replies: Reply[] = [];
  readonly fetch = vi.fn(async (url: string, init: RequestInit) => {
    const call: Call = { url, init, body: JSON.parse(String(init.body ?? '{}')), headers: init.headers as Record<string, string> };
    this.calls.push(call);
    if (init.signal?.aborted) throw new DOMException('aborted', 'AbortError');
    const next = this.replies.shift();
    if (!next) throw new Error(`no scripted reply for ${url}`);
    const res = typeof next === 'function' ? next(call) : next;
    return await Promise.race([
      Promise.resolve(res),
      new Promise<never>((_, reject) => {
        const fail = () => reject(new DOMException('aborted', 'AbortError'));
        if (init.signal?.aborted) fail();
        else init.signal?.addEventListener('abort', fail);
      }),
    ]);
  });

  reply(...r: Reply[]): this {
    this.replies.push(...r);
    return this;
  }
}

export const json = (status: number, body: unknown) =>
  new Response(body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

/** A streamed reply delivered in exactly these chunks (strings are UTF-8 encoded; bytes are sent as they are). */
export function streamReply(chunks: (string | Uint8Array)[], opts: { hang?: boolean; onCancel?: () => void } = {}): Response {
  const queue = chunks.map((c) => (typeof c === 'string' ? enc.encode(c) : c));
  return new Response(new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = queue.shift();
      if (next) controller.enqueue(next);
      else if (!opts.hang) controller.close();
      else return new Promise<void>(() => {});
    },
    cancel: () => opts.onCancel?.(),
  }), { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
}

/** An event as the relay frames it. */
export const sse = (event: string, data: unknown, eol = '\n') => `event: ${event}${eol}data: ${JSON.stringify(data)}${eol}${eol}`;

/** A complete streamed answer from text pieces. */
export const deltas = (...pieces: string[]) => streamReply([...pieces.map((p) => sse('delta', { content: p })), sse('done', {})]);

export function useConfig(c: RemoteConfig): void {
  adoptConfig(normalizeConfig(c, true)!, 'fetched');
}

/** Signed in, gateway mode, every switch on. */
export function assistantReady(features: Record<string, unknown> = {}): void {
  startSession('tok-ai', { id: '9', nickname: '青山' });
  useConfig({ features: { 'ai.assistant': { enabled: true, label: '小栖' }, ...features } as RemoteConfig['features'], ai: { mode: 'gateway' } });
}

export function resetPage(): FakeRelay {
  localStorage.clear();
  document.body.innerHTML = '';
  resetConfigState();
  signOut();
  const relay = new FakeRelay();
  vi.stubGlobal('fetch', relay.fetch);
  return relay;
}

/** The open app dialog's message, closing the dialog. */
export async function takeDialog(): Promise<string> {
  await vi.waitFor(() => expect(isDialogOpen()).toBe(true));
  const text = document.querySelector('#vellamAppDialog .vellam-app-dialog__message')?.textContent ?? '';
  document.querySelector<HTMLButtonElement>('#vellamAppDialog .vellam-app-dialog__ok')!.click();
  await vi.waitFor(() => expect(isDialogOpen()).toBe(false));
  return text;
}
