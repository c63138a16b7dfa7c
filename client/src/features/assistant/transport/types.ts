// The shapes the assistant's transport speaks: a chat message sent to the service, the options of
// one request to the relay, the stream's deltas, and the options of one assistant question that
// the workbench stores with the user message.

import type { KnowledgeScopeFlags } from '../knowledge';

export type AiRole = 'system' | 'user' | 'assistant';

/** One message of the conversation sent to the service. */
export interface AiMessage {
  role: AiRole;
  content: string;
}

/** The feature a request is made for; the service checks its switch. */
export type AiFeature = 'ai.assistant' | 'ai.smart_import' | 'ai.extract' | 'ai.generic' | (string & {});

/** Options of one request to the relay (`aiChat` / `aiChatStream`). */
export interface AiChatOptions {
  /** The calling feature; "ai.generic" when not given. */
  feature?: AiFeature;
  /** 0.7 when not given. */
  temperature?: number;
  /** 3000 when not given. */
  maxTokens?: number;
  /** 120000 ms when not given. */
  timeoutMs?: number;
  /** Sent only as "scan" (pack scans). */
  modelRole?: 'scan';
  /** The caller's cancellation. */
  signal?: AbortSignal;
  /** Receives the model's reasoning text when there is any. */
  onReasoning?: (reasoning: string) => void;
}

/** What `onDelta` receives for every streamed piece. */
export interface StreamDelta {
  content: string;
  reasoningContent: string;
  fullContent: string;
  fullReasoning: string;
}

export interface AiStreamOptions extends AiChatOptions {
  onDelta?: (delta: StreamDelta) => void;
}

export interface AiStreamResult {
  content: string;
  reasoningContent: string;
}

/** Knowledge-base modules a question may read (missing flags count as on). */
export type ScopeFlags = KnowledgeScopeFlags;

/** Induction actions (writing story-bible drafts from the chapter text). */
export type SmartSummaryAction = 'fullBody' | 'selectedBody' | 'outline' | 'world' | 'characters' | 'skills';

/** Full-text search actions. */
export type BodyTidyAction = 'findEdit' | 'locate' | 'search' | 'fullLocate';

/**
 * The options of one assistant question: the knowledge scope, persona chips and the flags of the
 * workbench and induction runs. Stored with the user message.
 */
export interface RequestOptions {
  scopes?: ScopeFlags;
  includeDraftSettings?: boolean;
  bodyChapterIds?: string[];
  /** The "超频模式": larger limits, the slow route. */
  deepRead?: boolean;
  /** Persona chip ids ("default" never stored), at most 20 kept. */
  chipIds?: string[];
  /** Verify the answer against the quoted material. */
  qualityCheck?: boolean;
  smartSummaryAction?: SmartSummaryAction;
  bodyTidyAction?: BodyTidyAction;
  /** Sent to the model instead of the visible question (at most 8000 characters kept). */
  internalQuestion?: string;
  /** The `feature` to use instead of "ai.assistant". */
  featureOverride?: AiFeature;
  skipSegmentation?: boolean;
  skipSmartSummaryDraft?: boolean;
  directWriteToGraph?: boolean;
  turboEnabled?: boolean;
}
