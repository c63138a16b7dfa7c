// Defaults of a new project and the factories of its default sub-records.

import { newEntityId, newProjectId, newSyncCode, nowIso } from './ids';
import type { OutlineColumn, Project, ProjectMap, SettingEntry, SkillTree, SkillTreeBody, Volume } from './types';

export const DEFAULT_PROJECT_NAME = '我的小说';
export const DEFAULT_MAP_LABEL = '世界地图';
export const CUSTOM_MAP_LABEL = '自定义地图';
export const PRESET_MAP_URL = 'assets/map-preset-default.webp';
export const PRESET_MAP_WIDTH = 2048;
export const PRESET_MAP_HEIGHT = 1152;
export const DEFAULT_VOLUME_ID = 'vol_body';

export function defaultVolumes(): Volume[] {
  return [
    { id: DEFAULT_VOLUME_ID, title: '正文部分', order: 1, collapsed: false },
    { id: 'vol_derivative', title: '正文衍生', order: 2, collapsed: false },
  ];
}

export function defaultColumns(): OutlineColumn[] {
  return [
    { id: 'col_outline', title: '大纲列表' },
    { id: 'col_detail', title: '细纲列表' },
  ];
}

/** The six root entries of the world-setting tree, in order. */
export function defaultSettingRoots(): SettingEntry[] {
  const root = (id: string, title: string, content: string, order: number, emoji: string): SettingEntry =>
    ({ id, title, content, parentId: null, order, emoji });
  return [
    root('set_top_item', '物品', '道具、装备、材料等', 1, '📦'),
    root('set_top_org', '组织', '势力、门派、团体等', 2, '🏰'),
    root('set_top_geo', '地理', '地点、区域、世界结构等', 3, '🌍'),
    root('set_top_power', '力量体系', '修炼、境界、灵力、法力、魔力、异能本源等层级与规则', 4, '⚡'),
    root('set_top_combat', '战力体系', '战斗评级、实战能力层次、对抗规则与衡量标准', 5, '🗡️'),
    root('set_top_equip', '装备体系', '武器防具、法宝、装备等级与品阶划分等体系规则', 6, '🛡️'),
  ];
}

/** Roots that older projects may lack; `ensureSettingRoots` adds them. */
export const LATER_SETTING_ROOT_IDS: readonly string[] = ['set_top_power', 'set_top_combat', 'set_top_equip'];

export function defaultMap(label: string = DEFAULT_MAP_LABEL): ProjectMap {
  return {
    id: newEntityId(),
    label,
    url: PRESET_MAP_URL,
    width: PRESET_MAP_WIDTH,
    height: PRESET_MAP_HEIGHT,
    viewScale: 1,
    viewOffsetX: 0,
    viewOffsetY: 0,
  };
}

/** An empty canvas: no nodes, no edges, neutral view. */
export function emptySkillTreeBody(): SkillTreeBody {
  return { schemaVersion: 2, nodes: [], edges: [], viewScale: 1, viewOffsetX: 0, viewOffsetY: 0, layoutKind: null };
}

export function emptySkillTree(): SkillTree {
  return { id: newEntityId(), label: '技能树', ...emptySkillTreeBody() };
}

/** A new project with every default; the caller adds it to the store. */
export function createProject(name: string = DEFAULT_PROJECT_NAME): Project {
  const now = nowIso();
  const map = defaultMap(DEFAULT_MAP_LABEL);
  const tree = emptySkillTree();
  return {
    id: newProjectId(),
    syncCode: newSyncCode(),
    name,
    coverImage: '',
    coverTransform: null,
    createdAt: now,
    modifiedAt: now,
    outlines: [],
    columns: defaultColumns(),
    settings: defaultSettingRoots(),
    locations: [],
    mapCoordOriginCenter: true,
    maps: [map],
    currentMapId: map.id,
    characters: [],
    relations: [],
    skillTrees: [tree],
    currentSkillTreeId: tree.id,
    volumes: defaultVolumes(),
  };
}
