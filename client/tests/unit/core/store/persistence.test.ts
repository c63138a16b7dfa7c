import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createProject, type Project } from '../../../../src/core/model';
import {
  IndexedDbBackend, PROJECTS_KEY, QUOTA_MESSAGE, REVISION_KEY, UNREADABLE_BACKUP_PREFIX, openList, replaceOpenList,
} from '../../../../src/core/store';
import {
  ObservedBackend, allKeys, disposeStores, makeStore, nextExternalChange, openDb, storedList, uniqueNames,
} from './helpers';

beforeEach(() => localStorage.clear());
afterEach(disposeStores);

async function seed(dbName: string, value: unknown): Promise<void> {
  const db = await openDb(dbName);
  await db.write({ put: [[PROJECTS_KEY, value]] });
  db.close();
}

async function observedStore() {
  const names = uniqueNames();
  const backend = new ObservedBackend(await IndexedDbBackend.open(indexedDB, names.dbName));
  const t = makeStore({ backend }, names);
  await t.store.init();
  t.store.loadProjects();
  return { ...t, backend };
}

describe('write queue', () => {
  it('writes in order and skips superseded texts, never an older one after a newer one', async () => {
    const { store, backend, dbName } = await observedStore();
    backend.hold();
    for (const name of ['一', '二', '三', '四']) {
      store.projects = [createProject(name)];
      store.saveProjects();
    }
    expect(store.pendingWrites()).toBeGreaterThan(0);
    backend.release();
    await store.flush();
    expect(store.pendingWrites()).toBe(0);
    const order = ['一', '二', '三', '四'];
    const written = backend.committed.map((t) => order.indexOf((JSON.parse(t) as Project[])[0].name));
    expect(written.length).toBeLessThanOrEqual(2);
    expect(written).toEqual([...written].sort((a, b) => a - b));
    expect(written.at(-1)).toBe(3);
    expect((await storedList(dbName) as Project[])[0].name).toBe('四');
  });
});

describe('failed writes', () => {
  it('keep memory and the stored list, report in Chinese, and the next save retries', async () => {
    const storage = localStorage;
    const { store } = makeStore({ indexedDB: null });
    await store.init();
    store.loadProjects();
    const messages: string[] = [];
    store.onSaveError((m) => messages.push(m));
    store.addProject(createProject('小'));
    await store.flush();
    const before = storage.getItem(PROJECTS_KEY);

    const big = createProject('长篇');
    big.outlines = [{ id: 'c1', title: '第一章', content: '字'.repeat(6_000_000) }];
    store.addProject(big);
    await store.flush();
    expect(messages).toContain(QUOTA_MESSAGE);
    expect(storage.getItem(PROJECTS_KEY)).toBe(before);
    expect(store.projects.map((p) => p.name)).toEqual(['小', '长篇']);

    big.outlines[0].content = '字'.repeat(1000);
    store.saveProjects();
    await store.flush();
    expect((JSON.parse(storage.getItem(PROJECTS_KEY)!) as Project[]).map((p) => p.name)).toEqual(['小', '长篇']);
  });

  it('after a failed write, flush tries the newest list once more', async () => {
    const { store, backend, dbName } = await observedStore();
    const messages: string[] = [];
    store.onSaveError((m) => messages.push(m));
    backend.failNext = [new DOMException('disk', 'UnknownError')];
    store.addProject(createProject('甲'));
    await store.flush();
    expect(messages).toHaveLength(1);
    expect(messages[0]).toMatch(/^保存失败：.*UnknownError.*下次保存时会自动重试/);
    expect((await storedList(dbName) as Project[]).map((p) => p.name)).toEqual(['甲']);
  });
});

