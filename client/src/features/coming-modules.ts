// Workspace modules whose feature has not arrived yet: each keeps its place in the sidebar (and
// its feature switch) and says that it is not open yet. A feature that arrives registers its module
// itself, and its line here goes.

import { registerModule, type ModuleSpec } from '../core/shell';

const COMING: ModuleSpec[] = [
  { name: 'outline', label: '大纲与细纲', icon: 'fa-solid fa-list-ol', place: 'list', order: 20, gated: true, popout: true },
  { name: 'setting', label: '世界观设定', icon: 'fa-solid fa-earth-asia', place: 'list', order: 30, gated: true, popout: true },
  { name: 'map', label: '疆域地图', icon: 'fa-solid fa-map-location-dot', place: 'list', order: 40, gated: true, popout: true },
  { name: 'character', label: '角色卡', icon: 'fa-solid fa-id-card', place: 'list', order: 50, gated: true, popout: true },
  { name: 'taskCenter', label: '任务中心', icon: 'fa-solid fa-list-check', place: 'list', order: 70 },
  {
    name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask', place: 'list', order: 90, gated: true, gateDefault: false,
    offlineMessage: '沙盒工作台需联网后使用，请检查网络连接。',
  },
  { name: 'aiAssistant', label: '小栖', icon: 'fa-solid fa-feather-pointed', place: 'apart', order: 10 },
];

export function installComingModules(): void {
  for (const spec of COMING) registerModule(spec);
}
