// Feature modules register their module renderers, hooks and caches with the shell here, before
// the shell boots. One line per feature.

import { installProjectManagerActions } from './core/project-manager/install';
import { installCloud } from './cloud';
import { installAppearance } from './host/theme/appearance';

export function installFeatures(): void {
  installProjectManagerActions();
  installCloud();
  installAppearance();
  // (features register here)
}
