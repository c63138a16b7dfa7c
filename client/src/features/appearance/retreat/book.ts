// Book length for the character goal: the sum of the text lengths (UTF-16 code units) of every
// chapter body of the project.

import { isChapterEntry } from '../../../core/model';
import type { Project } from '../../../core/model';

export function bookLength(project: Pick<Project, 'outlines'> | null | undefined): number {
  let n = 0;
  for (const entry of project?.outlines ?? []) {
    if (isChapterEntry(entry) && typeof entry.content === 'string') n += entry.content.length;
  }
  return n;
}
