/**
 * Import of a decoded project file as a new local project.
 *
 * The record gets a new project id and `modifiedAt` now (`createdAt` kept, now when missing).
 * When a local project has the same valid sync code, the file is a copy of a local work: it is
 * named "{name}（副本）", then "{name}（副本2）", "（副本3）"… (first free name) and gets a new sync
 * code. The record is then checked for the types the store and the manuscript rely on and
 * repaired at once (the model's shape check and load-time repairs, plus the chapter and volume
 * fields below), so an imported file can never stop the application from starting.
 */
import {
  checkProjectShape,
  isValidSyncCode,
  newEntityId,
  newProjectId,
  newSyncCode,
  repairProject,
  type Project,
} from '../core/model';
import { UNNAMED_WORK } from './file-names';
import { normaliseMarkers } from './markers';
import { MSG_INVALID } from './project-file';

export type ImportResult =
  | { ok: true; project: Project; asCopy: boolean; problems: string[] }
  | { ok: false; message: string };

type LocalProject = { name?: unknown; syncCode?: unknown };

/** "{base}（副本）", then "{base}（副本{n}）" for n = 2, 3, …: the first not among `taken`. */
export function copyName(base: string, taken: ReadonlySet<string>): string {
  let candidate = `${base}（副本）`;
  for (let n = 2; taken.has(candidate); n++) candidate = `${base}（副本${n}）`;
  return candidate;
}

export function importProjectAsNew(
  decoded: Record<string, unknown>,
  localProjects: readonly LocalProject[],
  now: Date = new Date(),
): ImportResult {
  let copy: Record<string, unknown>;
  try {
    copy = JSON.parse(JSON.stringify(decoded)) as Record<string, unknown>;
  } catch {
    return { ok: false, message: MSG_INVALID };
  }
  const stamp = now.toISOString();
  copy.id = newProjectId();
  if (typeof copy.createdAt !== 'string' || !copy.createdAt) copy.createdAt = stamp;
  copy.modifiedAt = stamp;

  const shape = checkProjectShape(copy, '导入的项目');
  if (!shape.project) return { ok: false, message: MSG_INVALID };
  const project = shape.project;

  let asCopy = false;
  const code = typeof project.syncCode === 'string' ? project.syncCode.trim() : '';
  if (isValidSyncCode(code) && localProjects.some((p) => typeof p.syncCode === 'string' && p.syncCode.trim() === code)) {
    const base = project.name.trim() || UNNAMED_WORK;
    const taken = new Set(localProjects.map((p) => (typeof p.name === 'string' ? p.name.trim() : '')));
    project.name = copyName(base, taken);
    project.syncCode = newSyncCode();
    asCopy = true;
  } else if (!isValidSyncCode(project.syncCode)) {
    project.syncCode = newSyncCode();
  }

  const problems = [...shape.problems, ...repairManuscriptFields(project)];
  repairProject(project);
  return { ok: true, project, asCopy, problems };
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