describe('damaged stored lists', () => {
  it.each([
    ['text that is not JSON', '{"broken'],
    ['JSON that is not a list', '{"projects":[]}'],
    ['a value that is not text', { not: 'text' }],
  ])('%s is kept as a backup before the first save replaces it', async (_label, damaged) => {
    const t = makeStore();
    await seed(t.dbName, damaged);
    await t.store.init();
    t.store.loadProjects();
    expect(t.store.projects).toEqual([]);
    expect(await allKeys(t.dbName)).toEqual([PROJECTS_KEY]);

    t.store.addProject(createProject('我的小说'));
    await t.store.flush();
    const keys = await allKeys(t.dbName);
    const backup = keys.find((k) => k.startsWith(UNREADABLE_BACKUP_PREFIX))!;
    expect(backup).toMatch(/_unreadable_\d{4}-\d\d-\d\dT/);
    const db = await openDb(t.dbName);
    expect(await db.read(backup)).toEqual(damaged);
    db.close();
    expect((await storedList(t.dbName) as Project[])[0].name).toBe('我的小说');
  });

  it('drops records that are not projects into the backup and loads the others', async () => {
    const good = createProject('好');
    const text = JSON.stringify([good, 42, { ...createProject('坏列表'), outlines: 'x' }]);
    const t = makeStore();
    await seed(t.dbName, text);
    await t.store.init();
    t.store.loadProjects();
    expect(t.store.projects.map((p) => [p.name, p.outlines])).toEqual([['好', []], ['坏列表', []]]);
    t.store.saveProjects();
    await t.store.flush();
    const db = await openDb(t.dbName);
    const backup = (await allKeys(t.dbName)).find((k) => k.startsWith(UNREADABLE_BACKUP_PREFIX))!;
    expect(await db.read(backup)).toBe(text);
    db.close();
  });

  it('a project whose repair throws is kept as stored and the others are repaired', async () => {
    const bad = { ...createProject('坏'), mapImageData: 'data:legacy', maps: [] };
    const good = { ...createProject('好'), maps: [], mapImageData: 'data:ok' };
    const t = makeStore({
      repair: (p) => {
        if (p.name === '坏') {
          p.maps = [{ id: 'half-done' } as never];
          throw new Error('boom');
        }
        p.maps = [{ id: 'repaired' } as never];
        return false;
      },
    });
    await seed(t.dbName, JSON.stringify([bad, good]));
    await t.store.init();
    t.store.loadProjects();
    expect(t.store.projects.map((p) => p.maps)).toEqual([[], [{ id: 'repaired' }]]);
    expect(t.store.projects[0].mapImageData).toBe('data:legacy');
    expect(t.logs.some((l) => l.includes('坏'))).toBe(true);
  });
});

describe('moving the list out of localStorage', () => {
  it('copies it into the database and removes it from localStorage only afterwards', async () => {
    const p = createProject('旧书');
    localStorage.setItem(PROJECTS_KEY, JSON.stringify([p]));
    const t = makeStore();
    await t.store.init();
    expect(localStorage.getItem(PROJECTS_KEY)).toBeNull();
    expect(await storedList(t.dbName)).toEqual([p]);
    t.store.loadProjects();
    expect(t.store.projects.map((x) => x.id)).toEqual([p.id]);
  });

  it('keeps a differing localStorage list as a backup when the database already has one', async () => {
    const inDb = createProject('库中');
    const inLs = createProject('旧存');
    const t = makeStore();
    await seed(t.dbName, JSON.stringify([inDb]));
    localStorage.setItem(PROJECTS_KEY, JSON.stringify([inLs]));
    await t.store.init();
    t.store.loadProjects();
    expect(t.store.projects.map((x) => x.name)).toEqual(['库中']);
    expect(localStorage.getItem(PROJECTS_KEY)).toBeNull();
    const legacy = (await allKeys(t.dbName)).find((k) => k.startsWith('vellam_projects_v2_legacy_'));
    expect(legacy).toBeDefined();
  });

  it('without IndexedDB keeps using localStorage', async () => {
    const p = createProject('本地');
    localStorage.setItem(PROJECTS_KEY, JSON.stringify([p]));
    const { store } = makeStore({ indexedDB: null });
    await store.init();
    store.loadProjects();
    store.setCurrentProject(p.id);
    replaceOpenList(store, 'outlines', [{ id: 'c', content: '正文' }]);
    await store.flush();
    expect((JSON.parse(localStorage.getItem(PROJECTS_KEY)!) as Project[])[0].outlines[0].content).toBe('正文');
    expect(localStorage.getItem(REVISION_KEY)).toMatch(/^\w+\.1$/);
  });
});

