// ApiClient: every call to the service goes through `apiRequest`, which never throws. A reply
// becomes an `ApiResult`; failures carry the user-facing `error` text, the machine `code`, the
// HTTP status and `retryAfter` seconds. A 401 "session_revoked" on a request that carried the
// session token runs the revoked handler (registered by the session module).

import { apiUrl } from './base';
import { appChannel, deviceId } from './device';
import { MSG_MALFORMED, MSG_REQUEST_FAILED, MSG_TIMEOUT, networkErrorText } from './errors';
import { isRecord, readKey } from '../../core/storage';

export const TOKEN_KEY = 'vellam_user_token';

export interface ApiResult<T = Record<string, unknown>> {
  ok: boolean;
  /** HTTP status; 0 when no reply arrived. */
  status: number;
  /** The reply's JSON object (empty when the body was not a JSON object). */
  data: T;
  /** Text for the user when `ok` is false. */
  error: string;
  code?: string;
  retryAfter?: number;
  hint?: string;
}

/** Which headers a request carries: the common set, only the JSON content type, or none. */
export type HeaderMode = 'common' | 'json' | 'none';

export interface RequestOptions {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE';
  body?: unknown;
  headerMode?: HeaderMode;
  headers?: Record<string, string>;
  /** Text when a failure reply carries no `error`. */
  fallbackError?: string;
  timeoutMs?: number;
  signal?: AbortSignal;
  /** Bypass the browser's cache. */
  noStore?: boolean;
}

// The token getter and revoked handler are set by the session module (no import cycle).
let tokenSource: () => string | null = () => readKey(TOKEN_KEY);
let revokedHandler: (message: string) => void = () => {};

export function setSessionPorts(ports: { token: () => string | null; onRevoked: (message: string) => void }): void {
  tokenSource = ports.token;
  revokedHandler = ports.onRevoked;
}

export function sessionToken(): string | null {
  return tokenSource();
}

/** The common request headers; callers may add or override. */
export function apiHeaders(extra: Record<string, string> = {}, token: string | null = sessionToken()): Record<string, string> {
  const h: Record<string, string> = {
    'Content-Type': 'application/json',
    'X-Device-Id': deviceId(),
    'X-App-Channel': appChannel(),
  };
  if (token) h.Authorization = `Bearer ${token}`;
  return { ...h, ...extra };
}

function headersFor(mode: HeaderMode, extra: Record<string, string> | undefined): Record<string, string> {
  if (mode === 'common') return apiHeaders(extra);
  if (mode === 'json') return { 'Content-Type': 'application/json', ...extra };
  return { ...extra };
}

function retryAfterOf(data: Record<string, unknown>, res: Response): number | undefined {
  const fromBody = Number(data.retry_after);
  if (Number.isFinite(fromBody)) return fromBody;
  const fromHeader = Number(res.headers.get('Retry-After'));
  return Number.isFinite(fromHeader) && res.headers.has('Retry-After') ? fromHeader : undefined;
}

function text(v: unknown): string | undefined {
  return typeof v === 'string' && v.trim() ? v.trim() : undefined;
}

export const SESSION_REVOKED = 'session_revoked';
export const MSG_SESSION_REVOKED = '登录已在其他设备失效，请重新登入';

/** Reads a reply: a body that is not a JSON object reads as {} and a success with it is malformed. */
export async function readReply(res: Response, fallbackError: string): Promise<ApiResult> {
  let data: Record<string, unknown> = {};
  let wellFormed = false;
  try {
    const parsed: unknown = JSON.parse(await res.text());
    if (isRecord(parsed)) {
      data = parsed;
      wellFormed = true;
    }
  } catch {
    /* not JSON */
  }
  const code = text(data.code);
  const base = { status: res.status, data, code, retryAfter: retryAfterOf(data, res), hint: text(data.hint) };
  if (res.ok && wellFormed) return { ok: true, error: '', ...base };
  if (res.ok) return { ok: false, error: MSG_MALFORMED, ...base, code: 'malformed_reply' };
  return { ok: false, error: text(data.error) ?? text(data.message) ?? fallbackError, ...base };
}

export async function apiRequest(path: string, opts: RequestOptions = {}): Promise<ApiResult> {
  const mode = opts.headerMode ?? 'common';
  const headers = headersFor(mode, opts.headers);
  const sentToken = Boolean(headers.Authorization);
  const controller = new AbortController();
  const onAbort = () => controller.abort();
  opts.signal?.addEventListener('abort', onAbort, { once: true });
  let timedOut = false;
  const timer = opts.timeoutMs ? setTimeout(() => { timedOut = true; controller.abort(); }, opts.timeoutMs) : undefined;
  try {
    const res = await fetch(apiUrl(path), {
      method: opts.method ?? 'GET',
      headers,
      body: opts.body === undefined ? undefined : JSON.stringify(opts.body),
      signal: controller.signal,
      cache: opts.noStore ? 'no-store' : undefined,
    });
    const result = await readReply(res, opts.fallbackError ?? MSG_REQUEST_FAILED);
    if (sentToken && res.status === 401 && result.code === SESSION_REVOKED) {
      revokedHandler(text(result.data.error) ?? MSG_SESSION_REVOKED);
    }
    return result;
  } catch (e) {
    return { ok: false, status: 0, data: {}, error: timedOut ? MSG_TIMEOUT : networkErrorText(e), code: 'network' };
  } finally {
    if (timer !== undefined) clearTimeout(timer);
    opts.signal?.removeEventListener('abort', onAbort);
  }
}
