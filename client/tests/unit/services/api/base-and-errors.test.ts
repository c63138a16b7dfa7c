import { describe, expect, it } from 'vitest';
import { builtInBase, displayAddress, joinUrl, LOCAL_SERVICE_BASE, serviceBase } from '../../../../src/services/api/base';
import { connectionFailureText, MSG_TIMEOUT, networkErrorText } from '../../../../src/services/api/errors';

describe('service base', () => {
  it.each([
    ['override with a trailing slash wins', 'http://10.0.0.2:9000/', 'https://svc.example.cn', 'http://10.0.0.2:9000'],
    ['override scheme in any letter case', 'HTTPS://Api.Example.cn', null, 'HTTPS://Api.Example.cn'],
    ['another scheme is ignored', 'ftp://files.example.cn', 'https://svc.example.cn', 'https://svc.example.cn'],
    ['blank or missing override', '   ', null, LOCAL_SERVICE_BASE],
    ['no override, no built-in: local service', null, null, 'http://127.0.0.1:8787'],
  ])('%s', (_name, override, builtIn, expected) => {
    expect(serviceBase(override, builtIn)).toBe(expected);
  });

  it.each([
    ['', null],
    ['svc.example.cn', 'https://svc.example.cn'],
    ['http://svc.example.cn/', 'https://svc.example.cn'],
    ['https://xn--fiq228c.example.cn', 'https://xn--fiq228c.example.cn'],
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    ['http://localhost:9000/', 'http://localhost:9000'],
  ])('built-in setting %j uses the encrypted scheme except on loopback', (setting, expected) => {
    expect(builtInBase(setting)).toBe(expected);
  });

  it('joins paths with exactly one slash, or returns the path alone without a base', () => {
    expect(joinUrl('http://a:1', 'api/v1/x')).toBe('http://a:1/api/v1/x');
    expect(joinUrl('http://a:1/', '/api/v1/x')).toBe('http://a:1/api/v1/x');
    expect(joinUrl('', 'api/v1/x')).toBe('/api/v1/x');
  });

  it('shows a punycode host in its Unicode form', () => {
    expect(displayAddress('https://xn--fiq228c.example.cn')).toBe('https://中文.example.cn');
    expect(displayAddress('http://127.0.0.1:8787')).toBe('http://127.0.0.1:8787');
  });
});

describe('networkErrorText', () => {
  const abort = Object.assign(new Error('The operation was aborted.'), { name: 'AbortError' });
  const base = 'http://127.0.0.1:8787';
  it.each([
    ['abort', abort, MSG_TIMEOUT],
    ['timeout', Object.assign(new Error('x'), { name: 'TimeoutError' }), MSG_TIMEOUT],
    ['platform type error', new TypeError('whatever'), connectionFailureText(base)],
    ['failed to fetch', new Error('Failed to fetch'), connectionFailureText(base)],
    ['NetworkError', new Error('NetworkError when attempting to fetch resource.'), connectionFailureText(base)],
    ['Load failed', new Error('Load failed'), connectionFailureText(base)],
    ['other message', new Error('磁盘已满'), '磁盘已满'],
    ['nothing useful', {}, '网络错误'],
  ])('%s', (_name, err, expected) => {
    expect(networkErrorText(err, base)).toBe(expected);
  });

  it('names the address in the connection message', () => {
    expect(connectionFailureText(base)).toBe('无法连接后端（http://127.0.0.1:8787）。请确认公测服务已启动，或在设置中检查 API 地址。');
  });
});
