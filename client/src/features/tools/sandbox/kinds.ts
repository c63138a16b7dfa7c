// The kinds of card the board offers (library order, with their default sizes) and the preset
// arrangements that every installation has.

export type ModuleType =
  | 'outline-board' | 'setting-tree' | 'map-canvas' | 'character-graph' | 'ai-extract' | 'ai-correct'
  | 'ai-naming' | 'text-editor' | 'project-data';

export interface ModuleKind {
  type: ModuleType;
  label: string;
  description: string;
  w: number;
  h: number;
}

export const MODULE_KINDS: readonly ModuleKind[] = [
  { type: 'outline-board', label: '大纲看板', description: '列与章节摘要', w: 280, h: 260 },
  { type: 'setting-tree', label: '设定树', description: '顶级设定一览', w: 260, h: 280 },
  { type: 'map-canvas', label: '地图画布', description: '地标列表（可联动）', w: 260, h: 280 },
  { type: 'character-graph', label: '角色关系图', description: '角色列表（可高亮）', w: 260, h: 280 },
  { type: 'ai-extract', label: 'AI 提取', description: '文本信息提取', w: 300, h: 280 },
  { type: 'ai-correct', label: 'AI 纠错', description: '文本纠错', w: 300, h: 280 },
  { type: 'ai-naming', label: '快速取名', description: '打开取名浮窗', w: 220, h: 120 },
  { type: 'text-editor', label: '文本编辑', description: '沙盒便笺', w: 360, h: 280 },
  { type: 'project-data', label: '项目数据', description: '当前项目统计', w: 240, h: 200 },
];

export function moduleKind(type: unknown): ModuleKind | undefined {
  return MODULE_KINDS.find((k) => k.type === type);
}

/** A card as a template keeps it: no id and no window state. */
export interface TemplateCard {
  moduleType: string;
  x: number;
  y: number;
  w: number;
  h: number;
  zIndex: number;
  props: Record<string, unknown>;
}

export interface Template {
  id: string;
  name: string;
  cards: TemplateCard[];
  createdAt: string;
}

const at = (moduleType: ModuleType, x: number, y: number, w: number, h: number, zIndex: number): TemplateCard =>
  ({ moduleType, x, y, w, h, zIndex, props: {} });

export const PRESETS: readonly Template[] = [
  {
    id: 'preset-writing', name: '写作模式', createdAt: '',
    cards: [at('text-editor', 24, 24, 520, 360, 1), at('outline-board', 560, 24, 300, 360, 2)],
  },
  {
    id: 'preset-map', name: '地图探索', createdAt: '',
    cards: [at('map-canvas', 24, 24, 420, 380, 1), at('character-graph', 460, 24, 400, 380, 2)],
  },
  {
    id: 'preset-setting', name: '设定整理', createdAt: '',
    cards: [at('setting-tree', 24, 24, 360, 400, 1), at('ai-extract', 400, 24, 320, 400, 2)],
  },
  {
    id: 'preset-overview', name: '全览模式', createdAt: '',
    cards: [
      at('project-data', 24, 24, 280, 200, 1), at('outline-board', 320, 24, 260, 200, 2),
      at('map-canvas', 24, 240, 280, 220, 3), at('character-graph', 320, 240, 260, 220, 4),
    ],
  },
];

export const isPreset = (id: string): boolean => PRESETS.some((p) => p.id === id);
