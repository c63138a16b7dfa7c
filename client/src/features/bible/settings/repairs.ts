// The setting tree's repair of stored and imported projects: records made usable, parent cycles
// broken, and records whose parent is gone (or, for a tree entry, is a draft the tree never
// shows) moved to the top level.

import { newEntityId, type Project, type ProjectRepair, type SettingEntry } from '../../../core/model';
import { DEFAULT_EMOJI, isDraft, parentOf } from './tree';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Repairs the project's settings in place; returns how many records it had to fix. */
export function repairSettings(project: Project): number {
  if (!Array.isArray(project.settings)) return 0;
  let fixed = 0;
  const list: SettingEntry[] = [];
  const ids = new Set<string>();
  for (const raw of project.settings as unknown[]) {
    if (!isRecord(raw)) {
      fixed += 1;
      continue;
    }
    const s = raw as SettingEntry;
    if (typeof s.id !== 'string' || s.id === '' || ids.has(s.id)) {
      s.id = newEntityId();
      fixed += 1;
    }
    ids.add(s.id);
    if (typeof s.title !== 'string') s.title = s.title == null ? '' : String(s.title);
    if (typeof s.content !== 'string') s.content = s.content == null ? '' : String(s.content);
    if (typeof s.emoji !== 'string') s.emoji = DEFAULT_EMOJI;
    if (typeof s.order !== 'number' || !Number.isFinite(s.order)) s.order = 0;
    if (s.parentId !== null && typeof s.parentId !== 'string') s.parentId = null;
    list.push(s);
  }
  const byId = new Map(list.map((s) => [s.id, s]));
  const topOrder = () => 1 + Math.max(0, ...list.filter((s) => !isDraft(s) && parentOf(s) === null).map((s) => s.order));
  const rehome = (s: SettingEntry) => {
    s.parentId = null;
    if (!isDraft(s)) s.order = topOrder();
    fixed += 1;
  };
  for (const s of list) {
    const p = parentOf(s);
    if (p === null) continue;
    const parent = byId.get(p);
    if (!parent || (!isDraft(s) && isDraft(parent))) rehome(s);
  }
  // Cycles: follow parents from each record; the record whose parent closes a loop loses it.
  const done = new Set<string>();
  for (const start of list) {
    const path: SettingEntry[] = [];
    const onPath = new Set<string>();
    let s: SettingEntry | undefined = start;
    while (s && !done.has(s.id)) {
      if (onPath.has(s.id)) {
        rehome(path[path.length - 1]);
        break;
      }
      path.push(s);
      onPath.add(s.id);
      const p = parentOf(s);
      s = p === null ? undefined : byId.get(p);
    }
    for (const x of path) done.add(x.id);
  }
  if (list.length !== project.settings.length) project.settings = list;
  return fixed;
}

export const settingsRepair: ProjectRepair = {
  name: '世界观设定',
  onLoad: (project) => { repairSettings(project); },
  onImport: (project) => {
    const n = repairSettings(project);
    return n > 0 ? [`世界观设定中有 ${n} 条条目的父级缺失、成环或记录无效，已修复`] : [];
  },
};
