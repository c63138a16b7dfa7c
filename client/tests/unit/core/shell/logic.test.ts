import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { orderLocalProjects, timestampMs } from '../../../../src/features/project-manager/projects/order';
import { readAppSettings, readSettingsPane, writeAppSettings } from '../../../../src/core/shell/app-settings';
import { closeAllContextMenus, deleteMenuLabel, openContextMenu, placeMenu } from '../../../../src/core/shell/context-menu';
import { chooseFirstScreen, MSG_CORRECT_NO_PROJECT, MSG_POPOUT_NO_PROJECT, type FirstScreenInput } from '../../../../src/core/shell/first-screen';
import { parsePageParams } from '../../../../src/core/shell/page-params';
import { addUndoTarget, clearCaches, featureGate, moduleVisible, registerCache, setFeatureGateSource } from '../../../../src/core/shell/contributions';
import { registerModule } from '../../../../src/core/shell/modules';
import { installComingModules } from '../../../../src/features/coming-modules';
import { splashProgress } from '../../../../src/core/shell/splash';
import { historyKeyOf, installUndoKeys } from '../../../../src/core/shell/undo-keys';
import { isDialogOpen, showConfirm, showPrompt } from '../../../../src/core/shell/dialogs';

// The workspace's modules as the features register them (a detached window may show the skill tree).
beforeAll(() => {
  installComingModules();
  registerModule({ name: 'skillTree', label: '技能树', icon: 'fa-solid fa-diagram-project', place: 'list', order: 60, gated: true, popout: true });
  registerModule({
    name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask', place: 'list', order: 90, gated: true, gateDefault: false,
    offlineMessage: '沙盒工作台需联网后使用，请检查网络连接。',
  });
  registerModule({ name: 'map', label: '疆域地图', icon: 'fa-solid fa-map-location-dot', place: 'list', order: 40, gated: true, popout: true });
});

afterEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('first screen', () => {
  const stored = new Set(['p1', 'p2']);
  const input = (over: Partial<FirstScreenInput>): FirstScreenInput => ({
    role: { kind: 'main' }, projectParam: null, lastProjectId: null, openLastProjectOnLaunch: false,
    exists: (id) => stored.has(id), ...over,
  });

  it.each<[string, Partial<FirstScreenInput>, unknown]>([
    ['main window shows the manager by default', { lastProjectId: 'p1' }, { kind: 'manager' }],
    ['main window opens the last project when asked', { lastProjectId: 'p1', openLastProjectOnLaunch: true }, { kind: 'open', projectId: 'p1' }],
    ['a deleted last project shows the manager', { lastProjectId: 'gone', openLastProjectOnLaunch: true }, { kind: 'manager' }],
    ['main window ignores the address project', { projectParam: 'p2', openLastProjectOnLaunch: true }, { kind: 'manager' }],
    ['module popout opens its address project', { role: { kind: 'module', tab: 'map' }, projectParam: 'p2', lastProjectId: 'p1' }, { kind: 'open', projectId: 'p2' }],
    ['module popout falls back to the last project', { role: { kind: 'module', tab: 'map' }, projectParam: 'gone', lastProjectId: 'p1' }, { kind: 'open', projectId: 'p1' }],
    ['module popout without a project', { role: { kind: 'module', tab: 'map' } }, { kind: 'popoutEmpty', message: MSG_POPOUT_NO_PROJECT }],
    ['correction tool adopts a project', { role: { kind: 'correct' }, lastProjectId: 'p2' }, { kind: 'tool', tool: 'correct', projectId: 'p2', message: MSG_CORRECT_NO_PROJECT }],
    ['correction tool without a project', { role: { kind: 'correct' }, projectParam: 'gone' }, { kind: 'tool', tool: 'correct', projectId: null, message: MSG_CORRECT_NO_PROJECT }],
  ])('%s', (_name, over, expected) => {
    expect(chooseFirstScreen(input(over))).toEqual(expected);
  });

  it.each([
    ['?popout=correct&project=p1', { kind: 'correct' }, 'p1'],
    ['?popout=char-draft', { kind: 'char-draft' }, null],
    ['?popout=skillTree&project=%20p3%20', { kind: 'module', tab: 'skillTree' }, 'p3'],
    ['?popout=taskCenter', { kind: 'main' }, null],
    ['', { kind: 'main' }, null],
  ])('page address %s', (search, role, projectId) => {
    expect(parsePageParams(search)).toEqual({ role, projectId });
  });
});

describe('boot splash progress', () => {
  it.each([[0, 10], [420, 20], [3192, 86], [60000, 86]])('after %d ms shows %d %%', (ms, pct) => {
    expect(splashProgress(ms)).toBeCloseTo(pct);
  });
});

