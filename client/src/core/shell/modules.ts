// The workspace's modules: names, sidebar labels and icons, in sidebar order.

export const MODULE_NAMES = [
  'novelBody', 'outline', 'setting', 'map', 'character', 'skillTree',
  'taskCenter', 'themeBackground', 'sandbox', 'aiAssistant', 'userProfile', 'aiSettings',
] as const;
export type ModuleName = (typeof MODULE_NAMES)[number];

export interface ModuleInfo { name: ModuleName; label: string; icon: string }

export const MODULES: Record<ModuleName, ModuleInfo> = {
  novelBody: { name: 'novelBody', label: '小说正文', icon: 'fa-solid fa-book-open' },
  outline: { name: 'outline', label: '大纲与细纲', icon: 'fa-solid fa-list-ol' },
  setting: { name: 'setting', label: '世界观设定', icon: 'fa-solid fa-earth-asia' },
  map: { name: 'map', label: '疆域地图', icon: 'fa-solid fa-map-location-dot' },
  character: { name: 'character', label: '角色卡', icon: 'fa-solid fa-id-card' },
  skillTree: { name: 'skillTree', label: '技能树', icon: 'fa-solid fa-diagram-project' },
  taskCenter: { name: 'taskCenter', label: '任务中心', icon: 'fa-solid fa-list-check' },
  themeBackground: { name: 'themeBackground', label: '主题背景', icon: 'fa-solid fa-palette' },
  sandbox: { name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask' },
  aiAssistant: { name: 'aiAssistant', label: '小栖', icon: 'fa-solid fa-feather-pointed' },
  userProfile: { name: 'userProfile', label: '用户中心', icon: 'fa-solid fa-circle-user' },
  aiSettings: { name: 'aiSettings', label: '设置', icon: 'fa-solid fa-gear' },
};

/** Modules in the scrolling list of the sidebar (the assistant and the foot items stand apart). */
export const SIDEBAR_LIST: ModuleName[] = [
  'novelBody', 'outline', 'setting', 'map', 'character', 'skillTree', 'taskCenter', 'themeBackground', 'sandbox',
];
export const SIDEBAR_FOOT: ModuleName[] = ['userProfile', 'aiSettings'];

/** Modules behind a remote feature switch. */
export const GATED_MODULES: ReadonlySet<ModuleName> = new Set<ModuleName>([
  'novelBody', 'outline', 'setting', 'map', 'character', 'skillTree', 'sandbox',
]);

/** Tabs that a detached module window may show. */
export const POPOUT_TABS = ['outline', 'setting', 'map', 'character', 'skillTree'] as const;
export type PopoutTab = (typeof POPOUT_TABS)[number];

export function isModuleName(v: unknown): v is ModuleName {
  return typeof v === 'string' && (MODULE_NAMES as readonly string[]).includes(v);
}

export function isPopoutTab(v: unknown): v is PopoutTab {
  return typeof v === 'string' && (POPOUT_TABS as readonly string[]).includes(v);
}
