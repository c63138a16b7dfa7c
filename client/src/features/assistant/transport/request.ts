// The two requests to the AI relay: one complete answer (`aiChat`) or a streamed answer whose
// reasoning and answer arrive separately (`aiChatStream`). Both check the gate and the feature
// switch, run under a time limit linked to the caller's abort signal, and fail with the texts of
// errors.ts. Nothing here retries.

import { ApiClient } from '../../../services';
import { handleSessionRevoked } from '../../../services/session/session';
import { isRecord } from '../../../core/storage';
import {
  AiError, featureOffMessage, mapAiError, MSG_CANCELLED, MSG_EMPTY, MSG_NO_STREAM, MSG_STREAM_FAILED, MSG_UNAVAILABLE,
  timeoutMessage,
} from './errors';
import { readEventStream, type StreamEvent } from './event-stream';
import { aiGate, openSignIn } from './gate';
import type { AiChatOptions, AiMessage, AiStreamOptions, AiStreamResult } from './types';

export const CHAT_PATH = '/api/v1/client/ai/chat';
export const STREAM_PATH = '/api/v1/client/ai/chat/stream';
export const DEFAULT_TEMPERATURE = 0.7;
export const DEFAULT_MAX_TOKENS = 3000;
export const DEFAULT_TIMEOUT_MS = 120_000;

interface Call {
  feature: string;
  controller: AbortController;
  /** True once the caller's own signal fired (as opposed to the time limit). */
  byCaller: () => boolean;
  timeoutMs: number;
  release: () => void;
}

/** Gate and feature switch; throws the reason when the request may not go out. The gate already
 * covers maintenance and a signed-out page (telling the writer), so only the switch is left. */
function checkAllowed(feature: string): void {
  if (!aiGate()) throw new AiError(MSG_UNAVAILABLE);
  if (!ApiClient.featureEnabled(feature)) throw new AiError(featureOffMessage(ApiClient.featureLabel(feature)), { code: 'FEATURE_DISABLED' });
}

function startCall(opts: AiChatOptions): Call {
  const feature = opts.feature || 'ai.generic';
  const timeoutMs = opts.timeoutMs && opts.timeoutMs > 0 ? opts.timeoutMs : DEFAULT_TIMEOUT_MS;
  const controller = new AbortController();
  let callerAborted = false;
  const onAbort = () => {
    callerAborted = true;
    controller.abort();
  };
  if (opts.signal?.aborted) onAbort();
  else opts.signal?.addEventListener('abort', onAbort, { once: true });
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  return {
    feature,
    controller,
    timeoutMs,
    byCaller: () => callerAborted,
    release: () => {
      clearTimeout(timer);
      opts.signal?.removeEventListener('abort', onAbort);
    },
  };
}

function requestBody(messages: AiMessage[], opts: AiChatOptions, feature: string): Record<string, unknown> {
  const body: Record<string, unknown> = {
    feature,
    messages: messages.map((m) => ({ role: m.role, content: String(m.content ?? '') })),
    temperature: typeof opts.temperature === 'number' && Number.isFinite(opts.temperature) ? opts.temperature : DEFAULT_TEMPERATURE,
    maxTokens: typeof opts.maxTokens === 'number' && Number.isFinite(opts.maxTokens) ? Math.round(opts.maxTokens) : DEFAULT_MAX_TOKENS,
  };
  if (opts.modelRole === 'scan') body.modelRole = 'scan';
  return body;
}

async function readJsonObject(res: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await res.text());
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

async function failFromReply(res: Response, sentToken: boolean): Promise<never> {
  const body = await readJsonObject(res);
  const mapped = mapAiError(res.status, body);
  if (mapped.effect === 'signIn') openSignIn();
  if (mapped.effect === 'revoked' && sentToken) handleSessionRevoked(mapped.message);
  const retry = Number(body.retry_after);
  throw new AiError(mapped.message, {
    code: typeof body.code === 'string' ? body.code : undefined,
    status: res.status,
    retryAfter: Number.isFinite(retry) ? retry : undefined,
  });
}

