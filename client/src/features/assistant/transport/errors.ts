// Every text an assistant request can fail with, and the mapping of a failed reply (status and
// JSON body) to the text the writer reads. A few codes also ask for a side effect (open the
// sign-in view, end a revoked session); the request runs those.

export const MSG_UNAVAILABLE = 'AI 功能暂不可用';
export const MSG_UNAVAILABLE_ADMIN = 'AI 功能暂不可用，请联系管理员';
export const MSG_MAINTENANCE_AI = '系统维护中，AI 功能暂不可用';
export const MSG_SIGN_IN_FIRST = '请先登录后再使用 AI 功能';
export const MSG_EMPTY = 'AI 返回内容为空';
export const MSG_NO_STREAM = '流式响应不可用';
export const MSG_STREAM_FAILED = '流式请求失败';
export const MSG_CANCELLED = '请求已被手动取消';
export const MSG_TIMEOUT_GENERIC = '请求超时，请稍后重试';
export const MSG_FEATURE_DISABLED = '该功能已被管理员关闭';
export const MSG_SESSION_LOST = '登录已在其他设备失效';
export const MSG_USER_DISABLED = '账号已被禁用，请联系客服';
export const MSG_RATE_LIMIT = '操作过于频繁，请稍后再试';
export const MSG_QUOTA = '调用次数已达上限，请稍后再试';
export const MSG_MAINTENANCE = '系统维护中，请稍后再试';
export const MSG_UPSTREAM = 'AI 服务暂时不可用，请稍后再试';
export const MSG_EMPTY_RETRY = 'AI 返回内容为空，请重试';
export const MSG_SERVER = '服务器内部错误，请稍后再试';

/** The time-out text: assistant questions explain how to make them lighter. */
export function timeoutMessage(feature: string, timeoutMs: number): string {
  if (feature !== 'ai.assistant') return MSG_TIMEOUT_GENERIC;
  const minutes = Math.round(timeoutMs / 60000);
  return `请求超时（已等待 ${minutes} 分钟）。资料较多时模型推理较慢，请缩小「知识库/正文」勾选范围后重试`;
}

export function featureOffMessage(label: string): string {
  return `功能「${label}」已关闭`;
}

/** An error the transport raises; `code` is the service's machine code when it gave one. */
export class AiError extends Error {
  readonly code?: string;
  readonly status?: number;
  readonly retryAfter?: number;
  constructor(message: string, extra: { code?: string; status?: number; retryAfter?: number } = {}) {
    super(message);
    this.name = 'AiError';
    this.code = extra.code;
    this.status = extra.status;
    this.retryAfter = extra.retryAfter;
  }
}

export interface MappedError {
  message: string;
  /** What the request must do besides failing. */
  effect?: 'signIn' | 'revoked';
}

function str(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

const hasChinese = (t: string): boolean => /[\u4e00-\u9fff]/.test(t);

/** A failed reply's text: by the service's `code` first, then by status. */
export function mapAiError(status: number, body: Record<string, unknown>): MappedError {
  const error = str(body.error);
  const message = str(body.message);
  switch (str(body.code)) {
    case 'FEATURE_DISABLED': return { message: MSG_FEATURE_DISABLED };
    case 'AUTH_REQUIRED': return { message: error || MSG_SIGN_IN_FIRST, effect: 'signIn' };
    case 'session_revoked': return { message: error || MSG_SESSION_LOST, effect: 'revoked' };
    case 'USER_DISABLED': return { message: MSG_USER_DISABLED };
    case 'RATE_LIMIT': return { message: MSG_RATE_LIMIT };
    case 'MAINTENANCE': return { message: message || MSG_MAINTENANCE };
    // Shown in Chinese whatever language the service wrote its own text in.
    case 'AI_NOT_CONFIGURED': return { message: [error, message].find(hasChinese) ?? MSG_UNAVAILABLE_ADMIN };
    case 'UPSTREAM_ERROR': return { message: error || message || MSG_UPSTREAM };
    case 'EMPTY_RESPONSE': return { message: MSG_EMPTY_RETRY };
    case 'SERVER_ERROR': return { message: error || message || MSG_SERVER };
    default: break;
  }
  switch (status) {
    case 403: return { message: MSG_FEATURE_DISABLED };
    case 401: return { message: error || MSG_SIGN_IN_FIRST, effect: 'signIn' };
    case 429: return { message: MSG_QUOTA };
    case 502: return { message: MSG_UPSTREAM };
    case 503: return { message: MSG_MAINTENANCE };
    default: return { message: error || message || `请求失败 (${status})` };
  }
}
