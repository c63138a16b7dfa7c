import { afterEach, describe, expect, it, vi } from 'vitest';
import { createProject } from '../../../../../src/core/model';
import { encodeProjectFile } from '../../../../../src/core/model/project-file';
import { store, IndexedDbBackend, type KvWrite } from '../../../../../src/core/store';
import { MemoryBackend } from '../../../../../src/features/tools/snapshots/snapshot-store';
import { restoreBackupAsCopy } from '../../../../../src/features/project-manager/backups/dialog';
import { backupsToDrop } from '../../../../../src/features/project-manager/backups/rotation';
import { BackupService } from '../../../../../src/features/project-manager/backups/service';
import { backupFailure, BrowserBackupTarget, type BackupTarget } from '../../../../../src/features/project-manager/backups/targets';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
// 2026-12-15 12:00 in UTC+8
const NOON = Date.UTC(2026, 11, 15, 4);
const at = (ms: number) => ({ id: String(ms), savedAt: new Date(ms).toISOString() });

describe('rotation', () => {
  it('keeps the last ten and, beyond them, the newest of each of the last seven days', () => {
    const today = Array.from({ length: 12 }, (_, i) => at(NOON - i * 600_000));
    const earlier = Array.from({ length: 9 }, (_, d) => [0, 1, 2].map((h) => at(NOON - (d + 1) * DAY - h * HOUR))).flat();
    const dropped = new Set(backupsToDrop([...earlier, ...today], new Date(NOON)).map((e) => e.id));
    const kept = [...today, ...earlier].filter((e) => !dropped.has(e.id)).map((e) => Number(e.id));
    expect(kept).toEqual([
      ...today.slice(0, 10).map((e) => Number(e.id)),
      ...[1, 2, 3, 4, 5, 6].map((d) => NOON - d * DAY),
    ]);
  });

  it('the last ten stay however old', () => {
    const old = Array.from({ length: 11 }, (_, i) => at(NOON - (30 + i) * DAY));
    expect(backupsToDrop(old, new Date(NOON))).toEqual([old[10]]);
  });
});

describe('backups in the browser', () => {
  it('rotates, reads back what was written, and keeps every older backup when the storage is full', async () => {
    let now = NOON;
    const backend = new MemoryBackend();
    const target = new BrowserBackupTarget(async () => backend, () => new Date(now));
    for (let i = 0; i < 12; i++) {
      await target.save('p1', new Uint8Array([i]));
      now += 600_000;
    }
    const list = await target.list('p1');
    expect(list).toHaveLength(10);
    expect([...(await target.read(list[0]))]).toEqual([11]);
    expect([...(await target.read(list[9]))]).toEqual([2]);

    backend.write = async (_c: KvWrite) => { throw new DOMException('full', 'QuotaExceededError'); };
    const failure = await target.save('p1', new Uint8Array([99])).catch((e: unknown) => e);
    expect(backupFailure(failure)).toMatch(/^自动备份失败：浏览器存储空间不足。项目仍完好地保存在本机，已有的备份也都保留着/);
    expect(await target.list('p1')).toEqual(list);
  });

  it('a backup restores as a new project beside the original', async () => {
    await store.init();
    store.loadProjects();
    const original = createProject('长夜');
    original.outlines = [{ id: 'c1', title: '第1章', content: '夜色渐深。\n𠀀', order: 1, novelOnly: true, volumeId: 'vol_body' }];
    store.projects = [original];
    const target = new BrowserBackupTarget(() => IndexedDbBackend.open(indexedDB, `backup-test-${Math.random()}`));
    const [entry] = await target.save(original.id, await encodeProjectFile(original));

    expect(await restoreBackupAsCopy(target, entry)).toBe('长夜（副本）');
    const [, copy] = store.projects;
    expect(copy.id).not.toBe(original.id);
    expect(copy.syncCode).not.toBe(original.syncCode);
    expect(copy.outlines).toEqual(original.outlines);
    expect(store.projects[0]).toBe(original);
  });
});

describe('when backups are written', () => {
  afterEach(() => vi.useRealTimers());

  function harness(save: BackupTarget['save']) {
    const project = createProject('书');
    const reports: string[] = [];
    const saves: string[] = [];
    const flush = vi.fn();
    const service = new BackupService({
      target: { kind: 'browser', save: async (id, bytes) => { saves.push(id); return save(id, bytes); }, list: async () => [], read: async () => new Uint8Array() },
      encode: async () => ({ bytes: new Uint8Array([1]) }),
      project: (id) => (id === project.id ? project : null),
      flush,
      report: (m) => reports.push(m),
    }, 1000);
    return { project, reports, saves, service, flush };
  }

  it('ten minutes into writing, once for all the changes of that time', async () => {
    vi.useFakeTimers();
    const { project, saves, service } = harness(async () => []);
    service.changed(project.id);
    await vi.advanceTimersByTimeAsync(600);
    service.changed(project.id);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(400);
    expect(saves).toEqual([project.id]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves).toEqual([project.id]); // nothing changed since
  });

  it('a failure is reported in Chinese, the project stays marked and the next try writes it', async () => {
    let full = true;
    const { project, reports, saves, service, flush } = harness(async () => {
      if (full) throw new Error('自动备份失败：磁盘空间不足。项目仍完好地保存在本机，已有的备份也都保留着；请清理磁盘后再试。');
      return [];
    });
    service.changed(project.id);
    await service.backupChanged();
    expect(flush).toHaveBeenCalled();
    expect(reports).toEqual(['自动备份失败：磁盘空间不足。项目仍完好地保存在本机，已有的备份也都保留着；请清理磁盘后再试。']);
    expect(service.pending()).toEqual([project.id]);
    full = false;
    await service.backupChanged();
    expect(saves).toEqual([project.id, project.id]);
    expect(service.pending()).toEqual([]);
    service.dispose();
  });

  it('a project deleted meanwhile is dropped from the marks', async () => {
    const { saves, service } = harness(async () => []);
    service.changed('gone');
    await service.backupChanged();
    expect(saves).toEqual([]);
    expect(service.pending()).toEqual([]);
    service.dispose();
  });
});
