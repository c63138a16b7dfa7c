/**
 * The proofreading reply as the model writes it: one JSON object with `issues`, sometimes inside
 * a code fence, with trailing commas, or cut off by the output limit. What can be read is read;
 * the text inside strings is never changed by the repairs.
 */
import { dropTrailingCommas, elementEnds, firstBalanced } from './json-scan';

export const MSG_NO_JSON = 'AI 未返回 JSON（未找到 {）';
export const MSG_BAD_JSON = 'AI 返回的 JSON 无法解析（多为回复过长被截断、或片段中含未转义的英文双引号）。可缩短本章正文后重试，或稍后再点「重新分析」。';
/** At most this many cut-off points are tried on a truncated reply. */
const SALVAGE_TRIES = 80;
/** A cut-off point this close to the start holds no whole issue. */
const SALVAGE_MIN_POS = 30;

/** One finding as the model reported it (fields unchecked). */
export type RawIssue = Record<string, unknown>;

function tryParse(text: string): unknown {
  try {
    return JSON.parse(dropTrailingCommas(text));
  } catch {
    return undefined;
  }
}

function issuesOf(parsed: unknown): RawIssue[] | undefined {
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return undefined;
  const list = (parsed as { issues?: unknown }).issues;
  if (!Array.isArray(list)) return [];
  return list.filter((x): x is RawIssue => typeof x === 'object' && x !== null && !Array.isArray(x));
}

/** The issues of a reply; throws with a message for the writer when none can be read. */
export function parseCorrectionReply(reply: string): RawIssue[] {
  let text = String(reply ?? '').trim();
  if (text.startsWith('```')) {
    const firstBreak = text.indexOf('\n');
    const lastFence = text.lastIndexOf('```');
    text = firstBreak >= 0 && lastFence > firstBreak ? text.slice(firstBreak + 1, lastFence) : text.slice(3);
  }
  const brace = text.indexOf('{');
  if (brace < 0) throw new Error(MSG_NO_JSON);
  text = text.slice(brace);

  const whole = issuesOf(tryParse(firstBalanced(text, '{', '}') ?? text));
  if (whole) return whole;

  // A reply cut off by the output limit: close the list after the last whole issue, then the one before…
  const ends = elementEnds(text);
  for (let k = ends.length - 1, tries = 0; k >= 0 && tries < SALVAGE_TRIES; k -= 1, tries += 1) {
    if (ends[k] < SALVAGE_MIN_POS) break;
    const candidate = `${text.slice(0, ends[k] + 1)}]}`;
    const issues = issuesOf(tryParse(firstBalanced(candidate, '{', '}') ?? candidate));
    if (issues) return issues;
  }
  throw new Error(MSG_BAD_JSON);
}
