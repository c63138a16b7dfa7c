// Feature modules register their module renderers, hooks and caches with the shell here, before
// the shell boots. One line per feature.

import { installProjectManagerActions } from './core/project-manager/install';
import { installCloud } from './cloud';
import { installManuscript } from './manuscript/ui';
import { installAppearance } from './host/theme/appearance';
import { installSkillTree } from './bible/skilltree';

export function installFeatures(): void {
  installProjectManagerActions();
  installCloud();
  installManuscript();
  installAppearance();
  installSkillTree();
  // (features register here)
}
