// The project manager: the home screen with its grid of book cards, new projects with their
// cover, and import and export of project files. Installing it registers it as the shell's home
// screen and wires its header buttons.

import { setHomeScreen } from '../../../core/shell';
import { requestGridRender, showGridFailure, wireProjectManager } from './grid';

export { orderLocalProjects, timestampMs } from './order';
export { PROJECT_NAME_MAX, UNNAMED_PROJECT } from './names';
export { bakeCover } from './cover-bake';

export function installProjectManager(): void {
  setHomeScreen({ render: requestGridRender, showFailure: showGridFailure });
  wireProjectManager();
}
