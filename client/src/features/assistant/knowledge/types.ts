// Records of the assistant's knowledge base: entries, scopes, retrieval results, packs and the
// ten-chapter summaries kept in the project's `xiaoqi` state.

export type KnowledgeKind =
  | 'setting' | 'character' | 'relation' | 'outlineMain' | 'outlineDetail'
  | 'location' | 'skill' | 'body' | 'chapterSummary';

export const KNOWLEDGE_KINDS: readonly KnowledgeKind[] = [
  'setting', 'character', 'relation', 'outlineMain', 'outlineDetail', 'location', 'skill', 'body', 'chapterSummary',
];

/** One short text made from a record of the project. */
export interface KnowledgeEntry {
  /** Kind prefix and record id, e.g. `character_` + the character id. */
  id: string;
  kind: KnowledgeKind;
  /** Section title the entry is filed under in a pack. */
  section: string;
  /** Short title for exact and partial title matches. */
  title: string;
  /** Text searched by the score. */
  searchText: string;
  /** Text put into packs and quoted material. */
  block: string;
  /** Entries that share in this entry's score. */
  relatedIds: string[];
  /** Build position, the final tie-break. */
  order: number;
}

/** Which story-bible lists a request reads; a missing flag counts as on. */
export interface KnowledgeScopeFlags {
  settings?: boolean;
  characters?: boolean;
  relations?: boolean;
  outlineMain?: boolean;
  outlineDetail?: boolean;
  skillTrees?: boolean;
  locations?: boolean;
}

/** The retrieval options of one request. */
export interface KnowledgeScope {
  scopes?: KnowledgeScopeFlags;
  includeDraftSettings?: boolean;
  bodyChapterIds?: string[];
  /** 超频模式: the larger limits. */
  deepRead?: boolean;
  /** Set by induction requests: bodies only. */
  smartSummaryAction?: string | boolean | null;
  /** Set by full-text search requests: bodies only. */
  bodyTidyAction?: string | boolean | null;
}

/** A run of five chapters of the assistant's chapter list. */
export interface BodyGroup {
  /** "body_g{k}", k from 0. */
  id: string;
  /** "{first}~{last}章", 1-based positions. */
  label: string;
  chapterIds: string[];
}

/** The workbench's live selection. */
export interface AssistantScopeState {
  kb: { settings: boolean; outline: boolean; locations: boolean; characters: boolean; skillTrees: boolean };
  bodyScopeMode: 'group' | 'custom';
  bodyGroups: Set<string>;
  bodyChapters: Set<string>;
  chipIds: string[];
  deepRead: boolean;
  qualityCheck: boolean;
  /** Always false: drafts never reach the assistant. */
  includeDraft: boolean;
}

/** A stored ten-chapter summary (project `xiaoqi.chapterGroups`). */
export interface ChapterSummaryGroup {
  /** "xq_sum_{k}". */
  id: string;
  label: string;
  chapterIds: string[];
  /** Hash of the chapters' ids, titles, text hashes and summaries. */
  fingerprint: string;
  summary: string;
  updatedAt: string;
}

export type ChapterSummaryState = 'ready' | 'stale' | 'missing';

export interface ChapterSummaryStatusItem {
  id: string;
  label: string;
  chapterIds: string[];
  state: ChapterSummaryState;
  updatedAt: string | null;
}

export interface ChapterSummaryStatus {
  groups: ChapterSummaryStatusItem[];
  total: number;
  ready: number;
  stale: number;
  missing: number;
}

export type QuestionIntent = 'macro' | 'relation' | 'world' | 'plot' | 'none';
export type AssistantIntent = 'macro' | 'relation' | 'world' | 'plot' | 'default';
export type RetrievalMode = 'empty' | 'full' | 'fallback_full' | 'indexed' | 'body_summary';

export interface RetrievalResult {
  entries: KnowledgeEntry[];
  tokens: string[];
  entityCharIds: Set<string>;
  mode: RetrievalMode;
  intent: QuestionIntent | AssistantIntent;
}

export interface TieredRetrieval extends RetrievalResult {
  tier: 1 | 2;
  suggestBody: boolean;
  bodyFallback: boolean;
  bodyNotFound: boolean;
  /** Knowledge-base hits when the knowledge base was not enough and no chapter is ticked. */
  kbAttemptCount: number;
}

export interface RetrieveOptions {
  maxEntries?: number;
  maxChars?: number;
  /** The project's characters, for named characters. */
  characters?: readonly import('../../../core/model').Character[];
  project?: import('../../../core/model').Project | null;
  scope?: KnowledgeScope;
}

/** Counts and retrieval facts of a knowledge document. */
export interface KnowledgeStats {
  settings: number;
  characters: number;
  relations: number;
  outlineMain: number;
  outlineDetail: number;
  skillTrees: number;
  locations: number;
  bodyChapters: number;
  chapterSummaries: number;
  indexHits: number;
  retrievalMode: RetrievalMode;
  retrievalIntent: string;
  retrievalEntryIds: string[];
  retrievalKinds: KnowledgeKind[];
  filtered: boolean;
  retrievalTier: 1 | 2;
  bodyFallback: boolean;
  suggestBody?: boolean;
  bodyNotFound?: boolean;
}

export interface KnowledgeSection {
  title: string;
  blocks: string[];
}

export interface KnowledgeDocument {
  header: string;
  sections: KnowledgeSection[];
  /** null without an open project. */
  stats: KnowledgeStats | null;
  retrieval: TieredRetrieval | null;
}

export interface KnowledgePacks {
  packs: string[];
  /** Empty of retrieval facts without an open project. */
  stats: Partial<KnowledgeStats> & {
    packCount: number;
    totalChars: number;
    truncated: boolean;
    multiPack: boolean;
    indexCacheKey: string;
  };
}

export type FeedbackReason = 'bad_cite' | 'off_topic';

export interface FeedbackRecord {
  entries: Record<string, number>;
  kinds: Record<string, number>;
  updatedAt: string;
  lastReason: FeedbackReason;
}

/** One chat request as the transport offers it: resolves to the reply text. */
export type SummaryRequest = (request: {
  feature: string;
  messages: { role: 'system' | 'user' | 'assistant'; content: string }[];
  temperature: number;
  maxTokens: number;
  timeoutMs: number;
  signal?: AbortSignal;
}) => Promise<string>;

export interface GenerateSummariesOptions {
  onlyMissing?: boolean;
  signal?: AbortSignal;
  onProgress?: (message: string, done: number, total: number) => void;
  /** The single (non-streaming) model request. */
  request: SummaryRequest;
  /** Stamps and saves the project; defaults to the store's touchProject. */
  touch?: () => void;
}

export interface GenerateSummariesResult {
  generated: number;
  total: number;
}
