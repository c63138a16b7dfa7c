import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createProject, repairProject, type OutlineItem, type Project } from '../../../../src/core/model';
import {
  IndexedDbBackend, LAST_PROJECT_KEY, LIBRARY_KEY, OutlinesNotLoadedError, PROJECTS_KEY, UNREADABLE_BACKUP_PREFIX,
  type KvBackend, type KvWrite,
} from '../../../../src/core/store';
import { allKeys, disposeStores, makeStore, nextExternalChange, openDb, storedList, uniqueNames } from './helpers';

beforeEach(() => localStorage.clear());
afterEach(disposeStores);

/** Records every write and read; `failWrites` makes the next writes fail. */
class RecordingBackend implements KvBackend {
  readonly kind = 'indexeddb' as const;
  writes: KvWrite[] = [];
  prefixReads: string[] = [];
  manyReads: string[][] = [];
  failWrites = 0;
  constructor(private readonly inner: KvBackend) {}
  read(key: string) { return this.inner.read(key); }
  readMany(keys: readonly string[]) { this.manyReads.push([...keys]); return this.inner.readMany(keys); }
  readPrefix(prefix: string) { this.prefixReads.push(prefix); return this.inner.readPrefix(prefix); }
  async write(change: KvWrite) {
    if (this.failWrites > 0) {
      this.failWrites -= 1;
      throw new DOMException('disk', 'UnknownError');
    }
    this.writes.push(change);
    await this.inner.write(change);
  }
  close() { this.inner.close(); }
}

function book(name: string, chapters: number, text = '正文'): Project {
  const p = createProject(name);
  for (let i = 0; i < chapters; i += 1) {
    p.outlines.push({ id: `${name}-c${i}`, title: `第${i + 1}章`, content: `${text}${i}`, order: i + 1, novelOnly: true, volumeId: 'vol_body' });
  }
  return p;
}

async function seedLegacy(dbName: string, projects: unknown): Promise<void> {
  const db = await openDb(dbName);
  await db.write({ put: [[PROJECTS_KEY, typeof projects === 'string' ? projects : JSON.stringify(projects)]] });
  db.close();
}

/** A store over `dbName` whose backend records what it does. */
async function openStore(dbName: string, options: Parameters<typeof makeStore>[0] = {}) {
  const backend = new RecordingBackend(await IndexedDbBackend.open(indexedDB, dbName));
  const t = makeStore({ backend, ...options }, { dbName, channelName: `ch-${dbName}` });
  await t.store.init();
  t.store.loadProjects();
  return { ...t, backend };
}

const putKeys = (w: KvWrite) => w.put.map(([k]) => k).sort();

