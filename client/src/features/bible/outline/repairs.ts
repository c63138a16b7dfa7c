// The outline board's repair of stored and imported projects: parent cycles broken, cards whose
// parent is missing moved to the top level, cards of a column that no longer exists moved into
// the first column, and a board without columns given the two default ones.

import type { ProjectRepair } from '../../../core/model';
import { repairBoard } from './board';

export const outlineRepair: ProjectRepair = {
  name: '大纲看板',
  onLoad: (project) => { repairBoard(project); },
  onImport: (project) => (repairBoard(project) ? ['大纲看板的层级或所在列无效，已修复'] : []),
};
