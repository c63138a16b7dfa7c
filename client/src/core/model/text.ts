// Small text helpers shared by every module that shows or summarises project text.

const HTML_ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** The value as text, safe in element content and in quoted attribute values; null, absent or empty gives "". */
export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (ch) => HTML_ESCAPES[ch]);
}

const SUMMARY_BREAK = /[。！？，、；：\r\n]/;
const SUMMARY_CUT_MAX = 24;
const SUMMARY_LENGTH = 20;

/** One-line summary of a character changelog text: up to the first early punctuation mark, else 20 characters and "…". */
export function summariseChangelogText(text: unknown): string {
  const trimmed = (typeof text === 'string' ? text : String(text ?? '')).trim();
  if (!trimmed) return '更新';
  const cut = trimmed.search(SUMMARY_BREAK);
  if (cut >= 1 && cut <= SUMMARY_CUT_MAX) return trimmed.slice(0, cut).trim();
  if (trimmed.length > SUMMARY_LENGTH) {
    // Never end on half of a surrogate pair.
    const end = isHighSurrogate(trimmed.charCodeAt(SUMMARY_LENGTH - 1)) ? SUMMARY_LENGTH - 1 : SUMMARY_LENGTH;
    return `${trimmed.slice(0, end).trim()}…`;
  }
  return trimmed;
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}
