import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, currentMap, resolveCurrentMapId, selectMap, type Project } from '../../../../src/core/model';
import { LAST_PROJECT_KEY, PROJECTS_KEY, openList, replaceOpenList } from '../../../../src/core/store';
import { disposeStores, makeStore, openDb, storedList } from './helpers';

beforeEach(() => localStorage.clear());
afterEach(disposeStores);

async function storeWith(projects: Project[]) {
  const t = makeStore();
  const db = await openDb(t.dbName);
  await db.write({ put: [[PROJECTS_KEY, JSON.stringify(projects)]] });
  db.close();
  await t.store.init();
  t.store.loadProjects();
  return t;
}

describe('loading', () => {
  it('starts empty with nothing stored and writes nothing', async () => {
    const { store, dbName } = makeStore();
    await store.init();
    store.loadProjects();
    expect(store.projects).toEqual([]);
    expect(store.pendingWrites()).toBe(0);
    store.addProject(createProject('我的小说'));
    await store.flush();
    expect(await storedList(dbName)).toEqual(store.projects);
  });

  it('refuses to load before init', () => {
    expect(() => makeStore().store.loadProjects()).toThrow(/init/);
  });

  it('writes back at once when a sync code was replaced, and not for the other repairs', async () => {
    const short = { ...createProject('短码'), syncCode: 'vsc_abc' };
    const t = await storeWith([short]);
    expect(t.store.projects[0].syncCode).toMatch(/^vsc_[0-9a-f]{24}$/);
    expect(t.store.pendingWrites()).toBe(1);
    await t.store.flush();
    expect((await storedList(t.dbName) as Project[])[0].syncCode).toBe(t.store.projects[0].syncCode);

    const legacy = createProject('旧地图') as Project & Record<string, unknown>;
    legacy.maps = [];
    legacy.mapImageData = 'data:image/png;base64,AAAA';
    const u = await storeWith([legacy]);
    expect(u.store.projects[0].maps[0].url).toBe('data:image/png;base64,AAAA');
    expect(u.store.pendingWrites()).toBe(0);
  });
});

describe('the open project', () => {
  it('touchProject stamps, saves and calls every listener even when one fails', async () => {
    const p = createProject('书');
    p.modifiedAt = '2020-01-01T00:00:00.000Z';
    const { store, dbName } = await storeWith([p]);
    const calls: string[] = [];
    store.onProjectChange(() => { throw new Error('listener bug'); });
    const off = store.onProjectChange(() => calls.push('second'));

    store.touchProject();
    expect(calls).toEqual([]);
    expect(store.pendingWrites()).toBe(0);

    store.setCurrentProject(p.id);
    store.touchProject();
    expect(calls).toEqual(['second']);
    expect(store.currentProject()!.modifiedAt > '2020').toBe(true);
    await store.flush();
    expect((await storedList(dbName) as Project[])[0].modifiedAt).toBe(store.currentProject()!.modifiedAt);

    off();
    store.touchProject();
    expect(calls).toEqual(['second']);
  });

  it('saveProjects stamps nothing', async () => {
    const p = createProject('书');
    const { store } = await storeWith([p]);
    store.setCurrentProject(p.id);
    const before = store.currentProject()!.modifiedAt;
    store.saveProjects();
    expect(store.currentProject()!.modifiedAt).toBe(before);
  });

  it('setCurrentProject with an unknown id leaves no project open', async () => {
    const { store } = await storeWith([createProject('书')]);
    store.setCurrentProject('proj_missing');
    expect(store.currentProjectId).toBeNull();
    expect(store.currentProject()).toBeNull();
  });

  it('list selectors read and replace the open project\'s lists', async () => {
    const p = createProject('书');
    const { store } = await storeWith([p]);
    const listener = vi.fn();
    store.onProjectChange(listener);

    expect(openList(store, 'outlines')).toEqual([]);
    replaceOpenList(store, 'outlines', [{ id: 'x' }]);
    expect(store.pendingWrites()).toBe(0);
    expect(listener).not.toHaveBeenCalled();

    store.setCurrentProject(p.id);
    replaceOpenList(store, 'characters', [{ id: 'c1', description: '' }]);
    expect(store.currentProject()!.characters).toEqual([{ id: 'c1', description: '' }]);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(openList(store, 'volumes').map((v) => v.id)).toEqual(['vol_body', 'vol_derivative']);

    delete (store.currentProject() as Partial<Project>).relations;
    openList(store, 'relations').push({ sourceId: 'a', targetId: 'b', label: '师徒' });
    expect(store.currentProject()!.relations).toHaveLength(1);
  });

  it('removeProject closes the open project and saves', async () => {
    const a = createProject('甲');
    const b = createProject('乙');
    const { store, dbName } = await storeWith([a, b]);
    store.setCurrentProject(a.id);
    expect(store.removeProject('nope')).toBe(false);
    expect(store.removeProject(a.id)).toBe(true);
    expect(store.currentProjectId).toBeNull();
    await store.flush();
    expect((await storedList(dbName) as Project[]).map((x) => x.id)).toEqual([b.id]);
  });
});

describe('maps of the open project', () => {
  it('resolve to the first map when the current id names none, and switch only to a known map', async () => {
    const p = createProject('书');
    p.maps.push({ ...p.maps[0], id: 'm2', label: '第二张' });
    p.currentMapId = 'gone';
    const { store } = await storeWith([p]);
    // Loading mended the id already; break it again in memory.
    store.projects[0].currentMapId = 'gone';
    expect(resolveCurrentMapId(store.currentProject())).toBeNull();

    store.setCurrentProject(p.id);
    expect(resolveCurrentMapId(store.currentProject())).toBe(p.maps[0].id);
    expect(store.pendingWrites()).toBe(0);

    const setCurrentMap = (id: string) => { if (selectMap(store.currentProject(), id)) store.touchProject(); };
    setCurrentMap('unknown');
    expect(currentMap(store.currentProject())!.id).toBe(p.maps[0].id);
    setCurrentMap('m2');
    expect(currentMap(store.currentProject())!.label).toBe('第二张');
    expect(store.pendingWrites()).toBe(1);

    store.currentProject()!.maps = [];
    expect(currentMap(store.currentProject())).toBeNull();
  });
});

describe('last project', () => {
  it('is kept in localStorage', () => {
    const { store } = makeStore();
    expect(store.lastProjectId()).toBeNull();
    store.rememberLastProject('proj_1_abcdef');
    expect(localStorage.getItem(LAST_PROJECT_KEY)).toBe('proj_1_abcdef');
    expect(store.lastProjectId()).toBe('proj_1_abcdef');
    store.rememberLastProject(null);
    expect(store.lastProjectId()).toBeNull();
  });
});
