/**
 * The assistant's conversations as stored in the project (`xiaoqi.assistantChat`): reading them
 * back into shape, and the caps that keep them small. The project is saved and synced as one JSON
 * object, so besides the count caps (40 sessions, 120 messages each) the whole store has a size
 * budget: over it, the thinking traces of older messages go first, then the oldest other sessions,
 * then the oldest messages of the active one.
 */
import { isRecord } from '../../../core/storage';
import { nowIso, type Project } from '../../../core/model';
import type { BodyTidyAction, ScopeFlags, SmartSummaryAction } from '../pipeline';

export const NEW_SESSION_TITLE = '新对话';
export const MAX_SESSIONS = 40;
export const MAX_MESSAGES = 120;
export const SESSION_TITLE_MAX = 80;
/** The serialised store may take at most this many characters of the project. */
export const CHAT_BUDGET_CHARS = 600_000;
/** The newest messages of the active session keep their thinking trace while any other can give it up. */
const KEEP_TRACE_NEWEST = 12;
const CONTENT_MAX = 40_000;
const THINKING_MAX = 24_000;
const RAW_REPLY_MAX = 48_000;

export type ChatRole = 'user' | 'assistant';
export type FeedbackReason = 'bad_cite' | 'off_topic';
export type StreamPhase = 'thinking' | 'answer' | 'writing';
export type WriteStatus = 'pending' | 'running' | 'done' | 'error';

export interface ContextOpts {
  scopes?: ScopeFlags;
  bodyChapterIds?: string[];
  chipIds?: string[];
  deepRead?: boolean;
  qualityCheck?: boolean;
  smartSummaryAction?: SmartSummaryAction;
  bodyTidyAction?: BodyTidyAction;
  internalQuestion?: string;
}

export interface MessageQuote { text: string; fromRole: ChatRole; fromMsgId: string }

export interface SmartSummaryState {
  action: string;
  replyLead?: string;
  writeStatus?: WriteStatus;
  writeProgress?: number;
  writeDetail?: string;
  writeResult?: string;
  rawReply?: string;
  segmentTotal?: number;
  segmentIndex?: number;
  segmentLabel?: string;
}

export interface ChatMessage {
  id: string;
  role: ChatRole;
  content: string;
  thinking?: string;
  retrievalEntryIds?: string[];
  retrievalKinds?: string[];
  feedbackDone?: FeedbackReason;
  assistMeta?: { savingMode?: boolean; segmented?: boolean };
  contextOpts?: ContextOpts;
  quote?: MessageQuote;
  smartSummary?: SmartSummaryState;
  // transient, never stored
  streaming?: boolean;
  streamPhase?: StreamPhase;
  streamStatus?: string;
}

export interface ChatSession {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  messages: ChatMessage[];
}

export interface ChatStore {
  version: 2;
  activeSessionId: string;
  sessions: ChatSession[];
  updatedAt: string;
}

function base36Tail(): string {
  let out = '';
  while (out.length < 5) out += Math.random().toString(36).slice(2);
  return out.slice(0, 5);
}

export const newSessionId = (): string => `xq_${Date.now()}_${base36Tail()}`;
export const newMessageId = (): string => `msg_${Date.now()}_${base36Tail()}`;