describe('changes made by another window', () => {
  async function twoWindows(projects: Project[]) {
    const names = uniqueNames();
    await seed(names.dbName, JSON.stringify(projects));
    const a = makeStore({ windowId: 'wina' }, names);
    const b = makeStore({ windowId: 'winb' }, names);
    for (const t of [a, b]) {
      await t.store.init();
      t.store.loadProjects();
    }
    return { a: a.store, b: b.store, dbName: names.dbName };
  }

  it('reach the other window with the changed, added and removed ids; the open project is replaced by default', async () => {
    const p = createProject('共用');
    const q = createProject('将删除');
    const { a, b } = await twoWindows([p, q]);
    a.setCurrentProject(p.id);
    const heldByA = a.currentProject();

    b.setCurrentProject(p.id);
    replaceOpenList(b, 'outlines', [{ id: 'c1', title: '第一章', content: '另一窗口写的' }]);
    const added = createProject('新书');
    b.addProject(added);
    b.removeProject(q.id);
    const heard = nextExternalChange(a);
    await b.flush();
    const { ids, change } = await heard;

    expect(ids.sort()).toEqual([p.id, q.id, added.id].sort());
    expect(change.currentId).toBe(p.id);
    expect(change.previous).toBe(heldByA);
    expect(change.incoming?.outlines[0].content).toBe('另一窗口写的');
    expect(a.currentProject()).toBe(change.incoming);
    expect(a.projects.map((x) => x.name)).toEqual(['共用', '新书']);
  });

  it('a listener may keep its own copy of the open project', async () => {
    const p = createProject('共用');
    const { a, b } = await twoWindows([p]);
    a.setCurrentProject(p.id);
    const mine = a.currentProject();
    a.onExternalChange((_ids, change) => change.keepPrevious());
    b.setCurrentProject(p.id);
    replaceOpenList(b, 'characters', [{ id: 'c', description: '外来' }]);
    const heard = nextExternalChange(a);
    await b.flush();
    await heard;
    expect(a.currentProject()).toBe(mine);
    expect(openList(a, 'characters')).toEqual([]);
  });

  it('a copy edited later in this window is kept and written again', async () => {
    const p = createProject('共用');
    const { a, b, dbName } = await twoWindows([p]);
    const heard: string[][] = [];
    a.onExternalChange((ids) => heard.push(ids));
    a.projects[0].name = '本窗较新';
    a.projects[0].modifiedAt = '2999-01-01T00:00:00.000Z';
    b.projects[0].name = '他窗较旧';
    b.saveProjects();
    await b.flush();
    expect(await a.reloadFromStorage()).toEqual([]);
    await a.flush();
    expect(heard).toEqual([]);
    expect((await storedList(dbName) as Project[])[0].name).toBe('本窗较新');
  });

  it('arrive through the storage event as well', async () => {
    const names = uniqueNames();
    const p = createProject('共用');
    await seed(names.dbName, JSON.stringify([p]));
    const events = new EventTarget();
    const a = makeStore({ windowId: 'wina', windowEvents: events, channelName: 'only-storage-a' }, names).store;
    const b = makeStore({ windowId: 'winb', channelName: 'only-storage-b' }, names).store;
    for (const s of [a, b]) {
      await s.init();
      s.loadProjects();
    }
    b.projects[0].name = '改名';
    b.saveProjects();
    await b.flush();
    const heard = nextExternalChange(a);
    events.dispatchEvent(Object.assign(new Event('storage'), { key: REVISION_KEY, newValue: localStorage.getItem(REVISION_KEY) }));
    expect((await heard).ids).toEqual([p.id]);
    expect(a.projects[0].name).toBe('改名');
  });
});
