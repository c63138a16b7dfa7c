// The setting module in the page: drafts made elsewhere show up, the entry dialog with its parent
// choice, the edit history of additions, promotion and deletion from the rows, the context menus,
// and project text placed into the page as text.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createProject, type Project, type SettingEntry } from '../../../../../src/core/model';
import { switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import { installComingModules } from '../../../../../src/features/coming-modules';
import { bodyModule, installManuscript } from '../../../../../src/features/manuscript/body';
import { addSettingDraft, installSettings, SETTINGS_EVENT } from '../../../../../src/features/bible/settings';

let p: Project;

const $ = <T extends HTMLElement = HTMLElement>(sel: string) => document.querySelector<T>(sel)!;
const rowIds = (within: string) => [...document.querySelectorAll<HTMLElement>(`${within} .setting-row`)].map((r) => r.dataset.id);
const row = (id: string) => $(`.setting-row[data-id="${id}"]`);
const entry = (id: string) => p.settings.find((s) => s.id === id)!;
const byTitle = (title: string) => p.settings.find((s) => s.title === title)!;
const click = (el: Element) => (el as HTMLElement).click();
const flush = () => new Promise((r) => setTimeout(r, 0));

async function answerConfirm(ok: boolean): Promise<string> {
  await flush();
  const text = $('#vellamAppDialog .vellam-app-dialog__message').textContent ?? '';
  click($(ok ? '#vellamAppDialog .vellam-app-dialog__ok' : '#vellamAppDialog .vellam-app-dialog__cancel'));
  await flush();
  return text;
}

function fillDialog(title: string, parent?: string): void {
  $<HTMLInputElement>('#settingModalTitle').value = title;
  if (parent !== undefined) $<HTMLSelectElement>('#settingModalParent').value = parent;
  click($('#settingModalSave'));
}

const dialogShown = () => document.getElementById('settingModal')?.style.display === 'flex';

function rightClick(el: Element): void {
  el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
}

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installManuscript();
  installSettings();
});

beforeEach(async () => {
  document.body.innerHTML = `<section id="projectManager" hidden><div id="projectGrid"></div></section>
    <div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>`;
  p = createProject('设定书');
  store.projects = [p];
  store.setCurrentProject(p.id);
  bodyModule().history.clear();
  setCurrentModule(null);
  await switchModule('setting');
  // Folded entries live as long as the page; each test starts unfolded.
  click($('#settingExpandBtn'));
});

afterEach(() => setCurrentModule(null));

describe('the tree and the draft list', () => {
  it('shows the six default roots and a draft made by another feature once it announces it', () => {
    expect(rowIds('#settingTree')).toEqual(['set_top_item', 'set_top_org', 'set_top_geo', 'set_top_power', 'set_top_combat', 'set_top_equip']);
    expect($('#settingDraftsEmpty').textContent).toBe('暂无待编辑卡片');
    const draft: SettingEntry = { id: 'm1', title: '青冥剑', content: '', parentId: null, order: 1, emoji: '📦', status: 'draft' };
    p.settings.push(draft);
    window.dispatchEvent(new CustomEvent(SETTINGS_EVENT));
    expect(rowIds('#settingDraftList')).toEqual(['m1']);
    expect(row('m1').classList.contains('setting-row--draft')).toBe(true);
  });

  it('says which of the tree or the drafts is empty', async () => {
    p.settings = [];
    await switchModule('setting');
    expect($('#settingTreeEmpty').textContent).toBe('暂无设定');
    addSettingDraft({ title: '草' });
    expect($('#settingTreeEmpty').textContent).toBe('暂无树内条目；上方「待编辑设定」中为从正文右键新建的卡片');
  });

  it('places titles and descriptions as text', () => {
    entry('set_top_item').title = '<img src=x onerror="alert(1)">';
    entry('set_top_item').content = '<b>粗</b>'.repeat(20);
    window.dispatchEvent(new CustomEvent(SETTINGS_EVENT));
    expect(document.querySelector('#settingModule img, #settingModule b')).toBeNull();
    expect(row('set_top_item').querySelector('.setting-row__title')!.textContent).toBe('<img src=x onerror="alert(1)">');
    expect(row('set_top_item').querySelector('.setting-row__desc')!.textContent).toHaveLength(50);
  });

  it('folds only entries with tree children and unfolds drafts as well', () => {
    p.settings.push(
      { id: 'c', title: '子', content: '', parentId: 'set_top_geo', order: 1, emoji: '🌍' },
      { id: 'd', title: '草', content: '', parentId: null, order: 1, emoji: '📦', status: 'draft' },
      { id: 'dc', title: '草子', content: '', parentId: 'd', order: 1, emoji: '📦', status: 'draft' },
    );
    window.dispatchEvent(new CustomEvent(SETTINGS_EVENT));
    click(row('d').querySelector('.setting-row__caret')!);
    expect(rowIds('#settingDraftList')).toEqual(['d']);
    click($('#settingCollapseBtn'));
    expect(rowIds('#settingTree')).not.toContain('c');
    expect(rowIds('#settingDraftList')).toEqual(['d']);
    click($('#settingExpandBtn'));
    expect(rowIds('#settingTree')).toContain('c');
    expect(rowIds('#settingDraftList')).toEqual(['d', 'dc']);
  });
});

