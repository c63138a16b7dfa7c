import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type Project } from '../../../../../src/core/model';
import { setFeatureGateSource, switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import { SANDBOX_KEY, installSandbox } from '../../../../../src/features/tools/sandbox';

const openNaming = vi.fn();
const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel)!;
const cards = () => [...document.querySelectorAll<HTMLElement>('.sb-card')];
const stored = () => JSON.parse(localStorage.getItem(SANDBOX_KEY)!);
const click = (sel: string) => $(sel).dispatchEvent(new MouseEvent('click', { bubbles: true }));

/** A library entry dropped on the board with the pointer at (x, y) of the board. */
function drop(type: string, x: number, y: number): void {
  const data = new Map([['text/sandbox-module', type]]);
  const ev = new Event('drop', { bubbles: true, cancelable: true });
  Object.assign(ev, { clientX: x, clientY: y, dataTransfer: { types: [...data.keys()], getData: (k: string) => data.get(k) ?? '' } });
  $('#sandboxBoard').dispatchEvent(ev);
}

function pointer(el: Element | Window, type: string, x: number, y: number): void {
  const ev = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 });
  el.dispatchEvent(ev);
}

let book: Project;

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installSandbox(openNaming);
  setFeatureGateSource(() => ({ enabled: true }));
  // jsdom has no pointer events; the board listens for their names only
  (window as unknown as { PointerEvent: unknown }).PointerEvent ??= MouseEvent;
});

beforeEach(async () => {
  localStorage.clear();
  document.body.innerHTML = '<div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>';
  book = createProject('青山记');
  book.settings = [
    { id: 's1', title: '青山门', content: '', parentId: null, order: 1, emoji: '🏔' },
    { id: 's2', title: '待审', content: '', parentId: null, order: 2, emoji: '📜', status: 'draft' },
  ];
  book.locations = [{ id: 'l1', name: '青山', mapId: 'm' }, { id: 'l2', name: '', mapId: 'm' }];
  book.characters = [{ id: 'c1', name: '林渊', affiliation: '青山门' }, { id: 'c2', name: '苏晚', affiliation: '药谷' }];
  store.projects = [book];
  store.setCurrentProject(book.id);
  setCurrentModule(null);
  await switchModule('sandbox');
  // the board lives on in memory between openings: start each case from an empty one
  while (document.querySelector('.sb-card')) click('.sb-card [data-act="close"]');
  if (!$<HTMLInputElement>('#sandboxGridSnap').checked) $('#sandboxGridSnap').click();
});

afterEach(() => setCurrentModule(null));

