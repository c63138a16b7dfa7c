/**
 * Character identity rules: cleaning and classifying names, the canonical identity of an entry,
 * matching a name against the cast, merging a batch of entries, revealed names, growth records,
 * the latest chapter a character appears in and relation candidates. Pure functions; nothing to
 * install.
 */
export {
  ALIAS_PATTERNS, COMPOUND_SURNAMES, HONORIFICS, LABEL_WORDS, TITLES, bestName, cleanName, differentPeople, hasRevealPattern,
  isDescriptiveName, isJunkName, isPlaceholderName, isProperName, isTitleName, nameKey, namePreference, revealedName,
  stripLabelSuffix, surnamePart, titleSplit,
} from './names';
export {
  REVEAL_MIN, UNREVEALED_LINE, aliasKeys, applyCharacterFields, applyRevealedName, classifyCharacterEntry, identityConflict,
  matchCharacter, mergeCharacterBatch, mergeText, nameMatchScore, normaliseCharacterEntry, repairDraftName, revealScore,
  sameCharacter,
} from './identity';
export type { CharacterEntry, Classification, MatchOptions } from './identity';
export { chapterPosition, latestChapterMentioned } from './chapters';
export { ENEMY_WORDS, enemyLabel, relationCandidates, relationLabelStrength } from './relations';
export type { CandidateEntry, Extraction, RelationCandidate } from './relations';
