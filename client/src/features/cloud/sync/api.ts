// The sync requests under /api/v1/sync, with their failure texts. Each resolves to the reply's
// JSON object or throws a `SyncError` carrying the status, the machine code and the reply.

import { ApiClient, type ApiResult } from '../../../services';

export const SYNC_TIMEOUT_MS = 12000;
export const MSG_SIGN_IN_FIRST = '请先登录后再同步';
export const MSG_SYNC_TIMEOUT = '云同步请求超时，请确认后端已启动';
export const MSG_SESSION_ENDED = '登录已失效';

export class SyncError extends Error {
  constructor(message: string, readonly status: number, readonly code: string | undefined, readonly data: Record<string, unknown>) {
    super(message);
    this.name = 'SyncError';
  }
}

export type Request = (path: string, opts: { method?: 'GET' | 'PUT' | 'DELETE'; body?: unknown }) => Promise<ApiResult>;

function defaultRequest(path: string, opts: { method?: 'GET' | 'PUT' | 'DELETE'; body?: unknown }): Promise<ApiResult> {
  return ApiClient.request(path, { ...opts, timeoutMs: SYNC_TIMEOUT_MS, noStore: true });
}

/** The failure text of a reply, as the sync views show it. */
export function failureText(r: ApiResult): string {
  if (r.status === 0 && r.code === 'network' && /超时/.test(r.error)) return MSG_SYNC_TIMEOUT;
  if (r.status === 0) return r.error;
  const error = typeof r.data.error === 'string' && r.data.error.trim() ? r.data.error.trim() : '';
  if (r.status === 401 && r.code === 'session_revoked') return error || MSG_SESSION_ENDED;
  const text = error || `同步失败 (${r.status})`;
  return r.hint ? `${text}（${r.hint}）` : text;
}

export class SyncApi {
  constructor(private readonly request: Request = defaultRequest, private readonly token: () => string | null = () => ApiClient.token()) {}

  private async call(path: string, opts: { method?: 'GET' | 'PUT' | 'DELETE'; body?: unknown } = {}): Promise<Record<string, unknown>> {
    if (!this.token()) throw new SyncError(MSG_SIGN_IN_FIRST, 0, 'signed_out', {});
    const r = await this.request(path, opts);
    if (!r.ok) throw new SyncError(failureText(r), r.status, r.code, r.data);
    return r.data;
  }

  private static projectPath(uid: string): string {
    return `/api/v1/sync/projects/${encodeURIComponent(uid)}`;
  }

  status() { return this.call('/api/v1/sync/status'); }
  prefs() { return this.call('/api/v1/sync/prefs'); }
  projects() { return this.call('/api/v1/sync/projects'); }
  overview() { return this.call('/api/v1/sync/moderation-overview'); }
  get(uid: string) { return this.call(SyncApi.projectPath(uid)); }
  put(uid: string, body: { project: unknown; syncVersion: number | null; deviceId: string }) {
    return this.call(SyncApi.projectPath(uid), { method: 'PUT', body });
  }
  remove(uid: string) { return this.call(SyncApi.projectPath(uid), { method: 'DELETE' }); }
}
