// Workspace modules whose feature has not arrived yet: each keeps its place in the sidebar (and
// its feature switch) and says that it is not open yet. A feature that arrives registers its module
// itself, and its line here goes.

import { registerModule, type ModuleSpec } from '../core/shell';

const COMING: ModuleSpec[] = [
  {
    name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask', place: 'list', order: 90, gated: true, gateDefault: false,
    offlineMessage: '沙盒工作台需联网后使用，请检查网络连接。',
  },
];

export function installComingModules(): void {
  for (const spec of COMING) registerModule(spec);
}
