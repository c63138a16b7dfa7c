/**
 * The assistant's questionnaires: the `ChoicePrompt` engine shown in the composer, the questions
 * asked before an induction request, the turbo retry offer after a dissatisfied follow-up, and the
 * guided full-text find and modify. Pure pieces and one prompt class; the workbench hosts them.
 */
import './questionnaire.css';

export { ChoicePrompt, CHOICE_VISIBILITY_EVENT, messageTemplate, NO_CHIP_TICKED } from './choice-prompt';
export type { ChoiceAnswer, ChoiceOption, ChoiceRequest, ChoiceResults, ChoiceStep, MessagePart } from './choice-prompt';
export {
  ACTION_LABELS, chipFlow, directWriteTargets, isSparse, moduleTextLength, MODULE_LABELS, NEED_BODY_TOAST, planPreSend,
  RECOMMENDED_CHIPS, selectedBodyText, SKILL_TREE_DECLINED_TOAST, SPARSE_LIMIT,
} from './pre-send';
export type { BibleModule, PreSendContext, PreSendPlan, PreSendResults } from './pre-send';
export { DISSATISFIED_MAX, isDissatisfied, qualifiesForRetry, retryOfferMessage, retryOfferStep } from './retry-offer';
export type { OfferedMessage } from './retry-offer';
export {
  detectFullTextSearch, FIND_TEMPLATE, MODIFY_TYPE_LABELS, searchAction, searchHint, searchPillLabel, searchSendProblem,
  searchStateFrom, searchSteps, WHOLE_BOOK_ACTIONS,
} from './full-text';
export type { FullTextState, ModifyType, SearchIntent } from './full-text';