describe('context menu', () => {
  it.each([
    ['fits as is', [100, 100], { left: 100, top: 100 }],
    ['moved left at the right edge', [950, 100], { left: 1000 - 200 - 4, top: 100 }],
    ['moved up at the bottom edge', [100, 700], { left: 100, top: 800 - 300 - 4 }],
    ['never above or left of the margin', [-20, -5], { left: 4, top: 4 }],
  ])('%s', (_n, [x, y], pos) => {
    expect(placeMenu(x, y, 200, 300, 1000, 800)).toEqual(pos);
  });

  it('keeps one menu open and closes it on an outside press or Escape', async () => {
    const ran = vi.fn();
    openContextMenu(10, 10, [{ label: '甲', action: () => {} }]);
    const second = openContextMenu(20, 20, [{ label: '乙', action: ran }, { separator: true }, { label: '丙', action: () => {} }])!;
    expect(document.querySelectorAll('.vellam-context-menu')).toHaveLength(1);
    second.querySelector('button')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    (second.querySelector('button') as HTMLButtonElement).click();
    await Promise.resolve();
    expect(ran).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.vellam-context-menu')).toBeNull();
    openContextMenu(0, 0, [{ label: '丁', action: () => {} }]);
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    expect(document.querySelector('.vellam-context-menu')).toBeNull();
    openContextMenu(0, 0, [{ label: '戊', action: () => {} }]);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(document.querySelector('.vellam-context-menu')).toBeNull();
    closeAllContextMenus();
  });

  it('cuts the delete label to 40 characters without splitting characters', () => {
    expect(deleteMenuLabel('第一章')).toBe('删除「第一章」');
    expect(deleteMenuLabel('字'.repeat(45))).toBe(`删除「${'字'.repeat(40)}」`);
    expect(deleteMenuLabel('😀'.repeat(41))).toBe(`删除「${'😀'.repeat(40)}」`);
  });
});

describe('project grid order', () => {
  it('sorts newest first with ties by id, paired projects first', () => {
    const ps = [
      { id: 'b', modifiedAt: '2026-01-02T00:00:00.000Z' },
      { id: 'a', modifiedAt: '2026-01-02T00:00:00.000Z' },
      { id: 'c', modifiedAt: '', createdAt: '2026-03-01T00:00:00.000Z' },
      { id: 'd', modifiedAt: 'not a date' },
      { id: 'e', modifiedAt: '2025-01-01 08:00:00' },
    ];
    expect(orderLocalProjects(ps).map((p) => p.id)).toEqual(['c', 'a', 'b', 'e', 'd']);
    expect(orderLocalProjects(ps, (p) => p.id === 'e').map((p) => p.id)).toEqual(['e', 'c', 'a', 'b', 'd']);
  });

  it('reads zone-less timestamps as UTC', () => {
    expect(timestampMs('2026-05-01 12:00:00')).toBe(Date.UTC(2026, 4, 1, 12));
    expect(timestampMs('2026-05-01T12:00:00+08:00')).toBe(Date.UTC(2026, 4, 1, 4));
    expect(timestampMs(undefined)).toBe(0);
  });
});

describe('app settings', () => {
  it('merges the stored record over the defaults and survives bad JSON', () => {
    localStorage.setItem('vellam_app_settings', '{not json');
    expect(readAppSettings().novelBodyFileFormat).toBe('txt');
    localStorage.setItem('vellam_app_settings', JSON.stringify({ openLastProjectOnLaunch: true, futureField: 1 }));
    writeAppSettings({ launchOnStartup: true });
    expect(JSON.parse(localStorage.getItem('vellam_app_settings')!)).toEqual({
      launchOnStartup: true, openLastProjectOnLaunch: true, novelBodyStorageEnabled: false,
      novelBodyStoragePathLabel: '', novelBodyFileFormat: 'txt', futureField: 1,
    });
    localStorage.setItem('vellam_settings_pane', 'bogus');
    expect(readSettingsPane()).toBe('general');
  });
});