export function newSession(): ChatSession {
  const now = nowIso();
  return { id: newSessionId(), title: NEW_SESSION_TITLE, createdAt: now, updatedAt: now, messages: [] };
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const optStr = (v: unknown, max: number): string | undefined => (typeof v === 'string' && v ? v.slice(0, max) : undefined);
const strList = (v: unknown, max: number): string[] | undefined => {
  if (!Array.isArray(v)) return undefined;
  const out = v.filter((x): x is string => typeof x === 'string').slice(0, max);
  return out.length ? out : undefined;
};

function omitEmpty<T extends object>(o: T): T {
  for (const [k, v] of Object.entries(o)) if (v === undefined) delete (o as Record<string, unknown>)[k];
  return o;
}

const SUMMARY_ACTIONS: readonly SmartSummaryAction[] = ['fullBody', 'selectedBody', 'outline', 'world', 'characters', 'skills'];
const TIDY_ACTIONS: readonly BodyTidyAction[] = ['findEdit', 'locate', 'search', 'fullLocate'];

function contextOpts(raw: unknown): ContextOpts | undefined {
  if (!isRecord(raw)) return undefined;
  const scopes = isRecord(raw.scopes)
    ? Object.fromEntries(Object.entries(raw.scopes).filter(([, v]) => typeof v === 'boolean')) as ScopeFlags
    : undefined;
  return omitEmpty({
    scopes,
    bodyChapterIds: strList(raw.bodyChapterIds, 500),
    chipIds: strList(raw.chipIds, 20),
    deepRead: raw.deepRead === true ? true : undefined,
    qualityCheck: raw.qualityCheck === true ? true : undefined,
    smartSummaryAction: SUMMARY_ACTIONS.includes(raw.smartSummaryAction as SmartSummaryAction) ? raw.smartSummaryAction as SmartSummaryAction : undefined,
    bodyTidyAction: TIDY_ACTIONS.includes(raw.bodyTidyAction as BodyTidyAction) ? raw.bodyTidyAction as BodyTidyAction : undefined,
    internalQuestion: optStr(raw.internalQuestion, 8000),
  });
}

function smartSummary(raw: unknown): SmartSummaryState | undefined {
  if (!isRecord(raw) || typeof raw.action !== 'string' || !raw.action) return undefined;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
  const status = ['pending', 'running', 'done', 'error'].includes(str(raw.writeStatus)) ? (raw.writeStatus as WriteStatus) : undefined;
  return omitEmpty({
    action: raw.action,
    replyLead: optStr(raw.replyLead, 2000),
    writeStatus: status,
    writeProgress: num(raw.writeProgress) === undefined ? undefined : Math.max(0, Math.min(100, num(raw.writeProgress)!)),
    writeDetail: optStr(raw.writeDetail, 2000),
    writeResult: optStr(raw.writeResult, 2000),
    rawReply: optStr(raw.rawReply, RAW_REPLY_MAX),
    segmentTotal: num(raw.segmentTotal),
    segmentIndex: num(raw.segmentIndex),
    segmentLabel: optStr(raw.segmentLabel, 200),
  });
}

/** A stored trace within its cap: the trace's JSON form stays JSON (the quoted material gives way
 * first, then the narrative); plain text is cut. */
function cappedThinking(v: unknown): string | undefined {
  if (typeof v !== 'string' || !v) return undefined;
  if (v.length <= THINKING_MAX) return v;
  try {
    const t = JSON.parse(v) as { narrative?: unknown; sources?: unknown };
    let narrative = str(t.narrative);
    let sources = str(t.sources);
    const over = () => JSON.stringify({ v: 1, narrative, sources }).length - THINKING_MAX;
    if (over() > 0) sources = sources.slice(0, Math.max(0, sources.length - over()));
    if (over() > 0) narrative = narrative.slice(0, Math.max(0, narrative.length - over()));
    return JSON.stringify({ v: 1, narrative, sources });
  } catch {
    return v.slice(0, THINKING_MAX);
  }
}

/** One message in its stored shape (transient fields dropped, lists and texts capped). */
export function storedMessage(raw: unknown): ChatMessage | null {
  if (!isRecord(raw)) return null;
  const role: ChatRole | null = raw.role === 'user' || raw.role === 'assistant' ? raw.role : null;
  if (!role) return null;
  const meta = isRecord(raw.assistMeta) && (raw.assistMeta.savingMode === true || raw.assistMeta.segmented === true)
    ? { savingMode: raw.assistMeta.savingMode === true, segmented: raw.assistMeta.segmented === true }
    : undefined;
  const quote = isRecord(raw.quote) && typeof raw.quote.text === 'string' && raw.quote.text
    ? {
      text: raw.quote.text.slice(0, 1200),
      fromRole: raw.quote.fromRole === 'user' ? 'user' as const : 'assistant' as const,
      fromMsgId: str(raw.quote.fromMsgId),
    }
    : undefined;
  const feedback = raw.feedbackDone === 'bad_cite' || raw.feedbackDone === 'off_topic' ? raw.feedbackDone : undefined;
  return omitEmpty({
    id: typeof raw.id === 'string' && raw.id ? raw.id : newMessageId(),
    role,
    content: str(raw.content).slice(0, CONTENT_MAX),
    thinking: cappedThinking(raw.thinking),
    retrievalEntryIds: strList(raw.retrievalEntryIds, 300),
    retrievalKinds: strList(raw.retrievalKinds, 30),
    feedbackDone: feedback,
    assistMeta: meta,
    contextOpts: role === 'user' ? contextOpts(raw.contextOpts) : undefined,
    quote: role === 'user' ? quote : undefined,
    smartSummary: role === 'assistant' ? smartSummary(raw.smartSummary) : undefined,
  } as ChatMessage);
}

function storedSession(raw: unknown): ChatSession | null {
  if (!isRecord(raw)) return null;
  const messages = Array.isArray(raw.messages) ? raw.messages : [];
  const now = nowIso();
  return {
    id: typeof raw.id === 'string' && raw.id ? raw.id : newSessionId(),
    title: (str(raw.title).trim() || NEW_SESSION_TITLE).slice(0, SESSION_TITLE_MAX),
    createdAt: str(raw.createdAt) || now,
    updatedAt: str(raw.updatedAt) || now,
    messages: messages.slice(-MAX_MESSAGES).map(storedMessage).filter((m): m is ChatMessage => m !== null),
  };
}

/**
 * Reads the stored conversations of a project. A message left streaming by an interrupted page
 * ends here: an empty one reads "（生成已中断）".
 */
export function loadChat(project: Project): ChatStore {
  const raw = isRecord(project.xiaoqi) ? project.xiaoqi.assistantChat : undefined;
  const sessions = isRecord(raw) && Array.isArray(raw.sessions)
    ? raw.sessions.map(storedSession).filter((s): s is ChatSession => s !== null)
    : [];
  for (const s of sessions) {
    for (const m of s.messages) if (m.role === 'assistant' && !m.content.trim() && !m.smartSummary) m.content = INTERRUPTED_TEXT;
  }
  const kept = sessions.slice(0, MAX_SESSIONS);
  const storedActive = isRecord(raw) ? str(raw.activeSessionId) : '';
  const active = kept.find((s) => s.id === storedActive)?.id ?? kept[0]?.id ?? '';
  return { version: 2, activeSessionId: active, sessions: kept, updatedAt: isRecord(raw) ? str(raw.updatedAt) || nowIso() : nowIso() };
}

export const INTERRUPTED_TEXT = '（生成已中断）';

const size = (v: unknown): number => JSON.stringify(v).length;

/**
 * The store as it is written into the project: counts capped, transient fields gone, and the whole
 * within `budget` characters of JSON (see the module comment for what gives way first).
 */
export function chatForStorage(chat: ChatStore, budget = CHAT_BUDGET_CHARS): ChatStore {
  const sessions = chat.sessions.slice(0, MAX_SESSIONS).map((s) => ({
    ...s,
    title: (s.title || NEW_SESSION_TITLE).slice(0, SESSION_TITLE_MAX),
    messages: s.messages.slice(-MAX_MESSAGES).map(storedMessage).filter((m): m is ChatMessage => m !== null),
  }));
  const out: ChatStore = { version: 2, activeSessionId: chat.activeSessionId, sessions, updatedAt: nowIso() };
  let total = size(out);
  if (total <= budget) return out;

  const active = sessions.find((s) => s.id === chat.activeSessionId);
  // 1. thinking traces, oldest sessions and oldest messages first; the active session's newest keep theirs
  const traceOrder: ChatMessage[] = [];
  for (const s of [...sessions].reverse()) {
    const protectedFrom = s === active ? Math.max(0, s.messages.length - KEEP_TRACE_NEWEST) : s.messages.length;
    traceOrder.push(...s.messages.slice(0, protectedFrom));
  }
  if (active) traceOrder.push(...active.messages.slice(Math.max(0, active.messages.length - KEEP_TRACE_NEWEST)));
  for (const m of traceOrder) {
    if (total <= budget) return out;
    if (!m.thinking && !m.smartSummary?.rawReply) continue;
    const before = size(m);
    delete m.thinking;
    if (m.smartSummary) delete m.smartSummary.rawReply;
    total -= before - size(m);
  }
  // 2. the oldest sessions other than the active one
  for (let i = sessions.length - 1; i >= 0 && total > budget; i -= 1) {
    if (sessions[i] === active) continue;
    total -= size(sessions[i]) + 1;
    sessions.splice(i, 1);
  }
  // 3. the oldest messages of the active session (its last message always stays)
  while (active && total > budget && active.messages.length > 1) {
    total -= size(active.messages.shift()) + 1;
  }
  return out;
}

/** Writes the conversations into the project record and returns what was written (the caller
 * touches the project). */
export function writeChat(project: Project, chat: ChatStore): ChatStore {
  const xiaoqi: Record<string, unknown> = isRecord(project.xiaoqi) ? project.xiaoqi : { version: 1, chapterGroups: [] };
  const stored = chatForStorage(chat);
  xiaoqi.assistantChat = stored;
  project.xiaoqi = xiaoqi;
  return stored;
}