describe('the sandbox board', () => {
  it('places a dropped card on a board without width at finite coordinates, and stores it', () => {
    // jsdom lays nothing out: the board is 0 pixels wide, as a board not shown yet would be
    drop('outline-board', 130, 250);
    drop('no-such-kind', 10, 10);
    expect(cards()).toHaveLength(1);
    expect(cards()[0].style.left).toBe('110px');
    expect(cards()[0].style.top).toBe('230px');
    const [card] = stored().canvasState.cards;
    expect(card).toMatchObject({ moduleType: 'outline-board', x: 110, y: 230, w: 280, h: 260, zIndex: 2, minimized: false, maximized: false });
    expect([card.x, card.y, card.w, card.h].every(Number.isFinite)).toBe(true);
  });

  it('moves by the head and resizes by the corner, with the minimum size, and not while maximised', () => {
    $('#sandboxGridSnap').click();
    drop('text-editor', 120, 120);
    pointer($('.sb-card__head'), 'pointerdown', 10, 10);
    pointer(window, 'pointermove', 60, 45);
    pointer(window, 'pointerup', 60, 45);
    pointer($('.sb-card__resize'), 'pointerdown', 0, 0);
    pointer(window, 'pointermove', -500, -500);
    pointer(window, 'pointerup', -500, -500);
    expect(stored().canvasState.cards[0]).toMatchObject({ x: 150, y: 135, w: 160, h: 100 });

    click('.sb-card [data-act="maximize"]');
    expect(cards()[0].classList.contains('is-maximized')).toBe(true);
    pointer($('.sb-card__head'), 'pointerdown', 10, 10);
    pointer(window, 'pointermove', 90, 90);
    pointer(window, 'pointerup', 90, 90);
    expect(stored().canvasState.cards[0]).toMatchObject({ x: 150, y: 135, maximized: true });
    // minimise and maximise exclude each other; close removes the card
    click('.sb-card [data-act="minimize"]');
    expect(stored().canvasState.cards[0]).toMatchObject({ minimized: true, maximized: false });
    click('.sb-card [data-act="close"]');
    expect(cards()).toHaveLength(0);
    expect(stored().canvasState.cards).toEqual([]);
  });

  it('brings a pressed card to the front and shows its z', () => {
    drop('text-editor', 100, 100);
    drop('project-data', 200, 200);
    expect(cards().map((c) => c.querySelector('.sb-card__z')!.textContent)).toEqual(['z2', 'z3']);
    pointer(cards()[0], 'pointerdown', 0, 0);
    expect(cards()[0].querySelector('.sb-card__z')!.textContent).toBe('z4');
    expect(cards()[0].style.zIndex).toBe('4');
  });

  it('loads 全览模式 with the project read into its cards; a chosen landmark highlights the characters that mention it', async () => {
    click('.sb-template[data-template-id="preset-overview"] .sb-template__load');
    expect(cards().map((c) => c.dataset.moduleType)).toEqual(['project-data', 'outline-board', 'map-canvas', 'character-graph']);
    expect($('.sb-stats').textContent).toContain('青山记');
    expect($('.sb-template[data-template-id="preset-overview"]').classList.contains('is-active')).toBe(true);
    const lit = () => [...document.querySelectorAll('.sb-character.is-highlighted')].map((e) => e.textContent);
    const landmark = (id: string) => $(`.sb-landmark[data-landmark-id="${id}"]`);

    landmark('l1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(lit()).toEqual(['林渊']);
    expect(landmark('l1').getAttribute('aria-pressed')).toBe('true');
    landmark('l2').click();
    expect(lit()).toEqual([]);

    // what a card read stays while the tab shows; the next opening reads again
    book.characters[1].affiliation = '青山药庐';
    landmark('l1').click();
    expect(lit()).toEqual(['林渊']);
    await switchModule('sandbox');
    $('.sb-landmark[data-landmark-id="l1"]').click();
    expect(lit()).toEqual(['林渊', '苏晚']);
  });

  it('saves the layout under the name asked for, lists it with a delete button, and deletes it', async () => {
    drop('setting-tree', 40, 40);
    expect($('.sb-card[data-module-type="setting-tree"] .sb-card__body').textContent!.trim()).toBe('🏔 青山门');
    click('#sandboxSaveLayoutBtn');
    await vi.waitFor(() => expect($<HTMLInputElement>('#vellamAppDialogInput').value).toBe('我的布局'));
    $<HTMLInputElement>('#vellamAppDialogInput').value = '设定整理二';
    click('#vellamAppDialog .vellam-app-dialog__ok');
    await vi.waitFor(() => expect(stored().customLayouts).toHaveLength(1));
    const [saved] = stored().customLayouts;
    expect(saved.name).toBe('设定整理二');
    expect(saved.cards[0]).not.toHaveProperty('id');
    expect(stored().activeLayoutId).toBe(saved.id);
    expect($(`.sb-template[data-template-id="${saved.id}"]`).classList.contains('is-active')).toBe(true);
    expect(document.querySelectorAll('.sb-template__tag')).toHaveLength(4);

    click(`.sb-template[data-template-id="${saved.id}"] .sb-template__delete`);
    expect(stored()).toMatchObject({ customLayouts: [], activeLayoutId: null });
    expect(document.querySelector(`.sb-template[data-template-id="${saved.id}"]`)).toBeNull();
  });

  it('the naming card opens the naming tool; empty text in an AI card asks nothing', () => {
    drop('ai-naming', 40, 40);
    drop('ai-extract', 300, 40);
    click('.sb-card[data-module-type="ai-naming"] [data-act="naming"]');
    expect(openNaming).toHaveBeenCalledWith($('.sb-card[data-module-type="ai-naming"] [data-act="naming"]'));
    $<HTMLTextAreaElement>('.sb-card[data-module-type="ai-extract"] textarea').value = '   ';
    click('.sb-card[data-module-type="ai-extract"] [data-act="ai"]');
    expect($('.sb-card[data-module-type="ai-extract"] .sb-ai__output').textContent).toBe('');
  });
});
