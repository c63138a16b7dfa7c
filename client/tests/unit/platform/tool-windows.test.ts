import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VellamHostApi } from '../../../src/platform/host-api';
import {
  OFFLINE_UI_PREFS_KEY, closeToolWindow, detachedPageUrl, isToolWindowOpen, openModulePopout, openToolWindow, readToolGeometry,
  sanitiseToolGeometry, storeToolGeometry,
} from '../../../src/platform/tool-windows';

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__VELLAM_HOST__;
  vi.restoreAllMocks();
});

/** A host that records its commands; `fail` names commands that answer with an error. */
function fakeHost(fail: string[] = []) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  window.__VELLAM_HOST__ = {
    label: 'studio',
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push([cmd, args]);
      if (fail.includes(cmd)) throw '窗口系统不可用';
      return cmd.endsWith('_is_open') ? true : null;
    },
  } as VellamHostApi;
  return calls;
}

describe('tool window geometry', () => {
  const screen = { width: 1920, height: 1080 };
  it.each([
    ['no stored bounds', null, { left: 1576, top: 48, width: 320, height: 720 }],
    ['too small', { left: 100, top: 100, width: 100, height: 100 }, { left: 100, top: 100, width: 260, height: 360 }],
    ['far left', { left: -1000, top: 100, width: 320, height: 700 }, { left: 1576, top: 48, width: 320, height: 700 }],
    ['below the screen', { left: 100, top: 1040, width: 320, height: 700 }, { left: 1576, top: 48, width: 320, height: 700 }],
    ['not finite', { left: Number.NaN, top: 10, width: 300.6, height: 500 }, { left: 1595, top: 48, width: 301, height: 500 }],
  ])('%s', (_what, g, expected) => {
    expect(sanitiseToolGeometry(g, screen)).toEqual(expected);
  });

  it('is used only when the user placed it and all four numbers are finite; other preferences survive writes', () => {
    localStorage.setItem(OFFLINE_UI_PREFS_KEY, JSON.stringify({ other: 1 }));
    storeToolGeometry('correct', { left: 1, top: 2, width: 300, height: 400 }, false);
    expect(readToolGeometry('correct')).toBeNull();
    storeToolGeometry('correct', { left: 1, top: 2, width: 300, height: 400 }, true);
    expect(readToolGeometry('correct')).toEqual({ left: 1, top: 2, width: 300, height: 400 });
    expect(readToolGeometry('char-draft')).toBeNull();
    expect(JSON.parse(localStorage.getItem(OFFLINE_UI_PREFS_KEY)!).other).toBe(1);
    localStorage.setItem(OFFLINE_UI_PREFS_KEY, '{broken');
    expect(readToolGeometry('correct')).toBeNull();
  });
});

describe('addresses of detached windows', () => {
  it.each([
    ['http://localhost:5173/app/index.html?x=1#top', 'http://localhost:5173/app/index.html?popout=map&project=p+1'],
    ['vellam://app/index.html', 'index.html?popout=map&project=p+1'],
  ])('from %s', (href, expected) => {
    expect(detachedPageUrl('map', 'p 1', href)).toBe(expected);
  });
});

describe('opening windows', () => {
  it('asks the host with the sanitised bounds and polls while the tool is open', async () => {
    const calls = fakeHost();
    const sendState = vi.fn();
    vi.useFakeTimers();
    try {
      const r = await openToolWindow('char-draft', { projectId: 'p1', defaultPlacement: { left: 10, top: 20, width: 100 }, sendState });
      expect(r).toEqual({ ok: true, via: 'host' });
      expect(calls[0]).toEqual(['open_char_draft_tool', {
        url: detachedPageUrl('char-draft', 'p1'), title: '栖文 · 待编辑角色', x: 10, y: 20, width: 260, height: 720,
      }]);
      expect(isToolWindowOpen('char-draft')).toBe(true);
      await vi.advanceTimersByTimeAsync(120);
      expect(sendState).toHaveBeenCalledOnce();
      await vi.advanceTimersByTimeAsync(1500);
      expect(calls.map(([c]) => c)).toContain('char_draft_tool_is_open');
      await closeToolWindow('char-draft');
      expect(calls.at(-1)?.[0]).toBe('close_char_draft_tool');
      expect(isToolWindowOpen('char-draft')).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it('falls back to a pop-up when the host refuses, and says so when that is blocked too', async () => {
    fakeHost(['open_correct_tool']);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const r = await openToolWindow('correct', { projectId: 'p1' });
    expect(open).toHaveBeenCalledWith(detachedPageUrl('correct', 'p1'), 'vellam-tool-correct', expect.stringContaining('width=320'));
    expect(r).toMatchObject({ ok: false, message: '无法打开纠错窗口，请检查浏览器是否拦截了弹出窗口。', error: '窗口系统不可用' });
  });

  it('module popouts: unknown tabs and a missing project are errors, the host gets the tab', async () => {
    const calls = fakeHost();
    expect(await openModulePopout('naming', { projectId: 'p1', title: 't' })).toMatchObject({ ok: false, message: '无法窗口化：未知的功能区「naming」。' });
    expect(await openModulePopout('map', { projectId: null, title: 't' })).toMatchObject({ ok: false, message: '请先打开一个项目，再窗口化该功能区。' });
    expect(calls).toEqual([]);
    expect(await openModulePopout('skillTree', { projectId: 'p1', title: '栖文 · 技能树' })).toEqual({ ok: true, via: 'host' });
    expect(calls).toEqual([['open_module_popout', { tab: 'skillTree', url: detachedPageUrl('skillTree', 'p1'), title: '栖文 · 技能树' }]]);
  });

  it('module popouts in a browser open a named pop-up, or say the browser blocked it', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValueOnce({ closed: false, focus: vi.fn() } as unknown as Window).mockReturnValueOnce(null);
    expect(await openModulePopout('map', { projectId: 'p1', title: 't' })).toEqual({ ok: true, via: 'browser' });
    expect(open).toHaveBeenCalledWith(detachedPageUrl('map', 'p1'), 'vellam-popout-map', 'width=1280,height=800');
    // Open already: focused, not opened again.
    expect(await openModulePopout('map', { projectId: 'p1', title: 't' })).toEqual({ ok: true, via: 'browser' });
    expect(open).toHaveBeenCalledTimes(1);
    expect(await openModulePopout('outline', { projectId: 'p1', title: 't' })).toMatchObject({ ok: false, message: '无法打开新窗口，请检查浏览器是否拦截了弹出窗口。' });
  });
});
