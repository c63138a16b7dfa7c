// User-facing text for a request that failed before the service could answer.

import { displayAddress, serviceBase } from './base';

export const MSG_TIMEOUT = '请求超时，请确认后端已启动或公测服务可达';
export const MSG_NETWORK = '网络错误';
export const MSG_MALFORMED = '服务返回的数据无法识别，请稍后再试';
export const MSG_REQUEST_FAILED = '请求失败';

const CONNECTION_FAILURE = /failed to fetch|networkerror|load failed/i;

export function connectionFailureText(base: string = serviceBase()): string {
  return `无法连接后端（${displayAddress(base)}）。请确认公测服务已启动，或在设置中检查 API 地址。`;
}

export function networkErrorText(e: unknown, base?: string): string {
  const name = e instanceof Error || (typeof e === 'object' && e !== null) ? String((e as { name?: unknown }).name ?? '') : '';
  if (name === 'AbortError' || name === 'TimeoutError') return MSG_TIMEOUT;
  const message = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
  if (e instanceof TypeError || CONNECTION_FAILURE.test(message)) return connectionFailureText(base);
  return message.trim() || MSG_NETWORK;
}
