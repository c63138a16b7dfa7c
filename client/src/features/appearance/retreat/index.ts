// Retreat mode: the pieces the shell and the manuscript editor wire in.
export { createRetreatController, endLeftoverRetreat, type RetreatController, type RetreatDeps, type RetreatView } from './controller';
export { createPageRetreat, bootRetreat, mountRetreatHud } from './page';
export { openGoalDialog } from './dialog';
export { retreatButtonView, retreatButtonTitle, retreatHudView, goalDialogView } from './views';
export { clearRetreatQuoteCache, fetchRetreatQuote, DEFAULT_QUOTE } from './quote';
export { readRetreatPrefs, writeRetreatPrefs } from './prefs';
export { bookLength } from './book';
export { retreatEditorBindings, type RetreatBodyTool, type RetreatEditorOptions } from './editor';
export { installRetreat, retreatController } from './install';
export { MSG_RETREAT_BLOCKS_SWITCH, MSG_RETREAT_CONFIRM_RETURN, retreatGuard, type RetreatState } from './guard';
