import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRetreatController, endLeftoverRetreat, MSG_CONFIRM_EXIT, type RetreatDeps } from '../../../../../src/features/appearance/retreat/controller';
import { openGoalDialog } from '../../../../../src/features/appearance/retreat/dialog';
import { RETREAT_PREFS_KEY } from '../../../../../src/features/appearance/retreat/prefs';
import { clearRetreatQuoteCache } from '../../../../../src/features/appearance/retreat/quote';
import type { HostResult } from '../../../../../src/platform/host-api';
import shieldHtml from '../../../../../static/retreat-shield.html?raw';
import shieldScript from '../../../../../static/retreat-shield.js?raw';

type Call = [string, Record<string, unknown> | undefined];

function harness(opts: { host?: boolean; begin?: HostResult<unknown> | (() => Promise<HostResult<unknown>>); confirm?: boolean } = {}) {
  const calls: Call[] = [];
  const locks: [boolean, boolean][] = [];
  const intervals: number[] = [];
  const fs = { on: false, requested: 0, exited: 0 };
  let clock = 1_000_000;
  let book = 1000;
  const app = document.createElement('div');
  const root = document.createElement('html');
  const deps: RetreatDeps = {
    hostAvailable: () => opts.host ?? true,
    call: async ({ name }, args) => {
      calls.push([name, args as Record<string, unknown>]);
      if (name === 'retreat_begin') {
        const b = opts.begin ?? { ok: true, value: null };
        return typeof b === 'function' ? b() : b;
      }
      return { ok: true, value: null };
    },
    bookLength: () => book,
    now: () => clock,
    setInterval: (_fn, ms) => { intervals.push(ms); return intervals.length; },
    clearInterval: vi.fn(),
    confirm: vi.fn(async () => opts.confirm ?? false),
    setLock: (a, u) => locks.push([a, u]),
    fetchJson: async () => ({ quote: '专注' }),
    fullscreen: {
      isFullscreen: () => fs.on,
      request: async () => { fs.requested += 1; fs.on = true; },
      exit: async () => { fs.exited += 1; fs.on = false; },
    },
    appContainer: () => app,
    root: () => root,
    layoutPass: vi.fn(),
    refreshMaximized: vi.fn(),
    storage: localStorage,
  };
  const c = createRetreatController(deps);
  return {
    c, deps, calls, locks, intervals, fs, app, root,
    tick: (ms: number) => { clock += ms; },
    write: (n: number) => { book += n; },
  };
}

