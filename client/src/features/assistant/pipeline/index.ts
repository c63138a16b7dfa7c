// The answer pipeline: `askAssistant` and the pieces the workbench and the induction runs use on
// their own (routes, pack scans and their cache, thinking split, cleaning, the quality check, the
// history text of a stored message). The transport's public surface is re-exported here, so the
// assistant's screens can import everything they call from one place.

import { registerCache } from '../../../core/shell/contributions';
import { clearScanCache } from './scan';

export { askAssistant, openingText, setKnowledgeSource, REPLY_BODY_NOT_FOUND, REPLY_SUGGEST_BODY } from './ask';
export type { AskInput, AskPhase, AskProgress, AskResult, AskStats } from './ask';
export { selectRoute, FAST_ROUTE_MAX_CHARS, MAX_SCANNED_PACKS } from './route';
export type { Route, RouteName } from './route';
export {
  clearScanCache, fnv1a36, isEmptyScan, scanCacheKey, scanCacheSize, scanPack, scanPrompt, PIPELINE_TIMEOUT_MS,
} from './scan';
export type { ScanContext } from './scan';
/** `scanPacks` is the pack scan by its plural name (one pack per call). */
export { scanPack as scanPacks } from './scan';
export { cleanAnswer, isMeta, stripMeta, MSG_SOURCES_ONLY } from './clean';
export { cleanNarrative, extractThinkBlocks, readThinking, splitThinking, thinkingText, THINK_TAG } from './thinking';
export type { SplitOptions, SplitPhase, ThinkingSplit, ThinkingTrace } from './thinking';
export { checkAnswerQuality, parseVerdict, withUncheckedMark, withVerdict } from './quality';
export type { QualityVerdict } from './quality';
export {
  historyMessages, historyText, normalizeQuote, withQuote, HISTORY_CHAR_LIMIT, INTERNAL_QUESTION_MAX, QUOTE_MAX,
} from './history';
export type { HistoryMessage, HistoryOptions, HistoryQuote } from './history';
export { questionScope } from './knowledge-source';
export type { KnowledgeSource, PackStats, QuestionScope } from './knowledge-source';
export * from '../transport';

let installed = false;

/** Lists the scan cache under 清理缓存 ("小栖包扫描缓存"). */
export function installAnswerPipeline(): void {
  if (installed) return;
  installed = true;
  registerCache('小栖包扫描缓存', clearScanCache);
}
