// The earlier conversation as it is sent with a question: each stored message's history text
// (its internal question, an induction's default prompt, a quoted passage wrapped around the
// follow-up), kept newest first within a character budget so a long session never overflows
// the request.

import { inductionPrompts, type AiMessage, type SmartSummaryAction } from '../transport';

export const QUOTE_MAX = 1200;
export const INTERNAL_QUESTION_MAX = 8000;
/** Characters of earlier conversation sent with one question. */
export const HISTORY_CHAR_LIMIT = 16000;

export interface HistoryQuote {
  text: string;
  fromRole?: string;
  fromMsgId?: string;
}

/** The fields of a message's stored request options that its history text reads. */
export interface HistoryOptions {
  internalQuestion?: string | null;
  smartSummaryAction?: string | null;
}

/** A stored message as the history reads it (the workbench's chat messages fit this shape). */
export interface HistoryMessage {
  role: string;
  content: string;
  /** The request options stored with a user message. */
  contextOpts?: HistoryOptions | null;
  options?: HistoryOptions | null;
  quote?: HistoryQuote | null;
  streaming?: boolean;
}

/** A quote as it is kept and sent: LF line ends, at most one blank line in a row, 1200 characters. */
export function normalizeQuote(text: string): string {
  return String(text ?? '').replace(/\r\n?/g, '\n').replace(/\n{3,}/g, '\n\n').trim().slice(0, QUOTE_MAX);
}

/** The follow-up form of a question about a quoted passage. */
export function withQuote(quote: string, text: string): string {
  return `【创世主引用的上文】\n${normalizeQuote(quote)}\n\n【追问】\n${text}`;
}

export function historyText(m: HistoryMessage): string {
  const opts = m.contextOpts ?? m.options ?? undefined;
  let text = String(m.content ?? '').trim();
  const internal = typeof opts?.internalQuestion === 'string' ? opts.internalQuestion.trim().slice(0, INTERNAL_QUESTION_MAX) : '';
  if (internal) text = internal;
  else if (opts?.smartSummaryAction) {
    const prompt = inductionPrompts()?.defaultPrompt(opts.smartSummaryAction as SmartSummaryAction)?.trim();
    if (prompt) text = prompt;
  }
  const quote = m.quote?.text ? normalizeQuote(m.quote.text) : '';
  return quote ? withQuote(quote, text) : text;
}

/**
 * The user and assistant messages of the earlier conversation, oldest first, within `limit`
 * characters: the newest are kept; a single message longer than what is left keeps its end.
 */
export function historyMessages(prior: readonly HistoryMessage[] | null | undefined, limit = HISTORY_CHAR_LIMIT): AiMessage[] {
  const out: AiMessage[] = [];
  let left = limit;
  for (let i = (prior?.length ?? 0) - 1; i >= 0 && left > 0; i--) {
    const m = prior![i];
    if ((m.role !== 'user' && m.role !== 'assistant') || m.streaming) continue;
    let content = historyText(m);
    if (!content) continue;
    if (content.length > left) {
      if (out.length > 0) break;
      content = content.slice(content.length - left);
    }
    left -= content.length;
    out.unshift({ role: m.role, content });
  }
  return out;
}
