/**
 * When automatic backups are written: a project that changed is backed up ten minutes after its
 * first change since the last backup (so steady writing gives one every ten minutes), when its
 * workspace closes and when the window closes. Backups run one at a time, after the typing that
 * is pending has been stored, and never hold up the caller: a failure is reported once per try in
 * Chinese and the project stays marked, so the next try writes it.
 */
import type { Project } from '../../../core/model';
import type { EncodedBackup, EncodeOptions } from './encode';
import type { BackupEntry, BackupTarget } from './targets';
import { backupFailure } from './targets';

export const BACKUP_INTERVAL_MS = 10 * 60_000;

export interface BackupServiceDeps {
  target: BackupTarget;
  encode(project: Project, options: EncodeOptions): Promise<EncodedBackup>;
  /** The project with its chapters in memory, or null. */
  project(id: string): Project | null;
  /** Writes the editor's pending typing into the open project. */
  flush(): void;
  report(message: string): void;
  /** Told after each backup written (the backup list redraws). */
  written?(projectId: string, entries: BackupEntry[]): void;
}

export class BackupService {
  private readonly dirty = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly deps: BackupServiceDeps, private readonly intervalMs = BACKUP_INTERVAL_MS) {}

  /** A project changed: it is written at the latest one interval from now. */
  changed(projectId: string): void {
    this.dirty.add(projectId);
    this.timer ??= setTimeout(() => {
      this.timer = null;
      void this.backupChanged();
    }, this.intervalMs);
  }

  pending(): string[] {
    return [...this.dirty];
  }

  /** Writes every changed project; resolves once done (failures reported, never thrown). */
  backupChanged(): Promise<void> {
    this.deps.flush();
    const run = this.tail.catch(() => undefined).then(async () => {
      for (const id of [...this.dirty]) {
        try {
          await this.write(id);
        } catch (e) {
          console.warn('[backups] 自动备份失败', e);
          this.deps.report(backupFailure(e));
        }
      }
    });
    this.tail = run;
    return run;
  }

  /** Writes a backup of the project now; rejects with the reason. */
  backupNow(projectId: string): Promise<BackupEntry[]> {
    this.deps.flush();
    const run = this.tail.catch(() => undefined).then(() => this.write(projectId));
    this.tail = run;
    return run;
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private async write(projectId: string): Promise<BackupEntry[]> {
    const project = this.deps.project(projectId);
    if (!project) {
      this.dirty.delete(projectId); // deleted, or its chapters never came into memory: nothing changed here
      return [];
    }
    // Changes made while this one is written mark the project again.
    this.dirty.delete(projectId);
    try {
      const { target } = this.deps;
      const upload = target.uploadUrl?.(projectId);
      const { bytes, base64, uploaded } = await this.deps.encode(project, { base64: target.kind === 'host' && !upload, upload });
      const entries = uploaded && target.uploaded ? target.uploaded(projectId, uploaded) : await target.save(projectId, bytes, base64);
      this.deps.written?.(projectId, entries);
      return entries;
    } catch (e) {
      this.dirty.add(projectId);
      if (!this.timer) this.changed(projectId);
      throw e;
    }
  }
}
