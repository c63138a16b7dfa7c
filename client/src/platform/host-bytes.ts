// The host's byte paths: routes on the app's own page scheme that carry a file as a request or
// response body, where Base64 text inside a command message would cost the page's main thread
// the whole file. A plain `fetch`, so a worker can use them too (pass it the URL). Outside the
// host there are none; an older host without a route answers a non-JSON 404 or fails the fetch,
// which callers tell apart (`unavailable`) from the host's own refusal.

import { HostBridge } from './bridge';

/** Where the host serves the automatic backups' bytes (see the backups feature). */
export const HOST_BACKUP_ROUTE = '/__host/backups/';

export type HostBytesResult =
  | { ok: true; response: Response }
  | { ok: false; error: string; /** no such route here: use the command path instead */ unavailable: boolean };

/** The absolute URL of a byte route under the app's origin; null outside the desktop host. */
export function hostBytesUrl(path: string): string | null {
  if (!HostBridge.isDesktop) return null;
  return new URL(path, location.origin).href;
}

/** Fetches a byte route; never throws. Failure replies of the host carry `{error}` as JSON. */
export async function fetchHostBytes(url: string, init?: RequestInit): Promise<HostBytesResult> {
  let response: Response;
  try {
    response = await fetch(url, init);
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e), unavailable: true };
  }
  if (response.ok) return { ok: true, response };
  const isJson = (response.headers.get('Content-Type') ?? '').startsWith('application/json');
  if (!isJson) return { ok: false, error: `HTTP ${response.status}`, unavailable: true };
  try {
    const body = (await response.json()) as { error?: unknown };
    return { ok: false, error: typeof body.error === 'string' ? body.error : `HTTP ${response.status}`, unavailable: false };
  } catch {
    return { ok: false, error: `HTTP ${response.status}`, unavailable: false };
  }
}

/** Sends a file as the body of a POST to a byte route (never as a Blob: the host's WebKit cannot read those). */
export function postHostBytes(url: string, bytes: Uint8Array): Promise<HostBytesResult> {
  // The bytes of a file made on this page lie in a plain ArrayBuffer.
  const body = bytes as Uint8Array<ArrayBuffer>;
  return fetchHostBytes(url, { method: 'POST', body, headers: { 'Content-Type': 'application/octet-stream' } });
}