describe('records', () => {
  it('a chapter autosave writes that chapter, the stamp, the version and the index, whatever the library holds', async () => {
    const names = uniqueNames();
    const big = book('长篇', 200, '字'.repeat(2000));
    await seedLegacy(names.dbName, [book('别的书', 50), big]);
    const { store, backend } = await openStore(names.dbName);
    store.setCurrentProject(big.id);
    await store.loadProject(big.id);
    const chapter = store.currentProject()!.outlines[7] as OutlineItem;
    backend.writes = [];

    chapter.content += '新写的一句。';
    store.touchProject(chapter);
    await store.flush();
    expect(backend.writes).toHaveLength(1);
    const keys = putKeys(backend.writes[0]);
    expect(keys).toHaveLength(4);
    expect(keys).toContain(LIBRARY_KEY);
    expect(keys.filter((k) => k.endsWith(':h:modifiedAt') || /:e:\d+$/.test(k) || k.endsWith(':h'))).toHaveLength(3);
    expect((await storedList(names.dbName) as Project[])[1].outlines[7].content).toBe(chapter.content);

    // A chapter removed: the list's shape and the one pack that held it are rewritten.
    backend.writes = [];
    store.currentProject()!.outlines.splice(40, 1);
    store.touchProject();
    await store.flush();
    const [w] = backend.writes;
    expect(w.remove).toEqual([]);
    expect(putKeys(w).filter((k) => /:e:\d+$/.test(k))).toEqual([expect.stringMatching(/:e:1$/)]);
    expect(putKeys(w).some((k) => k.endsWith(':h.shape'))).toBe(true);
    expect(JSON.stringify(await storedList(names.dbName))).toBe(JSON.stringify(store.projects));
  });

  it('give back the exact JSON of odd projects: key order, non-text contents, repeated entries, dropped values', async () => {
    const p = createProject('怪') as Project & Record<string, unknown>;
    const shared = { id: 'dup', content: '同一个' };
    p.outlines = [
      { content: '先写内容', id: 'a', title: undefined } as OutlineItem,
      { id: 'b', content: 0 as unknown as string },
      { id: 'c' },
      shared, shared,
      { id: 'nested', content: '正文', extra: { content: '嵌套的不拆' } },
    ];
    p.zLater = [undefined, null];
    const { store, dbName } = makeStore();
    await store.init();
    store.loadProjects();
    store.addProject(p);
    await store.flush();
    expect(JSON.stringify(await storedList(dbName))).toBe(JSON.stringify([p]));

    p.outlines = 'not a list' as never; // a list field that is not a list is kept as a plain field
    store.saveProjects();
    await store.flush();
    expect(JSON.stringify(await storedList(dbName))).toBe(JSON.stringify([p]));
    expect((await allKeys(dbName)).some((k) => /:e:\d+$/.test(k))).toBe(false);
  });

  it('start-up reads every project\'s fields but only the last project\'s chapters; the others follow', async () => {
    const names = uniqueNames();
    const [a, b] = [book('甲', 30), book('乙', 30)];
    await seedLegacy(names.dbName, [a, b]);
    (await openStore(names.dbName)).store.dispose(); // moves the list to records
    localStorage.setItem(LAST_PROJECT_KEY, b.id);

    const db = await IndexedDbBackend.open(indexedDB, names.dbName);
    const backend = new RecordingBackend(db);
    const t = makeStore({ backend }, { dbName: names.dbName, channelName: 'lazy' });
    await t.store.init();
    expect(backend.prefixReads.filter((p) => !p.endsWith(':h'))).toHaveLength(1);
    t.store.loadProjects();
    const first = t.store.projects[0];
    expect(first.name).toBe('甲');
    expect(t.store.isProjectLoaded(a.id)).toBe(false);
    expect(() => first.outlines).toThrow(OutlinesNotLoadedError);
    expect(() => first.outlines).toThrow('项目「甲」的章节仍在载入，请稍候再试');
    expect(t.store.projects[1].outlines).toHaveLength(30);

    const loaded = await t.store.loadProject(a.id);
    expect(loaded!.outlines.map((c) => c.content)).toEqual(a.outlines.map((c) => c.content));
    const expected = [a, b].map((p) => structuredClone(p));
    expected.forEach((p) => repairProject(p));
    expect(JSON.stringify(t.store.projects)).toBe(JSON.stringify(expected));
  });

  it('assigning the chapters of a project not yet read replaces them in storage', async () => {
    const names = uniqueNames();
    const a = book('甲', 5);
    await seedLegacy(names.dbName, [a]);
    (await openStore(names.dbName)).store.dispose();
    const { store } = await openStore(names.dbName);
    store.setCurrentProject(a.id);
    store.currentProject()!.outlines = [{ id: 'new', content: '重写' }];
    store.touchProject();
    await store.flush();
    expect((await storedList(names.dbName) as Project[])[0].outlines).toEqual([{ id: 'new', content: '重写' }]);
    expect((await allKeys(names.dbName)).filter((k) => /:e:\d+$/.test(k))).toHaveLength(1);
  });
});

describe('moving the single-record list to records', () => {
  it('happens once, removes the old record only after the new one reads back the same', async () => {
    const names = uniqueNames();
    const list = [book('甲', 3), book('乙', 2)];
    await seedLegacy(names.dbName, list);
    const { store, backend } = await openStore(names.dbName);
    expect(backend.writes.map((w) => [w.put.some(([k]) => k === LIBRARY_KEY), w.remove?.includes(PROJECTS_KEY) ?? false]))
      .toEqual([[true, false], [false, true]]);
    expect(await allKeys(names.dbName)).not.toContain(PROJECTS_KEY);
    expect(await storedList(names.dbName)).toEqual(JSON.parse(JSON.stringify(store.projects)));
    store.dispose();
    const again = await openStore(names.dbName);
    expect(again.backend.writes).toEqual([]);
  });

  it('a failed move keeps the old record, and the window goes on saving it there', async () => {
    const names = uniqueNames();
    const p = book('旧书', 2);
    await seedLegacy(names.dbName, [p]);
    const backend = new RecordingBackend(await IndexedDbBackend.open(indexedDB, names.dbName));
    backend.failWrites = 1;
    const t = makeStore({ backend }, names);
    await t.store.init();
    t.store.loadProjects();
    expect(t.logs.some((l) => l.includes('改存为分项记录失败'))).toBe(true);
    expect(await allKeys(names.dbName)).toEqual([PROJECTS_KEY]);
    t.store.setCurrentProject(p.id);
    t.store.currentProject()!.outlines[0].content = '迁移失败后写的';
    t.store.touchProject();
    await t.store.flush();
    expect(await allKeys(names.dbName)).toEqual([PROJECTS_KEY]);
    expect((await storedList(names.dbName) as Project[])[0].outlines[0].content).toBe('迁移失败后写的');
  });
});

