import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UPLOAD_DELAY_MS } from '../../../../src/features/cloud/sync/engine';
import { INDEX_KEY, META_KEY } from '../../../../src/features/cloud/sync/records';
import { timeMs } from '../../../../src/features/cloud/sync/time';
import { harness, project, type Harness } from './sync-fakes';

/** Lets pending promises (and hashing) settle. */
async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await new Promise((r) => setTimeout(r, 0));
}

async function waitFor(check: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !check(); i += 1) await new Promise((r) => setTimeout(r, 1));
  expect(check()).toBe(true);
}

/** A project uploaded once, open in the editor, and its harness. */
async function syncedOpenProject(): Promise<Harness & { id: string }> {
  const h = harness();
  const p = project('青山');
  h.store.projects.push(p);
  h.store.currentProjectId = p.id;
  await h.engine.refresh();
  expect(await h.engine.upload(p.id)).toBe(true);
  expect(h.engine.state(p.id)?.status).toBe('synced');
  return Object.assign(h, { id: p.id });
}

function edit(h: Harness, id: string, name: string): void {
  const p = h.store.projects.find((x) => x.id === id)!;
  p.name = name;
  p.modifiedAt = new Date().toISOString();
  h.engine.projectChanged(id);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('time values', () => {
  it.each([
    ['2024-05-01 10:00:00', Date.UTC(2024, 4, 1, 10)],
    ['2024-05-01T10:00:00.250', Date.UTC(2024, 4, 1, 10, 0, 0, 250)],
    ['2024-05-01T18:00:00+08:00', Date.UTC(2024, 4, 1, 10)],
    [1714557600000, 1714557600000],
    ['not a date', 0],
    [null, 0],
  ])('%s', (v, ms) => expect(timeMs(v)).toBe(ms));
});

describe('uploads', () => {
  it('uploads the open project after the pause, and a change made during the upload after it', async () => {
    const h = await syncedOpenProject();
    h.cloud.holdNextPut();
    edit(h, h.id, '青山·二');
    expect(h.engine.state(h.id)?.status).toBe('pending');
    await new Promise((r) => setTimeout(r, UPLOAD_DELAY_MS + 50));
    await waitFor(() => h.cloud.hold !== null);
    edit(h, h.id, '青山·三'); // typed while the request runs
    h.cloud.hold!.release();
    await waitFor(() => h.engine.state(h.id)?.status === 'pending');
    expect(h.engine.metaOf(h.id)?.syncVersion).toBe(2);
    await new Promise((r) => setTimeout(r, UPLOAD_DELAY_MS + 50));
    await waitFor(() => h.engine.state(h.id)?.status === 'synced');
    expect(h.cloud.puts.map((p) => [p.name, p.syncVersion])).toEqual([['青山', null], ['青山·二', 1], ['青山·三', 2]]);
    expect(h.cloud.rows.get(h.id)?.project.name).toBe('青山·三');
  }, 10000);

  it('does nothing while another upload runs', async () => {
    const h = await syncedOpenProject();
    const other = project('别册');
    h.store.projects.push(other);
    h.cloud.holdNextPut();
    edit(h, h.id, '改');
    const first = h.engine.upload(h.id);
    await waitFor(() => h.cloud.hold !== null);
    expect(await h.engine.upload(other.id)).toBe(false);
    h.cloud.hold!.release();
    expect(await first).toBe(true);
    expect(h.cloud.puts.map((p) => p.name)).toEqual(['青山', '改']);
  });

  it('a refresh or a reload never shows a dirty project as synced', async () => {
    const h = await syncedOpenProject();
    h.store.projects[0].name = '离线改过';
    await h.engine.refresh();
    expect(h.engine.state(h.id)?.status).toBe('pending');
    // a new page over the same storage (a reload)
    const again = harness();
    again.store.projects = h.store.projects;
    Object.assign(again.cloud, { rows: h.cloud.rows });
    await again.engine.refresh();
    expect(again.engine.state(h.id)?.status).toBe('pending');
    expect(again.engine.metaOf(h.id)?.syncVersion).toBe(1);
  });
});

describe('conflicts', () => {
  async function conflicted(): Promise<Harness & { id: string }> {
    const h = await syncedOpenProject();
    // another device wrote version 2
    const theirs = { ...h.cloud.rows.get(h.id)!.project, name: '他处改过' };
    await h.cloud.seed(h.id, theirs as never, 2);
    edit(h, h.id, '本机改过');
    expect(await h.engine.upload(h.id)).toBe(false);
    await settle();
    expect(h.engine.state(h.id)?.status).toBe('conflict');
    return h;
  }

  it('asks once and suspends automatic uploads until the writer chooses', async () => {
    const h = await conflicted();
    expect(h.asked).toEqual([h.id]);
    const putsBefore = h.cloud.puts.length;
    edit(h, h.id, '继续写');
    await new Promise((r) => setTimeout(r, UPLOAD_DELAY_MS + 50));
    await settle();
    expect(h.cloud.puts.length).toBe(putsBefore);
    expect(h.asked).toEqual([h.id]);
    expect(h.engine.state(h.id)?.status).toBe('conflict');
    expect(h.store.projects[0].name).toBe('继续写');
  }, 10000);

  it('"覆盖云端" writes the local copy over exactly the version found', async () => {
    const h = await conflicted();
    expect(await h.engine.resolveConflict(h.id, 'overwrite')).toBe(true);
    expect(h.cloud.puts.at(-1)).toMatchObject({ name: '本机改过', syncVersion: 2 });
    expect(h.cloud.rows.get(h.id)?.version).toBe(3);
    expect(h.engine.state(h.id)?.status).toBe('synced');
  });

  it('"用云端" flushes the editor, then takes the cloud copy', async () => {
    const h = await conflicted();
    const flushes = h.flushes;
    expect(await h.engine.resolveConflict(h.id, 'cloud')).toBe(true);
    expect(h.flushes).toBeGreaterThan(flushes);
    expect(h.store.projects[0].name).toBe('他处改过');
    expect(h.store.projects[0].id).toBe(h.id);
    expect(h.engine.metaOf(h.id)?.syncVersion).toBe(2);
    expect(h.engine.state(h.id)?.status).toBe('synced');
  });

  it('a refresh does not pull over a dirty project but marks the conflict', async () => {
    const h = await syncedOpenProject();
    await h.cloud.seed(h.id, { ...h.cloud.rows.get(h.id)!.project, name: '云端新版' } as never, 2);
    h.store.projects[0].name = '本机未上传';
    const gets = h.cloud.gets;
    await h.engine.refresh();
    expect(h.store.projects[0].name).toBe('本机未上传');
    expect(h.cloud.gets).toBe(gets);
    expect(h.engine.state(h.id)?.status).toBe('conflict');
    expect(h.engine.metaOf(h.id)?.syncVersion).toBe(1); // no version recorded without a pull, upload or equal hashes
  });

  it('a refresh pulls a newer version over a clean project, flushing the editor first', async () => {
    const h = await syncedOpenProject();
    await h.cloud.seed(h.id, { ...h.cloud.rows.get(h.id)!.project, name: '云端新版' } as never, 2);
    const flushes = h.flushes;
    await h.engine.refresh();
    expect(h.flushes).toBeGreaterThan(flushes);
    expect(h.store.projects[0].name).toBe('云端新版');
    expect(h.engine.metaOf(h.id)?.syncVersion).toBe(2);
  });
});

describe('pairing without a recorded version', () => {
  it.each([
    ['300 ms newer is not pulled', 300, '本机'],
    ['600 ms newer is pulled', 600, '云端'],
  ])('same id: %s', async (_t, later, expected) => {
    const h = harness();
    const p = project('本机', '2026-03-01T10:00:00.000Z');
    h.store.projects.push(p);
    // synced content known, version unknown (e.g. recorded before versions were kept)
    const { contentHash } = await import('../../../../src/features/cloud/sync/hash');
    localStorage.setItem(META_KEY, JSON.stringify({ [p.id]: { cloudUid: p.id, syncVersion: null, contentHash: await contentHash(p), updatedAt: '' } }));
    const fresh = harness();
    fresh.store.projects = h.store.projects;
    await fresh.cloud.seed(p.id, { ...p, name: '云端', modifiedAt: new Date(Date.parse(p.modifiedAt) + later).toISOString() }, 4);
    await fresh.engine.refresh();
    expect(fresh.store.projects[0].name).toBe(expected);
  });

  it('equal content by another id merges by sync code and records the version', async () => {
    const h = harness();
    const p = project('同一部书');
    h.store.projects.push(p);
    await h.cloud.seed('cloud-uid', { ...p, id: p.id }, 7);
    // the cloud copy holds the same content under another uid
    await h.engine.refresh();
    expect(h.engine.metaOf(p.id)).toMatchObject({ cloudUid: 'cloud-uid', syncVersion: 7 });
    expect(h.engine.state(p.id)?.status).toBe('synced');
  });

  it('different content by sync code is a conflict, never a silent overwrite', async () => {
    const h = harness();
    const p = project('本机稿');
    h.store.projects.push(p);
    await h.cloud.seed('cloud-uid', { ...p, id: 'cloud-uid', name: '云端稿', modifiedAt: '2026-03-02T00:00:00.000Z' }, 3);
    await h.engine.refresh();
    expect(h.store.projects[0].name).toBe('本机稿');
    expect(h.engine.state(p.id)?.status).toBe('conflict');
  });
});

describe('deleting', () => {
  it('deletes the local copy at once when the cloud holds the same version', async () => {
    const h = await syncedOpenProject();
    const puts = h.cloud.puts.length;
    await h.engine.deleteLocal(h.id);
    expect(h.store.projects).toEqual([]);
    expect(h.cloud.puts.length).toBe(puts);
    expect(h.engine.cloudOnly().map((e) => e.projectUid)).toEqual([h.id]);
  });

  it('uploads unsynced changes first; offline it keeps the project and says why', async () => {
    const h = await syncedOpenProject();
    h.store.projects[0].name = '最后一改';
    h.cloud.offline = true;
    await expect(h.engine.deleteLocal(h.id)).rejects.toThrow(/本地副本已保留/);
    expect(h.store.projects.map((p) => p.name)).toEqual(['最后一改']);
    h.cloud.offline = false;
    h.engine.state(h.id)!.status = 'pending';
    h.engine.state(h.id)!.syncFailed = false;
    await h.engine.deleteLocal(h.id);
    expect(h.store.projects).toEqual([]);
    expect(h.cloud.rows.get(h.id)?.project.name).toBe('最后一改');
  });

  it('keeps the local copy when another device changed the cloud meanwhile', async () => {
    const h = await syncedOpenProject();
    await h.cloud.seed(h.id, { ...h.cloud.rows.get(h.id)!.project, name: '他处' } as never, 2);
    h.store.projects[0].name = '本机';
    await expect(h.engine.deleteLocal(h.id)).rejects.toThrow(/冲突/);
    expect(h.store.projects).toHaveLength(1);
  });

  it('a project deleted from the cloud is not uploaded again unless asked', async () => {
    const h = await syncedOpenProject();
    h.cloud.rows.get(h.id)!.deleted = true;
    await h.engine.refresh();
    expect(h.engine.metaOf(h.id)?.cloudDeleted).toBe(true);
    expect(h.engine.effectiveState(h.id)).toBe('local-only');
    edit(h, h.id, '继续写');
    await new Promise((r) => setTimeout(r, UPLOAD_DELAY_MS + 50));
    await settle();
    expect(h.cloud.rows.get(h.id)?.deleted).toBe(true);
    expect(await h.engine.upload(h.id, { manual: true })).toBe(true);
    expect(h.cloud.rows.get(h.id)).toMatchObject({ deleted: false });
    expect(h.cloud.puts.at(-1)?.syncVersion).toBeNull();
  }, 10000);
});

describe('session', () => {
  it('signing out removes both keys and shows every project as not uploaded', async () => {
    const h = await syncedOpenProject();
    expect(localStorage.getItem(INDEX_KEY)).not.toBeNull();
    h.engine.disconnect();
    expect(localStorage.getItem(INDEX_KEY)).toBeNull();
    expect(localStorage.getItem(META_KEY)).toBeNull();
    expect(h.engine.state(h.id)?.status).toBe('local-only');
    expect(h.engine.available()).toBe(false);
  });
});
