// The assistant's knowledge base (小栖资料): the project's records as scored entries, the choice
// between the knowledge base and the ticked chapter bodies, packs of at most 40000 characters,
// quoted sources, ten-chapter summaries and the writer's retrieval feedback. Everything runs
// locally and synchronously except summary generation, which takes the model request as an
// argument. The text scoring runs in the engine's index once it has loaded.

import { registerCache } from '../../../core/shell/contributions';
import { clearKnowledgeCache } from './entries';
import { clearKnowledgeIndexes, loadKnowledgeEngine } from './engine';

export type {
  AssistantIntent, AssistantScopeState, BodyGroup, ChapterSummaryGroup, ChapterSummaryState, ChapterSummaryStatus,
  ChapterSummaryStatusItem, FeedbackReason, FeedbackRecord, GenerateSummariesOptions, GenerateSummariesResult,
  KnowledgeDocument, KnowledgeEntry, KnowledgeKind, KnowledgePacks, KnowledgeScope, KnowledgeScopeFlags,
  KnowledgeSection, KnowledgeStats, QuestionIntent, RetrievalMode, RetrievalResult, RetrieveOptions, SummaryRequest,
  TieredRetrieval,
} from './types';
export { KNOWLEDGE_KINDS } from './types';
export {
  assistantChapters, bodyGroups, buildKnowledgeEntries, clearKnowledgeCache, entryCacheKey, groupFingerprint,
  KIND_LABELS, knowledgeEntries, scopeKey, textHash, BODY_GROUP_SIZE, SUMMARY_GROUP_SIZE, ENTRY_CACHE_MS,
} from './entries';
export {
  APPEARANCE_RE, assistantIntent, characterAliases, inductionVerb, namedChapterIndex, questionIntent, questionTokens,
} from './text-rules';
export { isSufficient, LIMITS, limitsFor, namedChapter, retrieveEntries, tieredRetrieve } from './retrieval';
export {
  buildKnowledgeDocument, buildKnowledgePacks, buildLocalExcerpt, buildSourcesText, splitIntoPacks, MAX_PACKS,
  PACK_LIMIT, SOURCES_CAP,
} from './packs';
export {
  createScopeState, positionsRangeText, scopeFromState, selectBodyChapter, selectBodyGroup, selectBodyPositions,
  selectedChapterIds, selectionRangeLabel, unselectBodyChapter, unselectBodyGroup,
} from './body-selection';
export { chapterSummaryStatus, generateChapterSummaries, pruneChapterSummaries, SUMMARY_ABORTED } from './summaries';
export { FEEDBACK_KEY, feedbackFactor, recordRetrievalFeedback } from './feedback';
export { knowledgeEngineReady, loadKnowledgeEngine, useKnowledgeEngine } from './engine';

let installed = false;

/** Registers the index under 清理缓存 ("小栖资料索引") and starts loading the engine. */
export function installKnowledge(): void {
  if (installed) return;
  installed = true;
  registerCache('小栖资料索引', () => {
    clearKnowledgeCache();
    clearKnowledgeIndexes();
  });
  void loadKnowledgeEngine();
}