describe('a stored list that cannot be read', () => {
  it.each([
    ['the single record', async (dbName: string) => seedLegacy(dbName, '[{"broken')],
    ['the index of records', async (dbName: string) => {
      const db = await openDb(dbName);
      await db.write({ put: [[LIBRARY_KEY, { format: 99 }]] });
      db.close();
    }],
  ])('(%s) is said in Chinese, kept in a backup and offered as a file', async (_label, damage) => {
    const names = uniqueNames();
    await damage(names.dbName);
    const { store } = await openStore(names.dbName);
    const notice = store.libraryNotice()!;
    expect(notice.message).toMatch(/项目库无法读取.*原样保留为备份.*没有被覆盖.*导出为文件/);
    expect(notice.fileName).toMatch(/^栖文项目库备份-\d{4}-\d\d-\d\d\.json$/);
    const before = await notice.backupText();
    expect(before).toMatch(/broken|99/);

    store.addProject(createProject('我的小说'));
    await store.flush();
    const keys = await allKeys(names.dbName);
    expect(keys.filter((k) => k.startsWith(UNREADABLE_BACKUP_PREFIX))).toHaveLength(1);
    expect(await notice.backupText()).toBe(before);
    expect((await storedList(names.dbName) as Project[]).map((p) => p.name)).toEqual(['我的小说']);
  });

  it('a project whose records are damaged is left as it is, kept in the list and offered for export', async () => {
    const names = uniqueNames();
    const [a, b] = [book('好', 2), book('坏', 2)];
    await seedLegacy(names.dbName, [a, b]);
    (await openStore(names.dbName)).store.dispose();
    const db = await openDb(names.dbName);
    const nameKey = (await allKeys(names.dbName)).find((k) => k.includes(encodeURIComponent(b.id)) && k.endsWith(':h:name'))!;
    await db.write({ put: [[nameKey, '{not json']] });
    db.close();

    const { store } = await openStore(names.dbName);
    expect(store.projects.map((p) => p.name)).toEqual(['好']);
    expect(store.libraryNotice()!.message).toContain('1 个项目无法读取');
    expect(await store.libraryNotice()!.backupText()).toContain('{not json');
    store.addProject(createProject('新'));
    await store.flush();
    const index = await (await openDb(names.dbName)).read(LIBRARY_KEY) as { projects: Array<{ id: string }> };
    expect(index.projects.map((p) => p.id)).toEqual([a.id, store.projects[1].id, b.id]);
    expect(await allKeys(names.dbName)).toContain(nameKey);
  });
});

describe('another window', () => {
  it('reads only the records of the project and chapter that changed', async () => {
    const names = uniqueNames();
    const [p, q] = [book('共用', 40), book('不动', 40)];
    await seedLegacy(names.dbName, [p, q]);
    const a = await openStore(names.dbName, { windowId: 'wina' });
    const b = await openStore(names.dbName, { windowId: 'winb' });
    await b.store.loadProject(p.id);
    const untouched = a.store.projects[1];
    const unchangedEntry = a.store.projects[0].outlines[0];
    a.backend.prefixReads = [];
    a.backend.manyReads = [];

    b.store.setCurrentProject(p.id);
    const chapter = b.store.currentProject()!.outlines[5];
    chapter.content = '另一窗口改的';
    b.store.touchProject(chapter);
    const heard = nextExternalChange(a.store);
    await b.store.flush();
    const { ids, change } = await heard;

    expect(ids).toEqual([p.id]);
    expect(change.currentId).toBeNull();
    expect(a.backend.prefixReads).toEqual([]);
    expect(a.backend.manyReads).toHaveLength(1);
    expect(a.backend.manyReads[0].filter((k) => /:e:\d+$/.test(k))).toHaveLength(1);
    expect(a.store.projects[1]).toBe(untouched);
    expect(a.store.projects[0].outlines[0]).toBe(unchangedEntry);
    expect(a.store.projects[0].outlines[5].content).toBe('另一窗口改的');
    expect(JSON.stringify(a.store.projects)).toBe(JSON.stringify(b.store.projects));
  });
});
