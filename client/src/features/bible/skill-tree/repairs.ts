// The skill-tree module's repair of older projects: an empty legacy tree where none is stored.

import { emptySkillTreeBody, type Project, type ProjectRepair } from '../../../core/model';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Gives the project an empty legacy `skillTree` when it has none with a node list. */
export function ensureLegacySkillTree(project: Project): void {
  const tree = project.skillTree as unknown;
  if (!isRecord(tree) || !Array.isArray(tree.nodes)) project.skillTree = emptySkillTreeBody();
}

export const skillTreeRepair: ProjectRepair = {
  name: '技能树',
  onLoad: (project) => { ensureLegacySkillTree(project); },
};
