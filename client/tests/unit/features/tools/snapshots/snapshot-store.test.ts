import { describe, expect, it } from 'vitest';
import type { KvWrite } from '../../../../../src/core/store';
import { MemoryBackend, SnapshotStore, type NewSnapshot } from '../../../../../src/features/tools/snapshots/snapshot-store';
import { snapshotFailure } from '../../../../../src/features/tools/snapshots/messages';

function clock() {
  let t = Date.parse('2026-12-01T08:00:00.000Z');
  return () => new Date((t += 1000));
}

const snap = (text: string, extra: Partial<NewSnapshot> = {}): NewSnapshot => ({
  projectId: 'p1', chapterId: 'c1', chapterTitle: '第1章', kind: 'format', text, ...extra,
});

describe('snapshot store', () => {
  it('keeps the newest per chapter, newest first, chapters apart', async () => {
    const s = new SnapshotStore(async () => new MemoryBackend(), 3, clock());
    for (const t of ['一', '二', '三', '四']) await s.add(snap(t, { kind: 'manual', name: `稿${t}` }));
    await s.add(snap('别章', { chapterId: 'c2' }));
    expect((await s.list('p1', 'c1')).map((x) => [x.text, x.name])).toEqual([['四', '稿四'], ['三', '稿三'], ['二', '稿二']]);
    expect((await s.list('p1', 'c2')).map((x) => [x.text, x.name])).toEqual([['别章', '一键排版前']]);
  });

  it('does not repeat an automatic snapshot of an unchanged text; a manual one is always taken', async () => {
    const s = new SnapshotStore(async () => new MemoryBackend(), 30, clock());
    await s.add(snap('同'));
    await s.add(snap('同', { kind: 'replaceAll' }));
    expect(await s.list('p1', 'c1')).toHaveLength(1);
    await s.add(snap('同', { kind: 'manual', name: '  ' }));
    const names = (await s.list('p1', 'c1')).map((x) => x.name);
    expect(names).toEqual(['手动快照', '一键排版前']);
  });

  it('a full storage rejects the new snapshot and drops none of the older ones', async () => {
    const backend = new MemoryBackend();
    const s = new SnapshotStore(async () => backend, 2, clock());
    await s.add(snap('一'));
    await s.add(snap('二'));
    const write = backend.write.bind(backend);
    backend.write = async (_c: KvWrite) => { throw new DOMException('full', 'QuotaExceededError'); };
    const failed = await s.add(snap('三')).catch((e: unknown) => e);
    expect(snapshotFailure(failed)).toBe('快照保存失败：本地存储空间不足，正文没有受到影响。');
    backend.write = write;
    expect((await s.list('p1', 'c1')).map((x) => x.text)).toEqual(['二', '一']);
  });

  it('lives in IndexedDB across store instances', async () => {
    const dbName = `snap-test-${Math.random()}`;
    const { IndexedDbBackend } = await import('../../../../../src/core/store');
    const a = new SnapshotStore(() => IndexedDbBackend.open(indexedDB, dbName));
    await a.add(snap('持久'));
    const b = new SnapshotStore(() => IndexedDbBackend.open(indexedDB, dbName));
    expect((await b.list('p1', 'c1')).map((x) => x.text)).toEqual(['持久']);
  });
});
