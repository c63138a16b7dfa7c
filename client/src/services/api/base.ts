// Where the service is. The first of: the local override `vellam_api_base` (web schemes only),
// the built-in address (build setting VITE_VELLAM_SERVICE_BASE, always on the encrypted scheme
// unless it names this machine), the local development service on 127.0.0.1:8787.

import { toUnicode } from 'punycode';
import { readKey } from '../../core/storage';

export const API_BASE_KEY = 'vellam_api_base';
export const LOCAL_SERVICE_BASE = 'http://127.0.0.1:8787';

const WEB_SCHEME = /^https?:\/\//i;
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

function trimSlash(s: string): string {
  return s.replace(/\/+$/, '');
}

/** The override when it is a web address; a trailing "/" is dropped. */
export function overrideBase(raw: string | null): string | null {
  const v = raw?.trim() ?? '';
  return WEB_SCHEME.test(v) ? trimSlash(v) : null;
}

/**
 * The built-in base from its build setting: a host name or an address. A remote host always gets
 * the encrypted scheme; only a loopback host may stay unencrypted (local development).
 */
export function builtInBase(setting: string | undefined): string | null {
  const v = trimSlash(setting?.trim() ?? '');
  if (!v) return null;
  const withScheme = WEB_SCHEME.test(v) ? v : `https://${v}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return null;
  }
  if (url.protocol === 'http:' && !LOOPBACK_HOSTS.has(url.hostname)) url.protocol = 'https:';
  return trimSlash(`${url.protocol}//${url.host}${url.pathname}`);
}

const BUILT_IN = builtInBase(import.meta.env.VITE_VELLAM_SERVICE_BASE);

export function serviceBase(override: string | null = readKey(API_BASE_KEY), builtIn: string | null = BUILT_IN): string {
  return overrideBase(override) ?? builtIn ?? LOCAL_SERVICE_BASE;
}

/** The address of a service path: the path always starts with "/"; no base gives the path alone. */
export function joinUrl(base: string, path: string): string {
  const p = path.startsWith('/') ? path : `/${path}`;
  return base ? trimSlash(base) + p : p;
}

export function apiUrl(path: string): string {
  return joinUrl(serviceBase(), path);
}

/** An address as people read it: the host in its Unicode form. */
export function displayAddress(base: string): string {
  try {
    const url = new URL(base);
    const host = url.hostname.split('.').map((label) => (label.startsWith('xn--') ? toUnicode(label) : label)).join('.');
    return `${url.protocol}//${host}${url.port ? `:${url.port}` : ''}${trimSlash(url.pathname)}`;
  } catch {
    return base;
  }
}
