// What sync keeps in local storage: the last cloud list (`vellam_cloud_index_v1`) and, per local
// project, the pairing with its cloud copy (`vellam_cloud_sync_meta_v1`).

import { isRecord, readJson, removeKey, writeKey } from '../../../core/storage';

export const INDEX_KEY = 'vellam_cloud_index_v1';
export const META_KEY = 'vellam_cloud_sync_meta_v1';
export const UNNAMED = '未命名项目';

export interface CloudEntry {
  projectUid: string;
  syncCode: string | null;
  name: string;
  /** The entry's `clientModifiedAt`, else its `updatedAt`. */
  clientModifiedAt: string;
  syncVersion: number | null;
  updatedAt: string;
  contentHash?: string;
}

export interface SyncMeta {
  cloudUid: string;
  /** Recorded only after a pull, an upload, or a check that both sides hold the same content. */
  syncVersion: number | null;
  /** Hash of the content last synced: the project is dirty while its own hash differs. */
  contentHash: string;
  /** The same without the modification stamp (what decides dirtiness). */
  editHash?: string;
  updatedAt: string;
  /** The cloud copy was deleted: no automatic upload brings it back. */
  cloudDeleted?: boolean;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const version = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);

/** A cloud entry from a list reply, or null without a project uid. */
export function toCloudEntry(raw: unknown): CloudEntry | null {
  if (!isRecord(raw)) return null;
  const projectUid = str(raw.projectUid).trim();
  if (!projectUid) return null;
  const updatedAt = str(raw.updatedAt);
  const entry: CloudEntry = {
    projectUid,
    syncCode: typeof raw.syncCode === 'string' && raw.syncCode ? raw.syncCode : null,
    name: str(raw.name).trim() || UNNAMED,
    clientModifiedAt: str(raw.clientModifiedAt) || updatedAt,
    syncVersion: version(raw.syncVersion),
    updatedAt,
  };
  if (typeof raw.contentHash === 'string' && raw.contentHash) entry.contentHash = raw.contentHash;
  return entry;
}

export function readIndex(): CloudEntry[] {
  const raw = readJson(INDEX_KEY);
  return Array.isArray(raw) ? raw.map(toCloudEntry).filter((e): e is CloudEntry => e !== null) : [];
}

export function writeIndex(list: readonly CloudEntry[]): void {
  writeKey(INDEX_KEY, JSON.stringify(list));
}

export function readMeta(): Record<string, SyncMeta> {
  const raw = readJson(META_KEY);
  const out: Record<string, SyncMeta> = {};
  if (!isRecord(raw)) return out;
  for (const [id, m] of Object.entries(raw)) {
    if (!isRecord(m) || typeof m.cloudUid !== 'string' || !m.cloudUid) continue;
    out[id] = {
      cloudUid: m.cloudUid,
      syncVersion: version(m.syncVersion),
      contentHash: str(m.contentHash),
      ...(typeof m.editHash === 'string' && m.editHash ? { editHash: m.editHash } : {}),
      updatedAt: str(m.updatedAt),
      ...(m.cloudDeleted === true ? { cloudDeleted: true } : {}),
    };
  }
  return out;
}

export function writeMeta(meta: Record<string, SyncMeta>): void {
  writeKey(META_KEY, JSON.stringify(meta));
}

export function clearSyncRecords(): void {
  removeKey(INDEX_KEY);
  removeKey(META_KEY);
}
