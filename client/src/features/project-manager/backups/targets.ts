/**
 * Where automatic backups go. On the desktop the host keeps them as project files in the user's
 * data folder (it names them and rotates them); the file travels as the body of a request to the
 * host's backup route — from the encoding worker, else from the page — and only a host without
 * that route gets it as Base64 in a command. In a plain browser they live in this browser's
 * IndexedDB (`vellam_backups_v1`): a small list record and the file's bytes apart, per backup,
 * written with the rotation's removals in one transaction, so a full storage keeps every older
 * backup.
 */
import { base64ToBytes, bytesToBase64 } from '../../../core/base64';
import { IndexedDbBackend, type KvBackend } from '../../../core/store';
import { HostBridge } from '../../../platform/bridge';
import { HOST_COMMANDS, type HostBackupEntry } from '../../../platform/commands';
import { HOST_BACKUP_ROUTE, fetchHostBytes, hostBytesUrl, postHostBytes } from '../../../platform/host-bytes';
import { backupsToDrop } from './rotation';

export const BACKUP_DB_NAME = 'vellam_backups_v1';

export interface BackupEntry {
  id: string;
  projectId: string;
  savedAt: string;
  /** Bytes of the project file. */
  size: number;
}

/** The host's answer to a file sent to its backup route: the project's backups, or its refusal. */
export type UploadReply = { ok: true; value: unknown } | { ok: false; error: string };

export interface BackupTarget {
  readonly kind: 'host' | 'browser';
  /** Writes a backup and rotates; resolves to the project's backups, newest first. */
  save(projectId: string, bytes: Uint8Array, base64?: string): Promise<BackupEntry[]>;
  list(projectId: string): Promise<BackupEntry[]>;
  read(entry: BackupEntry): Promise<Uint8Array>;
  /** Where the encoding worker may send the file itself, if anywhere. */
  uploadUrl?(projectId: string): string | undefined;
  /** The project's backups from the answer to such an upload; throws the host's refusal. */
  uploaded?(projectId: string, reply: UploadReply): BackupEntry[];
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class HostBackupTarget implements BackupTarget {
  readonly kind = 'host' as const;
  /** Set once the host turned out to have no backup route: commands only from then on. */
  private routeMissing = false;

  private static entries(projectId: string, list: HostBackupEntry[]): BackupEntry[] {
    if (!Array.isArray(list)) throw new Error('宿主返回的备份列表无效');
    return list.map((e) => ({ id: e.file_name, projectId, savedAt: e.saved_at, size: e.size }));
  }

  private route(...segments: string[]): string | undefined {
    if (this.routeMissing) return undefined;
    return hostBytesUrl(HOST_BACKUP_ROUTE + segments.map(encodeURIComponent).join('/')) ?? undefined;
  }

  uploadUrl(projectId: string): string | undefined {
    return this.route(projectId);
  }

  uploaded(projectId: string, reply: UploadReply): BackupEntry[] {
    if (!reply.ok) throw new Error(reply.error);
    return HostBackupTarget.entries(projectId, reply.value as HostBackupEntry[]);
  }

  async save(projectId: string, bytes: Uint8Array, base64?: string): Promise<BackupEntry[]> {
    const url = base64 === undefined ? this.route(projectId) : undefined;
    if (url) {
      // A body of bytes is handed over as is; no text of the file is made on this thread.
      const sent = await postHostBytes(url, bytes);
      if (sent.ok) return HostBackupTarget.entries(projectId, (await sent.response.json()) as HostBackupEntry[]);
      if (!sent.unavailable) throw new Error(sent.error);
      this.routeMissing = true;
    }
    const r = await HostBridge.call(HOST_COMMANDS.backupSaveProject, { projectId, dataBase64: base64 ?? bytesToBase64(bytes) });
    if (!r.ok) throw new Error(r.error);
    return HostBackupTarget.entries(projectId, r.value);
  }

  async list(projectId: string): Promise<BackupEntry[]> {
    const r = await HostBridge.call(HOST_COMMANDS.backupListProject, { projectId });
    if (!r.ok) throw new Error(r.error);
    return HostBackupTarget.entries(projectId, r.value);
  }

  async read(entry: BackupEntry): Promise<Uint8Array> {
    const url = this.route(entry.projectId, entry.id);
    if (url) {
      const got = await fetchHostBytes(url);
      if (got.ok) return new Uint8Array(await got.response.arrayBuffer());
      if (!got.unavailable) throw new Error(got.error);
      this.routeMissing = true;
    }
    const r = await HostBridge.call(HOST_COMMANDS.backupReadProject, { projectId: entry.projectId, fileName: entry.id });
    if (!r.ok) throw new Error(r.error);
    const bytes = base64ToBytes(r.value.data_base64);
    if (!bytes) throw new Error('备份文件内容无效');
    return bytes;
  }
}

const metaPrefix = (projectId: string) => `meta/${projectId}/`;
const dataKey = (entry: Pick<BackupEntry, 'projectId' | 'id'>) => `data/${entry.projectId}/${entry.id}`;

function isEntry(v: unknown): v is BackupEntry {
  const e = v as BackupEntry | null;
  return typeof e === 'object' && e !== null && typeof e.id === 'string' && typeof e.savedAt === 'string';
}

export class BrowserBackupTarget implements BackupTarget {
  readonly kind = 'browser' as const;
  private backend: Promise<KvBackend> | null = null;

