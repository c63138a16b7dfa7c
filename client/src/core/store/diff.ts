// Whether two versions of a project differ: in `modifiedAt`, else in content
// (JSON text, length first).

import type { Project } from '../model';

export function projectsDiffer(a: Project, b: Project): boolean {
  if (a.modifiedAt !== b.modifiedAt) return true;
  const textA = JSON.stringify(a);
  const textB = JSON.stringify(b);
  return textA.length !== textB.length || textA !== textB;
}
