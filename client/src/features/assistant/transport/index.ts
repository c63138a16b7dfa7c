// The assistant's transport: the two requests to the AI relay (complete and streamed), the
// availability gate and its notices, the error texts, the persona chips and the system prompt.
// Everything the assistant's other parts use from here goes through this file.

export type {
  AiChatOptions, AiFeature, AiMessage, AiRole, AiStreamOptions, AiStreamResult, BodyTidyAction, RequestOptions,
  ScopeFlags, SmartSummaryAction, StreamDelta,
} from './types';
export {
  aiChat, aiChatStream, CHAT_PATH, DEFAULT_MAX_TOKENS, DEFAULT_TEMPERATURE, DEFAULT_TIMEOUT_MS, STREAM_PATH,
} from './request';
export {
  aiGate, assistantAvailable, assistantStatusNotice, friendlyAiError, isOffline, maintenanceMessage,
  NOTICE_MAINTENANCE, NOTICE_OFFLINE, NOTICE_SIGN_IN,
} from './gate';
export {
  AiError, mapAiError, timeoutMessage, MSG_CANCELLED, MSG_EMPTY, MSG_UNAVAILABLE, MSG_UNAVAILABLE_ADMIN,
} from './errors';
export {
  chipById, MAX_CHIP_IDS, NO_CHIP_TEXT, normalizeChipIds, PERSONA_CHIPS, personaSummary, personaText,
} from './persona';
export type { PersonaChip, PersonaSummary } from './persona';
export {
  buildSystemPrompt, inductionPrompts, promptProjectName, registerInductionPrompts, REPLY_STRATEGY, THINK_END, THINK_START,
} from './prompt';
export type { InductionPrompts, PromptForm, PromptOptions } from './prompt';

/** True when the error is the writer's own cancellation (the workbench then leaves no message). */
export function isCancelled(e: unknown): boolean {
  return typeof e === 'object' && e !== null && (e as { code?: unknown }).code === 'CANCELLED';
}
