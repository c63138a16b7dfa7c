// The manuscript's repairs of the records it owns: volumes and the chapters' volume ids at every
// load, and the stricter check of chapter and volume fields in an imported project file.

import { DEFAULT_VOLUME_ID, defaultVolumes, isChapterEntry, newEntityId, type Project, type ProjectRepair } from '../../../core/model';
import { normaliseMarkers } from './markers';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Default volumes for a project without any; every chapter without a volume goes to the body volume. */
export function normaliseChapterVolumes(project: Project): void {
  if (!Array.isArray(project.volumes) || project.volumes.length === 0) project.volumes = defaultVolumes();
  for (const entry of Array.isArray(project.outlines) ? project.outlines : []) {
    if (!isRecord(entry)) continue;
    if (entry.volumeId === undefined) entry.volumeId = null;
    if (isChapterEntry(entry) && (entry.volumeId === null || entry.volumeId === '')) entry.volumeId = DEFAULT_VOLUME_ID;
  }
}

const TEXT_FIELDS = ['title', 'summary', 'content'] as const;

function asText(value: unknown): string {
  return typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';
}

/**
 * Chapter and volume fields the manuscript code reads: unique string ids, text fields as text,
 * finite orders, a valid volume id, normalised highlighter marks. Returns what was fixed.
 */
export function repairManuscriptFields(project: Project): string[] {
  const problems: string[] = [];
  const seen = new Set<string>();
  (project.outlines ?? []).forEach((entry, index) => {
    const where = `第 ${index + 1} 个章节/大纲条目`;
    if (typeof entry.id !== 'string' || !entry.id || seen.has(entry.id)) {
      entry.id = newEntityId();
      problems.push(`${where}的 id 无效或重复，已重新分配`);
    }
    seen.add(entry.id);
    for (const field of TEXT_FIELDS) {
      if (entry[field] === undefined || typeof entry[field] === 'string') continue;
      entry[field] = asText(entry[field]);
      problems.push(`${where}的 ${field} 不是文本，已改正`);
    }
    if (entry.order !== undefined && (typeof entry.order !== 'number' || !Number.isFinite(entry.order))) {
      const n = Number(entry.order);
      entry.order = Number.isFinite(n) ? n : 0;
      problems.push(`${where}的 order 不是数字，已改正`);
    }
    if (entry.volumeId !== undefined && entry.volumeId !== null && typeof entry.volumeId !== 'string') {
      entry.volumeId = null;
      problems.push(`${where}的 volumeId 无效，已改正`);
    }
    if (entry.novelMarkers !== undefined) {
      const marks = normaliseMarkers(entry.novelMarkers);
      if (JSON.stringify(marks) !== JSON.stringify(entry.novelMarkers)) problems.push(`${where}的马克笔数据无效，已改正`);
      entry.novelMarkers = marks;
    }
  });
  (project.volumes ?? []).forEach((volume, index) => {
    if (typeof volume.id !== 'string' || !volume.id) volume.id = newEntityId();
    if (typeof volume.title !== 'string') volume.title = asText(volume.title) || '未命名分卷';
    if (typeof volume.order !== 'number' || !Number.isFinite(volume.order)) volume.order = index + 1;
    if (typeof volume.collapsed !== 'boolean') volume.collapsed = false;
  });
  return problems;
}

export const manuscriptRepair: ProjectRepair = {
  name: '正文',
  onLoad: (project) => { normaliseChapterVolumes(project); },
  onImport: repairManuscriptFields,
};