  constructor(
    private readonly open: () => Promise<KvBackend> = () => IndexedDbBackend.open(indexedDB, BACKUP_DB_NAME),
    private readonly now: () => Date = () => new Date(),
  ) {}

  private kv(): Promise<KvBackend> {
    this.backend ??= this.open();
    this.backend.catch(() => { this.backend = null; });
    return this.backend;
  }

  async list(projectId: string): Promise<BackupEntry[]> {
    const rows = await (await this.kv()).readPrefix(metaPrefix(projectId));
    return rows.map(([, v]) => v).filter(isEntry).reverse();
  }

  async save(projectId: string, bytes: Uint8Array): Promise<BackupEntry[]> {
    const kv = await this.kv();
    const existing = await this.list(projectId);
    let at = this.now().getTime();
    for (const e of existing) at = Math.max(at, (Date.parse(e.savedAt) || 0) + 1);
    const savedAt = new Date(at).toISOString();
    const entry: BackupEntry = { id: savedAt, projectId, savedAt, size: bytes.length };
    const dropped = backupsToDrop([...existing, entry], new Date(at));
    await kv.write({
      put: [[metaPrefix(projectId) + entry.id, entry], [dataKey(entry), bytes]],
      remove: dropped.flatMap((d) => [metaPrefix(projectId) + d.id, dataKey(d)]),
    });
    return this.list(projectId);
  }

  async read(entry: BackupEntry): Promise<Uint8Array> {
    const value = await (await this.kv()).read(dataKey(entry));
    // checked without instanceof: stored values may come from another realm
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') return new Uint8Array(value as ArrayBuffer);
    throw new Error('备份数据不存在或已被清理');
  }
}

/** The target of this page: the host's folder on the desktop, else the browser's storage. */
export function pageBackupTarget(): BackupTarget {
  return HostBridge.isDesktop ? new HostBackupTarget() : new BrowserBackupTarget();
}

/** A failed backup, for the writer. */
export function backupFailure(error: unknown): string {
  const name = typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
  if (name === 'QuotaExceededError') {
    return '自动备份失败：浏览器存储空间不足。项目仍完好地保存在本机，已有的备份也都保留着；可以导出项目文件另行保存。';
  }
  const text = errorText(error);
  return text.startsWith('自动备份失败') ? text : `自动备份失败：${text}`;
}