describe('registries', () => {
  it('clears caches in their fixed order and counts the kinds cleared', async () => {
    const order: string[] = [];
    registerCache('pdfFont', () => { order.push('pdfFont'); }, 60);
    registerCache('custom', () => { order.push('custom'); });
    registerCache('xiaoqiIndex', () => { order.push('xiaoqiIndex'); }, 10);
    registerCache('broken', () => { throw new Error('x'); }, 20);
    registerCache('correctResults', async () => { order.push('correctResults'); }, 30);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await clearCaches()).toBe(4);
    expect(order).toEqual(['xiaoqiIndex', 'correctResults', 'pdfFont', 'custom']);
  });

  it('lets every module through by default except the sandbox', () => {
    expect(featureGate('map')).toEqual({ enabled: true, label: 'map' });
    expect(moduleVisible('sandbox')).toBe(false);
    setFeatureGateSource((m) => ({ enabled: m !== 'map', label: m === 'map' ? '地图' : undefined }));
    expect(featureGate('map')).toEqual({ enabled: false, label: '地图' });
    expect(moduleVisible('sandbox')).toBe(true);
    expect(moduleVisible('aiAssistant')).toBe(true);
    setFeatureGateSource(undefined);
  });
});

describe('global undo and redo keys', () => {
  it.each([
    [{ key: 'z', ctrlKey: true }, 'undo'],
    [{ key: 'Z', metaKey: true }, 'undo'],
    [{ key: 'z', ctrlKey: true, shiftKey: true }, 'redo'],
    [{ key: 'y', ctrlKey: true }, 'redo'],
    [{ key: 'y', ctrlKey: true, shiftKey: true }, null],
    [{ key: 'z' }, null],
    [{ key: 'z', ctrlKey: true, altKey: true }, null],
  ])('%o → %s', (e, which) => {
    expect(historyKeyOf({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...e })).toBe(which);
  });

  it('acts only in the body editor or outside fields, with a non-empty stack and an open project', () => {
    let open = true;
    const h = { canUndo: vi.fn(() => true), undo: vi.fn(), canRedo: vi.fn(() => false), redo: vi.fn() };
    const remove = addUndoTarget({ ...h, ownsElement: (el) => el.id === 'novelBodyTextarea' });
    installUndoKeys(() => open);
    const editor = Object.assign(document.createElement('textarea'), { id: 'novelBodyTextarea' });
    const other = document.createElement('input');
    document.body.append(editor, other);
    const press = (target: EventTarget, init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(press(editor, { key: 'z', ctrlKey: true })).toBe(true);
    expect(press(document.body, { key: 'z', ctrlKey: true })).toBe(true);
    expect(press(other, { key: 'z', ctrlKey: true })).toBe(false);
    expect(press(editor, { key: 'z', ctrlKey: true, isComposing: true })).toBe(false);
    expect(press(editor, { key: 'y', ctrlKey: true })).toBe(false); // empty redo stack
    open = false;
    expect(press(editor, { key: 'z', ctrlKey: true })).toBe(false);
    expect(h.undo).toHaveBeenCalledTimes(2);
    expect(h.redo).not.toHaveBeenCalled();
    remove();
  });

  it('never reach the text behind an open dialog; a field inside the dialog keeps its own undo', async () => {
    const h = { canUndo: () => true, undo: vi.fn(), canRedo: () => true, redo: vi.fn() };
    const remove = addUndoTarget({ ...h, ownsElement: (el) => el.id === 'novelBodyTextarea' });
    installUndoKeys(() => true);
    const editor = Object.assign(document.createElement('textarea'), { id: 'novelBodyTextarea' });
    const staticModal = Object.assign(document.createElement('div'), { className: 'modal', id: 'outlineModal' });
    staticModal.style.display = 'none';
    document.body.append(editor, staticModal);
    const press = (target: EventTarget, init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ctrlKey: true, ...init });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    const confirm = showConfirm('删除该章节？');
    for (const init of [{ key: 'z' }, { key: 'y' }, { key: 'z', shiftKey: true }]) {
      expect(press(editor, init)).toBe(true); // kept from the editor's own undo as well
      expect(press(document.body, init)).toBe(true);
    }
    document.querySelector<HTMLButtonElement>('.vellam-app-dialog__cancel')!.click();
    expect(await confirm).toBe(false);

    const prompt = showPrompt('分卷名称', '新分卷');
    expect(press(document.querySelector('#vellamAppDialogInput')!, { key: 'z' })).toBe(false);
    expect(press(editor, { key: 'z' })).toBe(true);
    document.querySelector<HTMLButtonElement>('.vellam-app-dialog__cancel')!.click();
    await prompt;

    staticModal.style.display = 'flex';
    expect(press(editor, { key: 'z' })).toBe(true);
    staticModal.style.display = 'none';
    expect(h.undo).not.toHaveBeenCalled();
    expect(h.redo).not.toHaveBeenCalled();

    expect(isDialogOpen()).toBe(false);
    expect(press(editor, { key: 'z' })).toBe(true);
    expect(h.undo).toHaveBeenCalledTimes(1);
    remove();
  });
});
