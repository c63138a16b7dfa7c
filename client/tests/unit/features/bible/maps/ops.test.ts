// The operations on maps and landmarks through the store, and the load repairs of older projects.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, registerProjectRepair, repairProject, type Location, type Project } from '../../../../../src/core/model';
import { store } from '../../../../../src/core/store';
import {
  LOCATIONS_EVENT, addDraftLocation, addLocation, addMap, clearBaseImage, placeDraft, removeMap, setAdditionRecorder, setBaseImage,
  setCoordScale, storeView, switchMap, updateLocation,
} from '../../../../../src/features/bible/maps/ops';
import { mapsRepair, migrateLocationOrigin } from '../../../../../src/features/bible/maps/repairs';

let p: Project;
let events: number;
const count = () => { events += 1; };

beforeAll(async () => {
  await store.init();
  store.loadProjects();
});

beforeEach(() => {
  p = createProject('山海');
  store.projects = [p];
  store.setCurrentProject(p.id);
  events = 0;
  window.addEventListener(LOCATIONS_EVENT, count);
});

afterEach(() => {
  window.removeEventListener(LOCATIONS_EVENT, count);
  setAdditionRecorder(null);
  vi.useRealTimers();
});

describe('landmarks', () => {
  it('adds a placed landmark on the current map with the default style, clamped and rounded, recorded for undo', () => {
    const recorded: Location[] = [];
    setAdditionRecorder((loc) => recorded.push(loc));
    const loc = addLocation({ name: '  青云山 ', description: '山门', x: 5000.4, y: -12.6 })!;
    expect(loc).toMatchObject({
      name: '青云山', description: '山门', x: 1019, y: -13, fontSize: 16, fontColor: '#3c2a1b', fontWeight: 'bold', fontStyle: 'normal',
      fontFamily: 'song', fontUnderline: false, status: 'confirmed', mapId: p.currentMapId,
    });
    expect(p.locations).toEqual([loc]);
    expect(recorded).toEqual([loc]);
    expect(events).toBe(1);
    expect(addLocation({ name: '   ', x: 0, y: 0 })).toBeNull();
    expect(p.locations).toHaveLength(1);
  });

  it('keeps a draft a draft when the dialog saves it, and places it within ±100 of the centre of the current map', () => {
    const draft = addDraftLocation('落霞渡')!;
    updateLocation(draft.id, { name: '落霞古渡', description: '', x: 3, y: 4 });
    expect(draft).toMatchObject({ name: '落霞古渡', status: 'draft' });
    const second = addMap()!;
    expect(placeDraft(draft.id, () => 0)).toBe(true);
    expect(draft).toMatchObject({ status: 'confirmed', mapId: second.id, x: -100, y: -100 });
  });
});

describe('maps', () => {
  it('deleting a map removes only its landmarks and makes the first remaining map current; the last map stays', () => {
    const first = p.maps[0];
    const keep = addLocation({ name: '甲', x: 0, y: 0 })!;
    const second = addMap()!;
    expect(p.currentMapId).toBe(second.id);
    expect(second).toMatchObject({ label: '新地图', url: '', width: 2048, height: 1152, viewScale: 1 });
    addLocation({ name: '乙', x: 0, y: 0 });
    expect(removeMap(second.id)).toEqual({ ok: true });
    expect(p.locations).toEqual([keep]);
    expect(p.currentMapId).toBe(first.id);
    expect(removeMap(first.id)).toEqual({ ok: false, message: '至少保留一张地图' });
    expect(p.maps).toEqual([first]);
  });

  it('an upload resets the image scale and drops the lock flag; clearing keeps the size as the blank extent', () => {
    const map = p.maps[0];
    Object.assign(map, { mapImageScale: 2, mapImageScaleLocked: true });
    setBaseImage(map.id, 'data:image/png;base64,AAAA', 4096, 2000);
    expect(map).toMatchObject({ url: 'data:image/png;base64,AAAA', width: 4096, height: 2000, mapImageScale: 1 });
    expect('mapImageScaleLocked' in map).toBe(false);
    clearBaseImage(map.id);
    expect(map.url).toBe('');
    expect('mapImageScale' in map).toBe(false);
    expect(map.width).toBe(4096);
  });

  it('stores a view without stamping the project as modified', () => {
    const before = '2020-01-01T00:00:00.000Z';
    p.modifiedAt = before;
    const save = vi.spyOn(store, 'saveProjects');
    const touch = vi.spyOn(store, 'touchProject');
    storeView(p.maps[0].id, { scale: 2, offsetX: -30, offsetY: 12 });
    expect(p.maps[0]).toMatchObject({ viewScale: 2, viewOffsetX: -30, viewOffsetY: 12 });
    expect(p.modifiedAt).toBe(before);
    expect(save).toHaveBeenCalledTimes(1);
    expect(touch).not.toHaveBeenCalled();
    switchMap(p.maps[0].id);
    expect(p.modifiedAt).not.toBe(before); // choosing a map is an edit
    save.mockRestore();
    touch.mockRestore();
  });

  it('sets the unit scale keeping other fields, and removes it', () => {
    p.mapCoordScale = { enabled: false, worldPerUnit: 1, unitLabel: '', note: '旧' };
    setCoordScale({ worldPerUnit: 80, unitLabel: '里' });
    expect(p.mapCoordScale).toEqual({ enabled: true, worldPerUnit: 80, unitLabel: '里', note: '旧' });
    setCoordScale(null);
    expect('mapCoordScale' in p).toBe(false);
  });
});

describe('load repairs', () => {
  function legacy(): Project {
    const old = createProject('旧书');
    const big = old.maps[0];
    old.maps.push({ ...big, id: 'small', url: '', width: 1000, height: 500 });
    old.mapCoordOriginCenter = false;
    old.locations = [
      { id: 'a', name: '城', x: 1024, y: 576, mapId: big.id },
      { id: 'b', name: '村', x: 0, y: 0, mapId: 'small' },
      { id: 'c', name: '草稿', x: 150, y: 150, mapId: 'small', status: 'draft' },
    ];
    return old;
  }

  it('moves top-left coordinates to the centre origin by each landmark\'s own map, once', () => {
    const old = legacy();
    expect(mapsRepair.onLoad!(old)).toBe(true);
    expect(old.locations.map((l) => [l.id, l.x, l.y])).toEqual([['a', 0, 0], ['b', -500, -250], ['c', 150, 150]]);
    expect(old.mapCoordOriginCenter).toBe(true);
    expect(migrateLocationOrigin(old)).toBe(false);
    expect(old.locations[0]).toMatchObject({ x: 0, y: 0 });
  });

  it('runs in the store\'s load repair and gives landmarks of a missing map the first map', () => {
    const old = legacy();
    old.locations.push({ id: 'd', name: '孤岛', x: 1, y: 2, mapId: 'gone' });
    const unregister = registerProjectRepair(mapsRepair);
    try {
      expect(repairProject(old)).toBe(true);
    } finally {
      unregister();
    }
    expect(old.locations.find((l) => l.id === 'd')).toMatchObject({ mapId: old.maps[0].id, x: 1 - 1024, y: 2 - 576 });
  });
});
