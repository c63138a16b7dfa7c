// Names of everything the project store keeps outside memory.

export const DB_NAME = 'vellam_store_v1';
export const DB_OBJECT_STORE = 'kv';
/** The JSON text of the bare project list, in IndexedDB (or localStorage when IndexedDB is missing). */
export const PROJECTS_KEY = 'vellam_projects_v2';
/** Prefix of a kept copy of a stored list that could not be read as it was. */
export const UNREADABLE_BACKUP_PREFIX = 'vellam_projects_v2_unreadable_';
/** Prefix of a kept copy of a localStorage list that lost to an existing database list during migration. */
export const LEGACY_BACKUP_PREFIX = 'vellam_projects_v2_legacy_';
/** localStorage: a small value rewritten after each committed write, so other windows get a storage event. */
export const REVISION_KEY = 'vellam_projects_rev';
export const CHANNEL_NAME = 'vellam-projects-v1';
/** localStorage: id of the last open project. */
export const LAST_PROJECT_KEY = 'vellam_last_project';

export function backupKey(prefix: string, at: Date = new Date()): string {
  return `${prefix}${at.toISOString()}`;
}
