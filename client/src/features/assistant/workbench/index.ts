/**
 * The assistant workbench (`aiAssistant`, 小栖): the project's conversations with the assistant,
 * the material it may read, streamed thinking and answers, quoting, regenerating, feedback,
 * chapter summaries and the module write lock. Induction (condensing chapters into story-bible
 * drafts) plugs in through `registerInductionHandler`.
 */
import { registerModule, showToast, switchModule } from '../../../core/shell';
import { buildKnowledgePacks, buildLocalExcerpt, buildSourcesText, installKnowledge } from '../knowledge';
import { installAnswerPipeline, setKnowledgeSource, type SmartSummaryAction } from '../pipeline';
import { inductionHandler, INDUCTION_UNAVAILABLE } from './induction';
import { WorkbenchView } from './view';
import { installWriteLockGuard } from './write-lock';

export { registerInductionHandler, detectInduction, INDUCTION_UNAVAILABLE } from './induction';
export type { InductionAnswer, InductionHandler, InductionProgress, InductionWriteResult } from './induction';
export { currentWriteLock, lockModule, moduleWriteLock, WRITE_LOCK_EVENT } from './write-lock';
export { readSmartSummaryPrefs, writeSmartSummaryPrefs, SMART_SUMMARY_PREFS_KEY } from './prefs';
export type { SmartSummaryPrefs } from './prefs';

export const SMART_SUMMARY_EVENT = 'vellam:xiaoqi-smart-summary';
export const OPEN_FULL_SUMMARY_EVENT = 'vellam:open-xiaoqi-full-summary';

let view: WorkbenchView | null = null;
let installed = false;

/** Starts an induction action as its button does (refused with a notice when induction is not open). */
export function startInductionAction(action: SmartSummaryAction, prompt?: string): Promise<unknown> {
  return view ? view.ctl.startInductionAction(action, prompt) : Promise.resolve('refused');
}

interface SmartSummaryDetail { prompt?: string; scope?: SmartSummaryAction; autoSend?: boolean; bodyChapterIds?: string[] }

function onSmartSummary(e: Event): void {
  const detail = ((e as CustomEvent<SmartSummaryDetail>).detail ?? {}) as SmartSummaryDetail;
  if (!inductionHandler()) return showToast(INDUCTION_UNAVAILABLE);
  view?.smartSummaryRequest(detail.scope ?? 'selectedBody', detail.prompt, detail.autoSend !== false, detail.bodyChapterIds ?? []);
}

async function onOpenFullSummary(): Promise<void> {
  if (!inductionHandler()) return showToast(INDUCTION_UNAVAILABLE);
  await switchModule('aiAssistant');
  requestAnimationFrame(() => window.dispatchEvent(new CustomEvent(SMART_SUMMARY_EVENT, {
    detail: { prompt: '全文归纳', scope: 'fullBody', autoSend: false },
  })));
}

export function installAssistantWorkbench(): void {
  view ??= new WorkbenchView();
  const v = view;
  registerModule({
    name: 'aiAssistant', label: '小栖', icon: 'fa-solid fa-feather-pointed', place: 'apart', order: 10,
    renderer: { render: (host) => v.mount(host), leave: () => v.leave(), onExternalChange: () => v.externalChange() },
  });
  if (installed) return;
  installed = true;
  // the answer pipeline reads the project's material through the knowledge packs
  installKnowledge();
  installAnswerPipeline();
  setKnowledgeSource({ buildKnowledgePacks, buildSourcesText, buildLocalExcerpt });
  installWriteLockGuard();
  window.addEventListener(SMART_SUMMARY_EVENT, onSmartSummary);
  window.addEventListener(OPEN_FULL_SUMMARY_EVENT, () => void onOpenFullSummary());
}
