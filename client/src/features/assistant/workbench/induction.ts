/**
 * The seam for induction (condensing chapters into story-bible drafts): the workbench recognises
 * an induction request and hands it to a registered handler, which answers it and writes the
 * result back. Until a handler is registered the workbench says that induction is not open yet
 * and offers no induction buttons.
 */
import type { RequestOptions, SmartSummaryAction } from '../pipeline';
import { inductionVerb } from '../knowledge';

export const INDUCTION_UNAVAILABLE = '「智能归纳」（把正文整理成角色卡、世界观设定、大纲等待编辑条目）暂未开放，敬请期待。您可以继续直接向小栖提问。';

/** The action named by a request's wording, checked in this order. */
const ACTION_PATTERNS: [RegExp, SmartSummaryAction][] = [
  [/大纲|细纲/, 'outline'],
  [/世界观|设定/, 'world'],
  [/角色卡|人物|角色/, 'characters'],
  [/技能树|技能/, 'skills'],
  [/全文|全书|整部|全篇/, 'fullBody'],
  [/归纳/, 'selectedBody'],
];

/**
 * The induction action a request asks for, or null. Only an explicit verb (归纳, 整理, 提取,
 * 建档…) makes a request an induction; a question such as "主角的人物性格？" stays a question.
 */
export function detectInduction(...texts: string[]): SmartSummaryAction | null {
  for (const text of texts) {
    if (!text || !inductionVerb(text)) continue;
    for (const [re, action] of ACTION_PATTERNS) if (re.test(text)) return action;
  }
  return null;
}

/** The module an action writes into, for the write lock; null for none. */
export const ACTION_TARGET: Record<SmartSummaryAction, string | null> = {
  fullBody: 'outline', selectedBody: 'outline', outline: 'outline', world: 'setting', characters: 'character', skills: 'skillTree',
};

export interface InductionProgress {
  narrative?: string;
  sources?: string;
  status?: string;
  /** The answer so far (already filtered for display). */
  answer?: string;
  segmentIndex?: number;
  segmentTotal?: number;
  segmentLabel?: string;
}

export interface InductionAnswer {
  /** The reply shown (before cleaning). */
  reply: string;
  /** The model's whole reply, kept for writing it again. */
  rawReply: string;
  thinkingText: string;
  sources: string;
  segmented: boolean;
  /** "tiered" when the material was not found: nothing is written. */
  route?: string;
  retrievalEntryIds?: string[];
  retrievalKinds?: string[];
}

export interface InductionWriteResult { ok: boolean; message: string }

export interface InductionHandler {
  /** Texts of an action's buttons: the visible chat line and the question sent to the model; `range` labels the ticked chapters. */
  prompts(action: SmartSummaryAction, range?: string): { chatLine: string; internalQuestion: string };
  /** The greeting shown above an induction answer (none when absent). */
  greeting?(action: SmartSummaryAction, range: string): string;
  answer(request: {
    action: SmartSummaryAction;
    question: string;
    options: RequestOptions;
    priorHistory: readonly { role: string; content: string }[];
    signal: AbortSignal;
    onProgress: (p: InductionProgress) => void;
  }): Promise<InductionAnswer>;
  /** Writes a reply into the action's module; `report` takes (current, total, item). */
  write(request: {
    action: SmartSummaryAction;
    options: RequestOptions;
    rawReply: string;
    report: (current: number, total: number, area: string, item: string) => void;
  }): Promise<InductionWriteResult>;
}

let handler: InductionHandler | null = null;

/** Registers the induction handler; returns its removal. */
export function registerInductionHandler(h: InductionHandler): () => void {
  handler = h;
  return () => {
    if (handler === h) handler = null;
  };
}

export function inductionHandler(): InductionHandler | null {
  return handler;
}