/** Runs one request: gate, POST, reading, the cancellation texts and the quiet refresh after. */
async function run<T>(
  path: string,
  messages: AiMessage[],
  opts: AiChatOptions,
  stream: boolean,
  read: (res: Response, signal: AbortSignal) => Promise<T>,
): Promise<T> {
  const feature = opts.feature || 'ai.generic';
  checkAllowed(feature);
  const call = startCall(opts);
  try {
    const extra: Record<string, string> = { 'X-Client-Id': ApiClient.deviceId() };
    if (stream) extra.Accept = 'text/event-stream';
    const headers = ApiClient.headers(extra);
    if (call.controller.signal.aborted) throw new DOMException('aborted', 'AbortError');
    const res = await fetch(ApiClient.url(path), {
      method: 'POST',
      headers,
      body: JSON.stringify(requestBody(messages, opts, call.feature)),
      signal: call.controller.signal,
    });
    if (!res.ok) await failFromReply(res, Boolean(headers.Authorization));
    const result = await read(res, call.controller.signal);
    if (call.controller.signal.aborted) throw new DOMException('aborted', 'AbortError');
    window.dispatchEvent(new CustomEvent('vellam:usage-changed'));
    return result;
  } catch (e) {
    if (call.controller.signal.aborted) {
      throw new AiError(call.byCaller() ? MSG_CANCELLED : timeoutMessage(call.feature, call.timeoutMs), {
        code: call.byCaller() ? 'CANCELLED' : 'TIMEOUT',
      });
    }
    throw e;
  } finally {
    call.release();
  }
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** One complete answer; resolves to its content. */
export function aiChat(messages: AiMessage[], opts: AiChatOptions = {}): Promise<string> {
  return run(CHAT_PATH, messages, opts, false, async (res) => {
    const data = await readJsonObject(res);
    const content = text(data.content);
    if (!content.trim()) throw new AiError(MSG_EMPTY, { code: 'EMPTY_RESPONSE' });
    const reasoning = (text(data.reasoningContent).trim() || text(data.reasoning_content).trim());
    if (reasoning) opts.onReasoning?.(reasoning);
    return content;
  });
}

/** Applies one stream event to the running answer and reasoning. */
export function applyStreamEvent(state: AiStreamResult, e: StreamEvent, onDelta?: AiStreamOptions['onDelta']): void {
  if (!e.data) return;
  let payload: unknown;
  try {
    payload = JSON.parse(e.data);
  } catch {
    return;
  }
  const p = isRecord(payload) ? payload : {};
  if (e.event === 'delta') {
    const content = text(p.content);
    const reasoningContent = text(p.reasoningContent);
    state.content += content;
    state.reasoningContent += reasoningContent;
    onDelta?.({ content, reasoningContent, fullContent: state.content, fullReasoning: state.reasoningContent });
  } else if (e.event === 'done') {
    // A final event repeats the whole answer; an empty one never wipes what was streamed.
    if (typeof p.content === 'string' && p.content.trim()) state.content = p.content;
    if (typeof p.reasoningContent === 'string' && p.reasoningContent.trim()) state.reasoningContent = p.reasoningContent;
  } else if (e.event === 'error') {
    throw new AiError(text(p.message).trim() || text(p.error).trim() || MSG_STREAM_FAILED, {
      code: typeof p.code === 'string' ? p.code : undefined,
    });
  }
}

/** A streamed answer; `onDelta` sees every piece. Resolves to the whole content and reasoning. */
export function aiChatStream(messages: AiMessage[], opts: AiStreamOptions = {}): Promise<AiStreamResult> {
  return run(STREAM_PATH, messages, opts, true, async (res, signal) => {
    if (!res.body) throw new AiError(MSG_NO_STREAM);
    const state: AiStreamResult = { content: '', reasoningContent: '' };
    await readEventStream(res.body, (e) => applyStreamEvent(state, e, opts.onDelta), signal);
    if (signal.aborted) return state;
    if (state.reasoningContent.trim()) opts.onReasoning?.(state.reasoningContent);
    if (!state.content.trim() && !state.reasoningContent.trim()) throw new AiError(MSG_EMPTY, { code: 'EMPTY_RESPONSE' });
    return state;
  });
}