describe('the entry dialog', () => {
  it('adds a child through the row icon, selects it, and Ctrl+Z removes it again', () => {
    click(row('set_top_org').querySelector('[data-act="add-child"]')!);
    expect(dialogShown()).toBe(true);
    expect($<HTMLSelectElement>('#settingModalParent').value).toBe('set_top_org');
    fillDialog('   ');
    expect(dialogShown()).toBe(true);
    fillDialog('天剑宗');
    expect(dialogShown()).toBe(false);
    const added = byTitle('天剑宗');
    expect(added).toMatchObject({ parentId: 'set_top_org', order: 1, emoji: '📦' });
    expect(added.status).toBeUndefined();
    expect(row(added.id).classList.contains('is-selected')).toBe(true);
    expect($<HTMLInputElement>('#settingEditorTitle').value).toBe('天剑宗');

    expect(bodyModule().history.undo()).toBe(true);
    expect(p.settings.some((s) => s.id === added.id)).toBe(false);
    expect(document.querySelector(`.setting-row[data-id="${added.id}"]`)).toBeNull();
    expect($('#settingEditor').classList.contains('setting-editor--empty')).toBe(true);
  });

  it('saving a draft whose tree parent is folded away keeps that parent', () => {
    p.settings.push(
      { id: 'a', title: '甲', content: '', parentId: 'set_top_geo', order: 1, emoji: '📦' },
      { id: 'b', title: '乙', content: '', parentId: 'a', order: 1, emoji: '📦' },
      { id: 'd', title: '草', content: '', parentId: 'b', order: 1, emoji: '📦', status: 'draft' },
    );
    window.dispatchEvent(new CustomEvent(SETTINGS_EVENT));
    click($('#settingCollapseBtn'));
    row('d').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect($<HTMLSelectElement>('#settingModalParent').value).toBe('b');
    fillDialog('草改');
    expect(entry('d')).toMatchObject({ title: '草改', parentId: 'b', status: 'draft' });
  });

  it('moves an edited tree entry to the end of its new parent and renumbers the old group', async () => {
    p.settings.push(
      { id: 'a', title: '甲', content: '', parentId: 'set_top_geo', order: 1, emoji: '📦' },
      { id: 'b', title: '乙', content: '', parentId: 'set_top_geo', order: 2, emoji: '📦' },
      { id: 'c', title: '丙', content: '', parentId: 'set_top_org', order: 1, emoji: '📦' },
    );
    const { openSettingDialog } = await import('../../../../../src/features/bible/settings');
    openSettingDialog({ editId: 'a' });
    const options = [...$<HTMLSelectElement>('#settingModalParent').options].map((o) => o.value);
    expect(options).not.toContain('a');
    fillDialog('甲改', 'set_top_org');
    expect(entry('a')).toMatchObject({ title: '甲改', parentId: 'set_top_org', order: 2 });
    expect(entry('b').order).toBe(1);
  });
});

describe('row actions and menus', () => {
  const menuLabels = () => [...document.querySelectorAll('.vellam-context-menu__item span')].map((e) => e.textContent);

  it('a right click on empty panel space makes a root draft and opens it; on a row it offers the delete menu', async () => {
    rightClick($('#settingTreePanel'));
    expect(menuLabels()).toEqual(['新建设定']);
    click($('.vellam-context-menu__item'));
    await flush();
    const draft = byTitle('新设定');
    expect(draft).toMatchObject({ status: 'draft', parentId: null, order: 1, emoji: '📦' });
    expect(dialogShown()).toBe(true);
    expect($<HTMLInputElement>('#settingModalTitle').value).toBe('新设定');
    click($('#settingModalCancel'));

    rightClick(row(draft.id).querySelector('.setting-row__title')!);
    expect(menuLabels()).toEqual(['删除「新设定」']);
  });

  it('子草稿 adds an unopened child draft, 入树 moves the subtree into the tree, and deletes ask the right question', async () => {
    const d = addSettingDraft({ title: '草', parentId: 'set_top_geo' })!;
    click(row(d.id).querySelector('[data-act="child-draft"]')!);
    const child = byTitle('新子项');
    expect(child).toMatchObject({ parentId: d.id, status: 'draft', order: 1 });
    expect(dialogShown()).toBe(false);
    expect(rowIds('#settingDraftList')).toEqual([d.id, child.id]);

    click(row(d.id).querySelector('[data-act="delete"]')!);
    expect(await answerConfirm(false)).toBe('删除该待编辑设定及其子草稿？');
    click(row(d.id).querySelector('[data-act="promote"]')!);
    expect(rowIds('#settingDraftList')).toEqual([]);
    expect(rowIds('#settingTree')).toEqual(expect.arrayContaining([d.id, child.id]));
    expect(entry(d.id)).toMatchObject({ parentId: 'set_top_geo', order: 1 });
    expect(entry(d.id).status).toBeUndefined();

    const leftover = addSettingDraft({ title: '悬', parentId: child.id })!;
    click(row('set_top_geo').querySelector('[data-act="delete"]')!);
    expect(await answerConfirm(true)).toBe('删除该设定及子设定？');
    expect(p.settings.some((s) => [d.id, child.id, 'set_top_geo'].includes(s.id))).toBe(false);
    expect(rowIds('#settingDraftList')).toEqual([leftover.id]);
    click(row(leftover.id).querySelector('[data-act="delete"]')!);
    expect(await answerConfirm(true)).toBe('删除该待编辑设定？');
    expect(p.settings.some((s) => s.id === leftover.id)).toBe(false);
  });
});
