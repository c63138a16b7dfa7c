import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createProject, type Project } from '../../../../src/core/model';
import { PROJECTS_KEY, openList, replaceOpenList } from '../../../../src/core/store';
import { mergeProject } from '../../../../src/core/store/merge';
import { disposeStores, makeStore, openDb, storedList, uniqueNames } from './helpers';

beforeEach(() => localStorage.clear());
afterEach(disposeStores);


const template = createProject('书');

function project(chars: Array<{ id: string; name: string }>, stamp: string): Project {
  const p = JSON.parse(JSON.stringify(template)) as Project;
  (p as unknown as Record<string, unknown>).characters = chars;
  p.modifiedAt = stamp;
  return p;
}

describe('merging one project', () => {
  const T1 = '2026-01-01T00:00:01.000Z';
  const T2 = '2026-01-01T00:00:02.000Z';
  const a = { id: 'a', name: '甲' };
  const b = { id: 'b', name: '乙' };
  const c = { id: 'c', name: '丙' };
  const cases: Array<{ what: string; base: Project | null; own: Project; incoming: Project; names: string[]; writeBack: boolean }> = [
    { what: 'each side added a record', base: project([a], T1), own: project([a, b], T2), incoming: project([a, c], T1), names: ['甲', '乙', '丙'], writeBack: true },
    { what: 'the other side deleted a record this side left alone', base: project([a, b], T1), own: project([a, b], T1), incoming: project([a], T2), names: ['甲'], writeBack: false },
    { what: 'this side deleted a record the other left alone', base: project([a, b], T1), own: project([a], T2), incoming: project([a, b], T1), names: ['甲'], writeBack: true },
    { what: 'both edited one record: the later stamp wins', base: project([a], T1), own: project([{ id: 'a', name: '本窗' }], T1), incoming: project([{ id: 'a', name: '他窗' }], T2), names: ['他窗'], writeBack: false },
    { what: 'without a base nothing is dropped', base: null, own: project([a, b], T1), incoming: project([a, c], T2), names: ['甲', '乙', '丙'], writeBack: true },
  ];
  it.each(cases)('$what', ({ base, own, incoming, names, writeBack }) => {
    const r = mergeProject(base, own, incoming);
    expect((r.project.characters as Array<{ name: string }>).map((x) => x.name)).toEqual(names);
    expect(r.writeBack).toBe(writeBack);
    expect(r.project.modifiedAt).toBe(T2);
  });
});

describe('two windows editing one project', () => {
  async function twoWindows() {
    const names = uniqueNames();
    const p = createProject('共用');
    p.outlines = [{ id: 'ch1', title: '第一章', content: '旧文' }] as Project['outlines'];
    const db = await openDb(names.dbName);
    await db.write({ put: [[PROJECTS_KEY, JSON.stringify([p])]] });
    db.close();
    const main = makeStore({ windowId: 'main' }, names).store;
    const popout = makeStore({ windowId: 'popout' }, names).store;
    for (const s of [main, popout]) {
      await s.init();
      s.loadProjects();
      s.setCurrentProject(p.id);
    }
    return { main, popout, id: p.id, dbName: names.dbName };
  }

  it('a card added in the popout and a chapter typed in the main window in the same second both survive', async () => {
    const { main, popout, dbName } = await twoWindows();
    const now = Date.now();
    // The main window typed but has not stored yet; the popout stores a new card meanwhile.
    const chapter = main.currentProject()!.outlines[0];
    chapter.content = '新写的正文';
    replaceOpenList(popout, 'characters', [{ id: 'card1', name: '新角色' }]);
    popout.currentProject()!.modifiedAt = new Date(now).toISOString();
    popout.saveProjects();
    await popout.flush();
    main.currentProject()!.modifiedAt = new Date(now + 300).toISOString();
    await main.reloadFromStorage();
    main.touchProject(chapter);
    await main.flush();
    await popout.reloadFromStorage();

    for (const s of [main, popout]) {
      expect(openList(s, 'characters').map((c) => c.name)).toEqual(['新角色']);
      expect(s.currentProject()!.outlines[0].content).toBe('新写的正文');
    }
    const stored = (await storedList(dbName)) as Project[];
    expect(stored[0].outlines[0].content).toBe('新写的正文');
    expect((stored[0].characters as Array<{ name: string }>).map((c) => c.name)).toEqual(['新角色']);
  });

  it('both windows commit without seeing each other: the union is kept', async () => {
    const { main, popout, dbName } = await twoWindows();
    replaceOpenList(popout, 'characters', [{ id: 'x', name: '弹窗加的' }]);
    replaceOpenList(main, 'characters', [{ id: 'y', name: '主窗加的' }]);
    popout.saveProjects();
    main.saveProjects();
    await Promise.all([popout.flush(), main.flush()]);
    // Whichever commit landed last, the other window hears it, merges and writes back.
    for (let round = 0; round < 2; round += 1) {
      for (const s of [main, popout]) {
        await s.reloadFromStorage();
        await s.flush();
      }
    }
    const names = (s: typeof main) => openList(s, 'characters').map((c) => c.name).sort();
    expect(names(main)).toEqual(['主窗加的', '弹窗加的']);
    expect(names(popout)).toEqual(['主窗加的', '弹窗加的']);
    const stored = (await storedList(dbName)) as Project[];
    expect((stored[0].characters as Array<{ name: string }>).map((c) => c.name).sort()).toEqual(['主窗加的', '弹窗加的']);
  });

  it('a deletion in one window reaches the other when that one had no edits', async () => {
    const { main, popout } = await twoWindows();
    replaceOpenList(main, 'characters', [{ id: 'x', name: '甲' }, { id: 'y', name: '乙' }]);
    main.saveProjects();
    await main.flush();
    await popout.reloadFromStorage();
    replaceOpenList(popout, 'characters', openList(popout, 'characters').filter((c) => c.id !== 'x'));
    popout.saveProjects();
    await popout.flush();
    await main.reloadFromStorage();
    expect(openList(main, 'characters').map((c) => c.name)).toEqual(['乙']);
  });
});
