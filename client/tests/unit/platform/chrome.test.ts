import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostBridge } from '../../../src/platform/bridge';
import { HOST_COMMANDS, type WindowOp } from '../../../src/platform/commands';
import { chooseDock, createCoalescer, type DockProbe } from '../../../src/platform/layout';
import { pinStorageKey } from '../../../src/platform/pin';
import type { VellamHostApi } from '../../../src/platform/host-api';

afterEach(() => {
  delete window.__VELLAM_HOST__;
  document.documentElement.className = '';
  delete document.documentElement.dataset.modulePopoutTab;
});

describe('pin storage key', () => {
  it.each([
    ['mod-popout-map', 'map', 'vellam_subwin_pin_mod-popout-map'],
    ['studio', 'skillTree', 'vellam_subwin_pin_mod-popout-skillTree'],
    ['tool-correct', null, 'vellam_subwin_pin_tool-correct'],
    ['tool-char-draft', undefined, 'vellam_subwin_pin_tool-char-draft'],
    ['studio', null, 'vellam_subwin_pin'],
    ['', null, 'vellam_subwin_pin'],
  ])('label %s, tab %s → %s', (label, tab, key) => {
    expect(pinStorageKey(label, tab)).toBe(key);
  });
});

describe('layout pass dock', () => {
  const probe = (s: { root?: string[]; body?: string[]; ids?: string[]; shown?: string[] }): DockProbe => ({
    rootHas: (c) => (s.root ?? []).includes(c),
    bodyHas: (c) => (s.body ?? []).includes(c),
    exists: (id) => (s.ids ?? []).includes(id) || (s.shown ?? []).includes(id),
    shown: (id) => (s.shown ?? []).includes(id),
  });
  const allSlots = ['charDraftChromeSlot', 'novelCorrectChromeSlot', 'modulePopoutChromeSlot', 'pmWindowChromeSlot', 'sidebarWindowChromeSlot'];

  it.each([
    ['char-draft tool', { root: ['char-draft-popout-active', 'correct-popout-active'], ids: allSlots, shown: ['projectManager'] }, 'charDraftChromeSlot', 'toolbar'],
    ['char-draft tool without its slot falls through', { root: ['char-draft-popout-active'], ids: ['sidebarWindowChromeSlot'], shown: ['appContainer'] }, 'sidebarWindowChromeSlot', 'sidebar'],
    ['correction tool', { root: ['correct-popout-active'], ids: allSlots }, 'novelCorrectChromeSlot', 'toolbar'],
    ['module popout', { root: ['module-popout-active'], ids: allSlots, shown: ['appContainer'] }, 'modulePopoutChromeSlot', 'toolbar'],
    ['project manager', { ids: allSlots, shown: ['projectManager'] }, 'pmWindowChromeSlot', 'pm'],
    ['manager under the standalone user center', { body: ['standalone-user-center-open'], ids: allSlots, shown: ['projectManager'] }, null, 'floating'],
    ['workspace', { ids: allSlots, shown: ['appContainer'] }, 'sidebarWindowChromeSlot', 'sidebar'],
    ['nothing shown', { ids: allSlots }, null, 'floating'],
  ])('%s', (_name, state, dockId, mode) => {
    expect(chooseDock(probe(state))).toEqual({ dockId, mode });
  });

  it('coalesces requests within one frame into one pass', () => {
    const frames: (() => void)[] = [];
    const run = vi.fn();
    const request = createCoalescer(run, (cb) => frames.push(cb));
    request(); request(); request();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(run).toHaveBeenCalledTimes(1);
    request();
    expect(frames).toHaveLength(1);
  });
});

describe('HostBridge', () => {
  it('degrades outside the host', async () => {
    expect(HostBridge.isDesktop).toBe(false);
    expect(HostBridge.invoke).toBeUndefined();
    expect(HostBridge.currentLabel).toBe('studio');
    expect(await HostBridge.call(HOST_COMMANDS.retreatEnd)).toEqual({ ok: false, error: '宿主命令不可用：retreat_end' });
    expect(await HostBridge.windowOp('minimize')).toEqual({ ok: false, error: '窗口 API 不可用：minimize' });
    expect(await HostBridge.windowOp('explode' as WindowOp)).toEqual({ ok: false, error: '未知窗口命令：explode' });
  });

  it.each([
    ['correct-popout-active', undefined, 'tool-correct'],
    ['char-draft-popout-active', undefined, 'tool-char-draft'],
    ['module-popout-active', 'outline', 'mod-popout-outline'],
  ])('derives the label from root class %s', (cls, tab, label) => {
    document.documentElement.classList.add(cls);
    if (tab) document.documentElement.dataset.modulePopoutTab = tab;
    expect(HostBridge.currentLabel).toBe(label);
  });

  it('calls window operations through the command channel with the label, failures as values', async () => {
    const calls: [string, unknown][] = [];
    window.__VELLAM_HOST__ = {
      label: 'mod-popout-map',
      core: {
        invoke: async (cmd, args) => {
          calls.push([cmd, args]);
          if (cmd === 'window_close') throw '窗口已销毁';
          return cmd === 'window_is_maximized' ? true : null;
        },
      },
    };
    expect(HostBridge.currentLabel).toBe('mod-popout-map');
    await HostBridge.windowOp('set_always_on_top', { value: 'yes' as unknown as boolean });
    expect(await HostBridge.windowOp('is_maximized')).toEqual({ ok: true, value: true });
    expect(await HostBridge.windowOp('close')).toEqual({ ok: false, error: '窗口已销毁' });
    expect(calls).toEqual([
      ['window_set_always_on_top', { value: true, label: 'mod-popout-map' }],
      ['window_is_maximized', { label: 'mod-popout-map' }],
      ['window_close', { label: 'mod-popout-map' }],
    ]);
  });

  it('falls back to the window handle without a command caller', async () => {
    const handle = { label: 'studio', maximized: false,
      isMaximized: vi.fn(async function (this: { maximized: boolean }) { return handle.maximized; }),
      maximize: vi.fn(async () => { handle.maximized = true; }),
      unmaximize: vi.fn(async () => { handle.maximized = false; }) };
    window.__VELLAM_HOST__ = { window: { getCurrent: () => handle } } as VellamHostApi;
    expect((await HostBridge.windowOp('toggle_maximize')).ok).toBe(true);
    expect(handle.maximize).toHaveBeenCalledTimes(1);
    await HostBridge.windowOp('toggle_maximize');
    expect(handle.unmaximize).toHaveBeenCalledTimes(1);
    expect(await HostBridge.windowOp('set_always_on_top', { value: true })).toEqual({ ok: false, error: 'setAlwaysOnTop 不可用' });
    expect(await HostBridge.windowOp('is_always_on_top')).toEqual({ ok: false, error: 'isAlwaysOnTop 不可用' });
    expect(await HostBridge.windowOp('minimize')).toEqual({ ok: false, error: '窗口 API 不可用：minimize' });
  });

  it('closes a tool window through its own close path, once', async () => {
    const calls: string[] = [];
    window.__VELLAM_HOST__ = { label: 'tool-correct', core: { invoke: async (cmd) => { calls.push(cmd); return null; } } };
    HostBridge.setToolCloser('tool-correct', async () => {
      calls.push('tool close path');
      await HostBridge.windowOp('close'); // the path's own fallback goes to the window directly
    });
    expect((await HostBridge.windowOp('close')).ok).toBe(true);
    expect(calls).toEqual(['tool close path', 'window_close']);
    HostBridge.setToolCloser('tool-correct', undefined);
  });
});