beforeEach(() => {
  localStorage.clear();
  clearRetreatQuoteCache();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('entering and leaving', () => {
  it('inside the host: shields with the quote, locked controls, then everything undone', async () => {
    const h = harness();
    await h.c.start('chars', 300);
    expect(h.calls).toEqual([['retreat_begin', { shieldQuote: '专注' }]]);
    expect(h.app.classList.contains('novel-retreat-mode') && h.app.classList.contains('novel-focus-mode')).toBe(true);
    expect(h.root.classList.contains('vellam-retreat-active')).toBe(true);
    expect(h.root.classList.contains('vellam-desktop--maximized')).toBe(true);
    expect(h.intervals).toEqual([2000]);
    expect(h.locks.at(-1)).toEqual([true, false]);
    expect(h.fs.requested).toBe(0);
    expect(h.c.view()).toMatchObject({ active: true, desktop: true });
    expect(JSON.parse(localStorage.getItem(RETREAT_PREFS_KEY)!)).toMatchObject({ goalType: 'chars', targetChars: 300 });

    await h.c.start('minutes', 5); // a second start does nothing
    expect(h.calls).toHaveLength(1);

    await h.c.end();
    expect(h.calls.at(-1)).toEqual(['retreat_end', {}]);
    expect(h.deps.refreshMaximized).toHaveBeenCalled();
    expect(h.app.className).toBe('');
    expect(h.root.classList.contains('vellam-retreat-active')).toBe(false);
    expect(h.locks.at(-1)).toEqual([false, true]);
    expect(h.c.isActive()).toBe(false);
    await h.c.end(); // ending twice does nothing
    expect(h.calls.filter(([c]) => c === 'retreat_end')).toHaveLength(1);
  });

  it('a failing begin falls back to browser full screen with the page locks kept', async () => {
    const h = harness({ begin: { ok: false, error: 'window creation failed' } });
    await h.c.start('minutes', 30);
    expect(h.intervals).toEqual([1000]);
    expect(h.fs.requested).toBe(1);
    expect(h.c.view().desktop).toBe(false);
    expect(h.locks.at(-1)).toEqual([true, false]);
    await h.c.end();
    expect(h.calls.map(([c]) => c)).toEqual(['retreat_begin']); // no host retreat to end
    expect(h.fs.exited).toBe(1);
  });

  it('in a browser already full screen, leaving keeps full screen', async () => {
    const h = harness({ host: false });
    h.fs.on = true;
    await h.c.start('chars', 100);
    await h.c.end();
    expect(h.calls).toEqual([]);
    expect(h.fs.exited).toBe(0);
  });

  it('a retreat ended while the host is still starting is ended on the host too', async () => {
    let release!: (r: HostResult<unknown>) => void;
    const h = harness({ begin: () => new Promise((r) => { release = r; }) });
    const starting = h.c.start('chars', 100);
    await vi.waitFor(() => expect(h.calls).toHaveLength(1));
    await h.c.end();
    release({ ok: true, value: null });
    await starting;
    await vi.waitFor(() => expect(h.calls.map(([c]) => c)).toEqual(['retreat_begin', 'retreat_end']));
    expect(h.root.classList.contains('vellam-retreat-active')).toBe(false);
  });
});

describe('goal, lock and exit', () => {
  it('the lock opens as soon as the goal is met; negative net keeps it shut', async () => {
    const h = harness({ host: false });
    await h.c.start('chars', 100);
    h.write(-30);
    h.c.refresh();
    expect(h.locks.at(-1)).toEqual([true, false]);
    expect(h.c.view().progress).toMatchObject({ elapsed: -30, percent: 0, met: false });
    h.write(130);
    h.c.refresh();
    expect(h.locks.at(-1)).toEqual([true, true]);
    expect(h.c.goalReached()).toBe(true);
  });

  it('the toolbar exit asks while the goal is unmet and ends at once when met', async () => {
    const h = harness({ host: false, confirm: false });
    await h.c.start('minutes', 10);
    expect(await h.c.requestExit()).toBe(false);
    expect(h.deps.confirm).toHaveBeenCalledWith(MSG_CONFIRM_EXIT);
    expect(h.c.isActive()).toBe(true);
    h.tick(10 * 60000);
    expect(await h.c.requestExit()).toBe(true);
    expect(h.deps.confirm).toHaveBeenCalledTimes(1);
    expect(h.c.isActive()).toBe(false);
  });

  it('Ctrl+Shift+Alt+Q ends a retreat far from its goal; Alt+Tab is swallowed', async () => {
    const h = harness({ host: false });
    const target = document.createElement('div');
    const off = h.c.installKeys(target);
    const key = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(e);
      return e;
    };
    expect(key({ key: 'Tab', altKey: true }).defaultPrevented).toBe(false); // not active: untouched
    await h.c.start('chars', 100000);
    expect(key({ key: 'Tab', altKey: true }).defaultPrevented).toBe(true);
    expect(key({ key: 'q', ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false);
    expect(h.c.isActive()).toBe(true);
    expect(key({ key: 'Q', code: 'KeyQ', ctrlKey: true, shiftKey: true, altKey: true }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(h.c.isActive()).toBe(false));
    expect(h.deps.confirm).not.toHaveBeenCalled();
    off();
  });

  it('a rebuilt manuscript view gets its classes back', async () => {
    const h = harness({ host: false });
    await h.c.start('chars', 100);
    h.app.className = '';
    h.c.reapply();
    expect(h.app.classList.contains('novel-retreat-mode')).toBe(true);
  });
});

describe('leftover retreat at boot', () => {
  it.each([
    [true, true, 1],
    [true, false, 0],
    [false, true, 0],
  ])('host %s, main window %s → %d calls of retreat_end', async (host, main, n) => {
    // the host sees the command by its wire name
    const call = vi.fn(async (_name: string, _args: object) => ({ ok: true, value: null }) as HostResult<unknown>);
    await endLeftoverRetreat(host, main, (cmd, args) => call(cmd.name, args));
    expect(call).toHaveBeenCalledTimes(n);
    if (n) expect(call).toHaveBeenCalledWith('retreat_end', {});
  });
});

describe('goal dialog', () => {
  it('starts with at least the minimum, keeps the stored target for an empty input, closes on Escape', async () => {
    localStorage.setItem(RETREAT_PREFS_KEY, JSON.stringify({ goalType: 'chars', targetChars: 800, targetMinutes: 25 }));
    const container = document.createElement('div');
    document.body.append(container);
    const start = vi.fn();
    const setInput = (v: string) => {
      const input = container.querySelector<HTMLInputElement>('#rtSingleInput')!;
      input.value = v;
      input.dispatchEvent(new Event('input'));
    };

    let open = openGoalDialog({ container, desktop: true, storage: localStorage, start });
    expect(container.textContent).toContain('目标字数（全书正文净增）');
    expect(container.querySelector<HTMLInputElement>('#rtSingleInput')!.value).toBe('800');
    setInput('40');
    container.querySelector<HTMLButtonElement>('#rtStart')!.click();
    expect(await open).toBe(true);
    expect(start).toHaveBeenLastCalledWith('chars', 100);
    expect(container.childElementCount).toBe(0);

    open = openGoalDialog({ container, desktop: false, storage: localStorage, start });
    container.querySelector<HTMLButtonElement>('[data-mode="minutes"]')!.click();
    expect(container.textContent).toContain('分钟');
    expect(container.querySelector<HTMLInputElement>('#rtSingleInput')!.step).toBe('5');
    setInput('');
    container.querySelector<HTMLButtonElement>('#rtStart')!.click();
    await open;
    expect(start).toHaveBeenLastCalledWith('minutes', 25);

    open = openGoalDialog({ container, desktop: false, storage: localStorage, start });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(await open).toBe(false);
    expect(start).toHaveBeenCalledTimes(2);
    container.remove();
  });
});

describe('shield page', () => {
  const script = shieldScript;
  const html = shieldHtml;
  const show = (search: string) => {
    document.body.innerHTML = html.slice(html.indexOf('<main'), html.indexOf('</main>') + 7);
    window.history.replaceState(null, '', `/retreat-shield.html${search}`);
    new Function(script)();
    return document.getElementById('shieldQuote')!;
  };

  it.each([
    ['?quote=%E4%B8%93%E6%B3%A8', '专注'],
    ['?quote=100%25%E4%B8%93%E6%B3%A8', '100%专注'], // decoded once: "%25" stays a percent sign
    ['?quote=%E4%B8', '%E4%B8'], // a broken escape is shown as written
    ['?quote=%20%20', '专注当下，一笔一世界。'],
    ['', '专注当下，一笔一世界。'],
    ['?quote=%3Cb%3E%E7%B2%97%3C%2Fb%3E', '<b>粗</b>'],
  ])('%s shows %s', (search, text) => {
    const el = show(search);
    expect(el.textContent).toBe(text);
    expect(el.children).toHaveLength(0);
  });
});
