// What the pipeline reads from the knowledge packs: the packs of a question with their
// statistics, the quoted material and the local excerpt, all over the open project.

import type { RequestOptions } from '../transport';

/** The knowledge scope of a question (the retrieval fields of its request options). */
export type QuestionScope = Pick<RequestOptions, 'scopes' | 'includeDraftSettings' | 'bodyChapterIds' | 'deepRead' | 'smartSummaryAction' | 'bodyTidyAction'>;

/** The statistics of a pack set, as far as the pipeline reads them. */
export interface PackStats {
  packCount: number;
  totalChars: number;
  truncated: boolean;
  indexCacheKey?: string;
  indexHits?: number;
  retrievalMode?: string;
  retrievalIntent?: string;
  retrievalEntryIds?: string[];
  retrievalKinds?: string[];
  bodyFallback?: boolean;
  suggestBody?: boolean;
  bodyNotFound?: boolean;
}

export interface KnowledgeSource {
  buildKnowledgePacks(question: string, scope: QuestionScope): { packs: string[]; stats: PackStats };
  buildSourcesText(question: string, scope: QuestionScope): string;
  buildLocalExcerpt(question: string, scope: QuestionScope): string;
}

export function questionScope(options: RequestOptions | null | undefined): QuestionScope {
  const o = options ?? {};
  const scope: QuestionScope = {};
  if (o.scopes) scope.scopes = { ...o.scopes };
  if (o.includeDraftSettings) scope.includeDraftSettings = true;
  if (o.bodyChapterIds?.length) scope.bodyChapterIds = [...o.bodyChapterIds];
  if (o.deepRead) scope.deepRead = true;
  if (o.smartSummaryAction) scope.smartSummaryAction = o.smartSummaryAction;
  if (o.bodyTidyAction) scope.bodyTidyAction = o.bodyTidyAction;
  return scope;
}
