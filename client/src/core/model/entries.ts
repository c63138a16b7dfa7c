// The two kinds of entry in a project's `outlines`. An entry without `novelOnly`
// (older projects) is both a chapter and an outline card.

import type { OutlineItem } from './types';

type EntryFlags = Pick<OutlineItem, 'source' | 'novelOnly'>;

/** A manuscript chapter: not made by chapter extraction, and `novelOnly` true or absent. */
export function isChapterEntry(entry: EntryFlags | null | undefined): boolean {
  if (!entry || typeof entry !== 'object') return false;
  return entry.source !== 'ai_extract' && entry.novelOnly !== false;
}

/** An outline-board card: `novelOnly` false or absent. */
export function isOutlineCardEntry(entry: EntryFlags | null | undefined): boolean {
  if (!entry || typeof entry !== 'object') return false;
  return entry.novelOnly === false || entry.novelOnly === undefined;
}
