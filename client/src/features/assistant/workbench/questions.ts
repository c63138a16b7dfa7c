/**
 * The composer's questionnaires for the workbench: the prompt host (`aiXqChoicePrompt`), the
 * questions asked before an induction request, the turbo retry offer and the guided full-text
 * find and modify with its feature state. The controller consults `ComposerQuestions` on every
 * send and resumes the send with the answers.
 */
import {
  ChoicePrompt, FIND_TEMPLATE, isDissatisfied, planPreSend, qualifiesForRetry, retryOfferStep, searchAction, searchHint,
  searchPillLabel, searchSendProblem, searchStateFrom, searchSteps, SKILL_TREE_DECLINED_TOAST, type ChoiceStep, type FullTextState,
  type PreSendContext, type PreSendResults,
} from '../questionnaire';
import type { BodyTidyAction, SmartSummaryAction } from '../pipeline';
import type { ChatMessage } from './chat-store';
import { readSmartSummaryPrefs, writeSmartSummaryPrefs } from './prefs';

export const PROMPT_HOST_ID = 'aiXqChoicePrompt';
export const CANCELLED_NOTICE = '已取消提问，可继续编辑后发送';

export class ComposerQuestions {
  readonly prompt = new ChoicePrompt();
  /** The full-text search feature state (null when the feature is off). */
  search: FullTextState | null = null;

  constructor(private readonly onChange: () => void) {}

  get visible(): boolean {
    return this.prompt.visible;
  }

  /** Shows steps in the composer; false when nothing was asked (`onComplete` already ran). */
  ask(steps: ChoiceStep[], onComplete: (r: Record<string, unknown>) => void, onCancel?: () => void): boolean {
    const host = document.getElementById(PROMPT_HOST_ID) ?? document.createElement('div');
    const shown = this.prompt.open(host, {
      steps,
      onComplete: (r) => { onComplete(r); this.onChange(); },
      onCancel: () => { onCancel?.(); this.onChange(); },
    });
    this.onChange();
    return shown;
  }

  /** Re-hosts the prompt after the view drew itself again. */
  attach(root: ParentNode): void {
    if (this.prompt.visible) this.prompt.attach(root.querySelector<HTMLElement>(`#${PROMPT_HOST_ID}`));
  }

  cancel(): void {
    this.prompt.cancel();
  }

  // ---- before an induction request ------------------------------------------------------------

  /**
   * Asks the pre-send questions of an induction request. Returns true when a questionnaire took
   * over; `resume` then receives the answers (not when the send is refused or cancelled).
   */
  askPreSend(ctx: Omit<PreSendContext, 'skillTreeIntroSeen'>, resume: (r: PreSendResults) => void, toast: (t: string) => void): boolean {
    const plan = planPreSend({ ...ctx, skillTreeIntroSeen: readSmartSummaryPrefs().skillTreeIntroSeen, toast });
    if (!plan.steps.length) return false;
    return this.ask(plan.steps, (raw) => {
      const results = plan.read(raw as never);
      if (results.skillTreeIntroAccepted || results.skillTreeIntroDeclined) {
        writeSmartSummaryPrefs({ skillTreeIntroSeen: true, skillTreeDeferred: results.skillTreeIntroDeclined });
      }
      if (results.skillTreeIntroDeclined && ctx.action === 'skills') {
        toast(SKILL_TREE_DECLINED_TOAST);
        return;
      }
      resume(results);
    });
  }

  // ---- the turbo retry offer ---------------------------------------------------------------------

  /** Offers deep read and a regeneration when `text` is a dissatisfied follow-up to such an answer. */
  offerRetry(text: string, last: ChatMessage | undefined, deepRead: boolean, onYes: () => void, onNo: () => void): boolean {
    if (deepRead || !last || !isDissatisfied(text) || !qualifiesForRetry(last)) return false;
    return this.ask([retryOfferStep(last)], (r) => (r.turboRetry === true ? onYes() : onNo()));
  }

  /** The same offer after 引用不准 / 答非所问 feedback. */
  offerAfterFeedback(m: ChatMessage, deepRead: boolean, onYes: () => void): boolean {
    if (deepRead || !qualifiesForRetry(m)) return false;
    return this.ask([retryOfferStep(m)], (r) => { if (r.turboRetry === true) onYes(); });
  }

  // ---- full-text find and modify -------------------------------------------------------------------

  /** Starts the guided search: asks 查找 or 修改 (and the kind of modification). */
  startSearch(onReady: (s: FullTextState) => void): void {
    this.search = { featureId: 'findEdit', ready: false };
    this.ask(searchSteps(), (r) => {
      this.search = searchStateFrom(r as never);
      onReady(this.search);
    }, () => { this.search = null; });
  }

  resetSearch(): void {
    this.search = null;
    this.onChange();
  }

  /** The search action of the next send: the ready feature's, else none. */
  pendingSearchAction(): BodyTidyAction | null {
    return this.search?.ready ? searchAction(this.search) : null;
  }

  sendProblem(text: string): string | null {
    return this.search ? searchSendProblem(this.search, text) : null;
  }

  pillLabel(): string | null {
    return this.search ? searchPillLabel(this.search) : null;
  }

  hint(): string {
    return this.search ? searchHint(this.search) : '';
  }
}

/** The input after 查找 was chosen, with the caret between 「 and 」. */
export function findTemplate(): { text: string; caret: number } {
  return { text: FIND_TEMPLATE, caret: FIND_TEMPLATE.indexOf('「」') + 1 };
}

export type { PreSendResults, SmartSummaryAction };
