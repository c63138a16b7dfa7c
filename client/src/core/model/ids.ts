// Identifier formats and timestamps.
//   entity id   "<ms>-<6 base-36>"        every entity except projects and the fixed default ids
//   project id  "proj_<ms>_<6 base-36>"   identity inside this installation
//   sync code   "vsc_<24 hex>"            identity across installations and the cloud

import type { Project } from './types';

/** Now as ISO 8601 UTC with milliseconds and a trailing Z. */
export function nowIso(): string {
  return new Date().toISOString();
}

/** Six base-36 characters from a random fraction (padded: a short fraction would give fewer). */
function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

export function newEntityId(): string {
  return `${Date.now()}-${randomBase36(6)}`;
}

export function newProjectId(): string {
  return `proj_${Date.now()}_${randomBase36(6)}`;
}

export function newSyncCode(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return `vsc_${uuid.replace(/-/g, '').slice(0, 24).toLowerCase()}`;
  return `vsc_${Date.now().toString(36)}${randomBase36(10)}`.toLowerCase();
}

const SYNC_CODE = /^vsc_[a-z0-9]{8,48}$/i;

export function isValidSyncCode(code: unknown): boolean {
  return typeof code === 'string' && SYNC_CODE.test(code.trim());
}

/** Gives the project a new sync code when its own is not valid; true when it did. */
export function ensureSyncCode(project: Project): boolean {
  if (isValidSyncCode(project.syncCode)) return false;
  project.syncCode = newSyncCode();
  return true;
}
