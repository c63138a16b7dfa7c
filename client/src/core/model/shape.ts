// Shape check of project records that come from outside this window's memory
// (stored list, project files, the cloud). It never throws and never drops data
// silently: whatever it has to replace is reported through `setAside`, and the
// caller keeps the original (the store keeps the whole stored text in a backup record).

import { newProjectId } from './ids';
import { PROJECT_LIST_FIELDS, type Project } from './types';

export interface ProjectShapeCheck {
  /** The record, fixed up in place; null when the value is not an object at all. */
  project: Project | null;
  /** Something was dropped or replaced; the original value must be kept before it is overwritten. */
  setAside: boolean;
  /** The project was given a new id: the list should be written back so the id stays stable. */
  newIdentity: boolean;
  /** What was fixed, in Chinese, for logs and import reports. */
  problems: string[];
}

export interface ProjectListReading {
  /** Records whose shape was checked (not yet repaired), in stored order. */
  projects: Project[];
  /** The text is not JSON, or not a JSON array: nothing could be read. */
  unreadable: boolean;
  setAside: boolean;
  newIdentity: boolean;
  problems: string[];
}

const STRING_FIELDS = ['syncCode', 'coverImage', 'currentMapId', 'currentSkillTreeId'] as const;
const EPOCH_ISO = new Date(0).toISOString();

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Fixes the fields the model code relies on: list fields are lists of objects, text fields are strings. */
export function checkProjectShape(value: unknown, label = '项目'): ProjectShapeCheck {
  const problems: string[] = [];
  if (!isRecord(value)) {
    return { project: null, setAside: true, newIdentity: false, problems: [`${label}不是对象，已移入备份`] };
  }
  const p = value;
  let setAside = false;
  let newIdentity = false;

  const text = (field: string, fallback: () => string): void => {
    const v = p[field];
    if (typeof v === 'string') return;
    if (v === undefined || v === null) {
      p[field] = fallback();
      return;
    }
    if (typeof v === 'number' || typeof v === 'boolean') {
      p[field] = String(v);
    } else {
      p[field] = fallback();
      setAside = true;
    }
    problems.push(`${label}的 ${field} 不是文本，已改正`);
  };

  text('id', () => '');
  if (p.id === '') {
    p.id = newProjectId();
    newIdentity = true;
    problems.push(`${label}缺少 id，已分配新 id`);
  }
  text('name', () => '未命名项目');
  for (const field of STRING_FIELDS) text(field, () => '');
  text('createdAt', () => (typeof p.modifiedAt === 'string' ? p.modifiedAt : EPOCH_ISO));
  text('modifiedAt', () => p.createdAt as string);

  for (const field of PROJECT_LIST_FIELDS) {
    const list = p[field];
    if (list === undefined) continue;
    if (list === null) {
      p[field] = [];
      continue;
    }
    if (!Array.isArray(list)) {
      p[field] = [];
      setAside = true;
      problems.push(`${label}的 ${field} 不是列表，已清空并移入备份`);
      continue;
    }
    if (list.every(isRecord)) continue;
    p[field] = list.filter(isRecord);
    setAside = true;
    problems.push(`${label}的 ${field} 含有无效条目，已移入备份`);
  }
  return { project: p as Project, setAside, newIdentity, problems };
}

/** Parses a stored project list and checks every record; never throws. */
export function readProjectList(text: string | null | undefined): ProjectListReading {
  const empty = (unreadable: boolean, problem?: string): ProjectListReading =>
    ({ projects: [], unreadable, setAside: unreadable, newIdentity: false, problems: problem ? [problem] : [] });
  if (text === null || text === undefined) return empty(false);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return empty(true, '项目列表不是有效的 JSON，已移入备份');
  }
  if (!Array.isArray(parsed)) return empty(true, '项目列表不是数组，已移入备份');
  const reading: ProjectListReading = { projects: [], unreadable: false, setAside: false, newIdentity: false, problems: [] };
  parsed.forEach((value, index) => {
    const check = checkProjectShape(value, `第 ${index + 1} 个项目`);
    if (check.project) reading.projects.push(check.project);
    reading.setAside ||= check.setAside;
    reading.newIdentity ||= check.newIdentity;
    reading.problems.push(...check.problems);
  });
  return reading;
}
