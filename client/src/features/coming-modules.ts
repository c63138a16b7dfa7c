// Workspace modules whose feature has not arrived yet: each keeps its place in the sidebar (and
// its feature switch) and says that it is not open yet. A feature that arrives registers its module
// itself, and its line here goes.

import { registerModule, type ModuleSpec } from '../core/shell';

const COMING: ModuleSpec[] = [];

export function installComingModules(): void {
  for (const spec of COMING) registerModule(spec);
}
