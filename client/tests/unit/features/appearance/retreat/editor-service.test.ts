import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRetreatController, type RetreatDeps } from '../../../../../src/features/appearance/retreat/controller';
import { retreatEditorBindings, type RetreatBodyTool } from '../../../../../src/features/appearance/retreat/editor';
import { clearRetreatQuoteCache, DEFAULT_QUOTE, fetchRetreatQuote } from '../../../../../src/features/appearance/retreat/quote';
import { retreatFetchJson } from '../../../../../src/features/appearance/retreat/service';

function setup(confirm = false) {
  let book = 500;
  const app = document.createElement('div');
  const deps: RetreatDeps = {
    hostAvailable: () => false,
    call: async () => ({ ok: true, value: null }),
    bookLength: () => book,
    now: () => 1_000_000,
    setInterval: () => 1,
    clearInterval: () => {},
    confirm: vi.fn(async () => confirm),
    setLock: () => {},
    fetchJson: null,
    fullscreen: { isFullscreen: () => true, request: async () => {}, exit: async () => {} },
    appContainer: () => app,
    root: () => document.documentElement,
    layoutPass: () => {},
    refreshMaximized: () => {},
    storage: localStorage,
  };
  const c = createRetreatController(deps);
  const dialogHost = document.createElement('div');
  document.body.append(dialogHost);
  const [button, hud] = retreatEditorBindings(c, { desktop: () => false, storage: localStorage, dialogHost: () => dialogHost });
  return { c, deps, app, dialogHost, button, hud, write: (n: number) => { book += n; } };
}

/** Mounts a tool the way the editor does: its markup into a slot element, then `mounted`. */
function mount(tool: RetreatBodyTool): { el: HTMLElement; off: () => void } {
  const el = document.createElement('span');
  el.innerHTML = tool.id === 'retreatHud' ? '<div id="novelRetreatHud" hidden></div>' : '<span class="novel-retreat-btn-host"></span>';
  document.body.append(el);
  return { el, off: tool.mounted(el) };
}

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});

describe('retreat in the editor', () => {
  it('the button opens the goal dialog, starts the retreat and then follows it', async () => {
    const t = setup();
    const { el } = mount(t.button);
    const btn = () => el.querySelector<HTMLButtonElement>('#novelFocusBtn')!;
    expect(btn().textContent!.trim()).toBe('闭关');

    btn().click();
    expect(t.dialogHost.querySelector('#novelRetreatDialog')).not.toBeNull();
    // a second click while the dialog is open opens no second dialog
    btn().click();
    expect(t.dialogHost.querySelectorAll('#novelRetreatDialog')).toHaveLength(1);
    t.dialogHost.querySelector<HTMLButtonElement>('.novel-retreat-mode-btn[data-mode="chars"]')!.click();
    t.dialogHost.querySelector<HTMLButtonElement>('#rtStart')!.click();
    await vi.waitFor(() => expect(t.c.isActive()).toBe(true));
    expect(t.dialogHost.querySelector('#novelRetreatDialog')).toBeNull();
    expect(btn().textContent!.trim()).toBe('退出闭关');
    expect(btn().title).toBe('退出闭关（未完成目标将提示确认）');

    // unmet goal: the click asks, and a refusal keeps the retreat
    btn().click();
    await vi.waitFor(() => expect(t.deps.confirm).toHaveBeenCalledTimes(1));
    expect(t.c.isActive()).toBe(true);

    // met goal: the next refresh updates the title, and a click ends at once
    t.write(2000);
    t.c.refresh();
    expect(btn().title).toBe('退出闭关（目标已达成）');
    btn().click();
    await vi.waitFor(() => expect(t.c.isActive()).toBe(false));
    expect(t.deps.confirm).toHaveBeenCalledTimes(1);
    expect(btn().textContent!.trim()).toBe('闭关');
  });

  it('a rebuilt manuscript view gets the retreat classes and the display back', async () => {
    const t = setup();
    await t.c.start('chars', 100);
    const first = mount(t.hud);
    expect(first.el.querySelector<HTMLElement>('#novelRetreatHud')!.hidden).toBe(false);
    first.off();
    first.el.remove();

    // the view was rebuilt and lost the classes; mounting the display again restores them
    t.app.className = '';
    const second = mount(t.hud);
    expect([...t.app.classList]).toEqual(['novel-retreat-mode', 'novel-focus-mode']);
    expect(second.el.textContent).toContain('本书净增字数 0 / 100');

    await t.c.end();
    expect(second.el.querySelector<HTMLElement>('#novelRetreatHud')!.hidden).toBe(true);
  });
});

describe('retreat quote through the service client', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a quote', async () => new Response(JSON.stringify({ quote: ' 心远地自偏 ' }), { status: 200 }), '心远地自偏'],
    ['a failure status', async () => new Response(JSON.stringify({ error: '维护中' }), { status: 503 }), DEFAULT_QUOTE],
    ['a network error', async () => { throw new TypeError('Failed to fetch'); }, DEFAULT_QUOTE],
    ['a reply that is not JSON', async () => new Response('<html>', { status: 200 }), DEFAULT_QUOTE],
  ])('%s', async (_name, reply, expected) => {
    clearRetreatQuoteCache();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fetchMock = vi.fn(reply);
    vi.stubGlobal('fetch', fetchMock);
    expect(await fetchRetreatQuote(retreatFetchJson)).toBe(expected);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:8787/api/v1/client/retreat-quotes/random');
    expect((init.headers as Record<string, string>).Accept).toBe('application/json');
  });
});
