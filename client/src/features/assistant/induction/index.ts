/**
 * Induction (智能归纳): chapters condensed into story-bible drafts. The request side (the six
 * actions' prompts, greetings, answer layouts, the index of existing entries, segmented runs) and
 * the write-back (cleaning, parsing, writing characters, settings, outline cards and skill nodes
 * through the story-bible operations). Installing it plugs the handler into the workbench, the
 * prompt blocks into the transport and the import run into smart import.
 */
import { store } from '../../../core/store';
import { registerImportInduction } from '../../tools/import';
import { registerInductionPrompts } from '../pipeline';
import { registerInductionHandler } from '../workbench';
import { inductionHandler } from './handler';
import { runImportInduction } from './import-run';
import { importInductionReason } from './availability';
import { DEFAULT_PROMPTS, existingEntriesIndex, inductionLayout } from './prompts';
import './induction.css';

export { cleanInductionReply, inductionDisplay, unusableReason } from './clean';
export {
  parseCharacterInduction, parseOutlineInduction, parseSettingInduction, parseSkillInduction, rebuildRelationLine, skillNodeReady,
} from './parse';
export type { CharacterInduction, OutlineInductionEntry, SettingInductionEntry, SkillInductionEntry } from './parse';
export { writeInduction } from './write';
export { writeCharacterInduction } from './characters';
export { writeOutlineInduction, writeSettingInduction, writeSkillInduction, SUMMARY_COLUMN_TITLE } from './bible';
export { ACTIONS, chatLine, DEFAULT_PROMPTS, existingEntriesIndex, greeting, inductionLayout, promptPart } from './prompts';
export { inductionSegments, segmentedInduction, SEGMENT_MAX_CHARS } from './segments';
export type { Segment, SegmentedResult } from './segments';
export { runImportInduction, LARGE_RUN_REQUESTS } from './import-run';
export type { ImportRunOutcome } from './import-run';
export type { ItemProgress, WriteResult } from './types';

let installed = false;

export function installInduction(): void {
  if (installed) return;
  installed = true;
  registerInductionPrompts({
    layoutBlock: (action) => inductionLayout(action),
    existingEntriesIndex: (action) => existingEntriesIndex(action, store.currentProject()),
    defaultPrompt: (action) => DEFAULT_PROMPTS[action],
  });
  registerInductionHandler(inductionHandler);
  registerImportInduction({
    unavailableReason: importInductionReason,
    run: async (projectId, chapterIds) => {
      const project = store.projects.find((p) => p.id === projectId);
      if (!project) return { chapterCount: 0, inducedCount: 0, failedCount: 0 };
      return runImportInduction(project, { chapterIds });
    },
  });
}
