import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';
import { switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import { installComingModules } from '../../../../../src/features/coming-modules';
import { installManuscript } from '../../../../../src/features/manuscript/body';
import { OUTLINE_BOARD_EVENT, installOutline, outlineBoard } from '../../../../../src/features/bible/outline';

const card = (id: string, title: string, order: number, columnId = 'col_outline'): OutlineItem =>
  ({ id, title, summary: '', content: '', order, parentId: null, columnId, novelOnly: false, volumeId: null });

let book: Project;
const titles = () => [...document.querySelectorAll('.outline-column__title')].map((e) => e.textContent);
const rowTitles = () => [...document.querySelectorAll('.outline-row__title')].map((e) => e.textContent);
const renameInput = () => document.querySelector<HTMLInputElement>('.outline-column__rename')!;

function startRename(index: number, text: string): HTMLInputElement {
  document.querySelectorAll('.outline-column__title')[index].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  const input = renameInput();
  input.value = text;
  return input;
}

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installManuscript();
  installOutline();
});

beforeEach(async () => {
  document.body.innerHTML = `<section id="projectManager" hidden><div id="projectGrid"></div></section>
    <div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>`;
  book = createProject('看板书');
  book.outlines = [card('a', '开端', 1), card('b', '转折', 2, 'col_detail')];
  store.projects = [book];
  store.setCurrentProject(book.id);
  setCurrentModule(null);
  await switchModule('outline');
});

describe('outline module', () => {
  it('draws the columns and cards of the open project', () => {
    expect(titles()).toEqual(['大纲列表', '细纲列表']);
    expect(rowTitles()).toEqual(['📌 开端', '📌 转折']);
    expect(document.querySelector('#outlineEditor')!.textContent!.trim()).toBe('📝 点击条目编辑');
  });

  it('Escape in a column rename changes nothing, even after the input loses focus', () => {
    const input = startRename(0, '不要这个');
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    input.dispatchEvent(new FocusEvent('blur'));
    expect(book.columns[0].title).toBe('大纲列表');
    expect(titles()).toEqual(['大纲列表', '细纲列表']);
  });

  it('Enter and losing focus commit a rename; an empty one is ignored', () => {
    startRename(0, ' 主线 ').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(book.columns[0].title).toBe('主线');
    startRename(1, '   ').dispatchEvent(new FocusEvent('blur'));
    expect(book.columns[1].title).toBe('细纲列表');
    expect(titles()).toEqual(['主线', '细纲列表']);
  });

  it('leaving the tab commits an open rename', async () => {
    startRename(1, '支线');
    await switchModule('novelBody');
    expect(book.columns[1].title).toBe('支线');
  });

  it('redraws when another feature changes the board, and saves the editor panel', () => {
    const listener = vi.fn();
    window.addEventListener(OUTLINE_BOARD_EVENT, listener);
    const touched = vi.spyOn(store, 'touchProject');
    const added = outlineBoard.addCard('col_detail', { title: '归纳所得', summary: '来自小栖' })!;
    expect(listener).toHaveBeenCalledTimes(1);
    expect(touched).toHaveBeenCalledTimes(1);
    expect(rowTitles()).toEqual(['📌 开端', '📌 转折', '📌 归纳所得']);

    document.querySelector<HTMLElement>(`.outline-row[data-id="${added.id}"] .outline-row__text`)!.click();
    expect(document.querySelector<HTMLInputElement>('#outlineEditTitle')!.value).toBe('归纳所得');
    document.querySelector<HTMLInputElement>('#outlineEditTitle')!.value = '  ';
    document.querySelector<HTMLTextAreaElement>('#outlineEditSummary')!.value = '改过的概要';
    document.querySelector<HTMLButtonElement>('#outlineEditSave')!.click();
    expect(added).toMatchObject({ title: '归纳所得', summary: '改过的概要' });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(outlineBoard.moveCard(added.id, { kind: 'child', targetId: added.id })).toBe(false);
    expect(outlineBoard.renameColumn('col_detail', '细纲列表')).toBe(false);
    expect(listener).toHaveBeenCalledTimes(2);
    window.removeEventListener(OUTLINE_BOARD_EVENT, listener);
    touched.mockRestore();
  });
});
