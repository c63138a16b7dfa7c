/**
 * Import of a decoded project file as a new local project.
 *
 * The record gets a new project id and `modifiedAt` now (`createdAt` kept, now when missing).
 * When a local project has the same valid sync code, the file is a copy of a local work: it is
 * named "{name}（副本）", then "{name}（副本2）", "（副本3）"… (first free name) and gets a new sync
 * code. The record is then checked for the types the store and the features rely on and
 * repaired at once (the model's shape check, each feature's import check and the load-time
 * repairs), so an imported file can never stop the application from starting, and images that
 * point outside the app are dropped before anything draws them.
 */
import { isValidSyncCode, newProjectId, newSyncCode } from './ids';
import { repairImported, repairProject } from './repairs';
import { checkProjectShape } from './shape';
import type { Project } from './types';
import { UNNAMED_WORK } from '../file-names';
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

  const problems = [...shape.problems, ...repairImported(project)];
  repairProject(project, problems);
  return { ok: true, project, asCopy, problems };
}
