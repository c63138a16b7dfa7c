// The retreat slogan shown on the shields: fetched from the service, remembered as the last quote,
// falling back to the last quote and then to the default. The remembered quote is a run-time cache
// cleared by the settings screen's cache clearing.

export const DEFAULT_QUOTE = '专注当下，一笔一世界。';
export const QUOTE_PATH = '/api/v1/client/retreat-quotes/random';

/** The service call: resolves the parsed JSON body; rejects on a network error or a failure status. */
export type FetchJson = (path: string, init?: { headers?: Record<string, string> }) => Promise<unknown>;

let lastQuote: string | null = null;

export function clearRetreatQuoteCache(): void {
  lastQuote = null;
}

export function rememberedQuote(): string | null {
  return lastQuote;
}

function quoteOf(body: unknown): string {
  if (!body || typeof body !== 'object') return '';
  const q = (body as Record<string, unknown>).quote;
  return typeof q === 'string' ? q.trim() : '';
}

/** Fetches a random quote; never rejects. Without a fetcher the fallbacks apply at once. */
export async function fetchRetreatQuote(fetchJson: FetchJson | null | undefined): Promise<string> {
  if (fetchJson) {
    try {
      const q = quoteOf(await fetchJson(QUOTE_PATH, { headers: { Accept: 'application/json' } }));
      if (q) {
        lastQuote = q;
        return q;
      }
    } catch (e) {
      console.warn('[retreat] 获取闭关标语失败', e);
    }
  }
  return lastQuote ?? DEFAULT_QUOTE;
}
