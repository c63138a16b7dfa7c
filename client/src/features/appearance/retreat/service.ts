// The retreat quote's way to the service: one function, so the transport can change in one place.
// It goes through the service client (base address, common headers, error envelope) and turns its
// result into the quote fetcher's contract: the parsed reply, or a rejection on any failure.

import { ApiClient } from '../../../services';
import type { FetchJson } from './quote';

export const retreatFetchJson: FetchJson = async (path, init) => {
  const r = await ApiClient.request(path, { headers: init?.headers, timeoutMs: 8000, noStore: true });
  if (!r.ok) throw new Error(`${r.status || '网络'}：${r.error}`);
  return r.data;
};
