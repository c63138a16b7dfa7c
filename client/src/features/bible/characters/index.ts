/**
 * Characters and relations (module `character`): the cast, the detail page, the relation dialog,
 * growth records and binding relations from profiles. Installing it registers the module and the
 * load repair of the cast. The operations below are the one way other features change characters
 * and relations; each saves and raises `vellam:characters-drafts-changed`.
 */
import { registerProjectRepair } from '../../../core/model';
import { addDraftOpener, registerModule } from '../../../core/shell';
import { openCharacterDetail } from './detail';
import { CharactersModule } from './module';
import { repairCast, repairImportedCast } from './records';

export {
  CHARACTERS_EVENT, addCharacter, addRelation, changeCast, bindAllFromProfiles, bindFromProfile, deleteCharacter, deleteRelation,
  findCharacter, listCharacters, listRelations, mergeGrowth, placeDraft, setRelationLabel, updateCharacter,
} from './ops';
export type { CharacterPatch } from './ops';
export {
  UNKNOWN_TRAIT, bindAllMessage, bindAllRelations, bindRelationsFromDescription, charactersOf, draftCharacters, graphCharacters, isDraft,
  nameOf, otherEnd, relationBetween, relationsOf, removeCharacter, suggestRelationLabel,
} from './records';
export type { BindAllResult, BindResult } from './records';
export { DEFAULT_GROWTH_TITLE, UNTITLED_CHAPTER_LABEL, bookChapters, growthEntries, mergeChangelog, resolveChapterLabel } from './growth';
export type { IncomingEntry } from './growth';
export { NameMatcher, VariantFinder, matchableVariants, nameVariants } from './matcher';
export { LabelReader, LabelText, RELATION_WORDS, isValidRelationLabel } from './labels';
export { openCharacterDetail, closeCharacterDetail } from './detail';
export { linkCharacters, openEditRelationDialog, openNewRelationDialog } from './relation-dialog';
export { confirmDeleteCharacter } from './module';

let module: CharactersModule | null = null;

export function installCharacters(): void {
  module ??= new CharactersModule();
  const m = module;
  addDraftOpener({ module: 'character', open: openCharacterDetail });
  registerProjectRepair({ name: '角色与关系', onLoad: (project) => repairCast(project), onImport: repairImportedCast });
  registerModule({
    name: 'character', label: '角色卡', icon: 'fa-solid fa-id-card', place: 'list', order: 50, gated: true, popout: true,
    renderer: {
      render: (view) => m.mount(view),
      leave: () => m.leave(),
      onExternalChange: () => m.refresh(),
    },
  });
}
