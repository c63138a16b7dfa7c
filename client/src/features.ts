// Feature modules register their module renderers, hooks and caches with the shell here, before
// the shell boots. One line per feature.

import { installProjectManagerActions } from './core/project-manager/install';
import { installCloud } from './cloud';
import { installManuscript } from './manuscript/ui';
import { installAppearance } from './host/theme/appearance';

export function installFeatures(): void {
  installProjectManagerActions();
  installCloud();
  installManuscript();
  installAppearance();
  // (features register here)
}
