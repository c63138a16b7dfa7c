// The manuscript's view of the open project: its chapter entries, kept in `outlines`.

import type { OutlineItem } from '../../../core/model';
import { openList, store } from '../../../core/store';

/** Every entry of the open project's `outlines` (chapters and, in older projects, outline cards). */
export function outlineEntries(): OutlineItem[] {
  return openList(store, 'outlines');
}
