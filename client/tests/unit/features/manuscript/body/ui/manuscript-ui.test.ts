import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type OutlineItem, type Project } from '../../../../../../src/core/model';
import {
  activeUndoTarget, flushEdits, isDialogOpen, registerModule, renderModuleView, returnToProjects, showConfirm, switchModule,
} from '../../../../../../src/core/shell';
import { installComingModules } from '../../../../../../src/features/coming-modules';
import { setCurrentModule } from '../../../../../../src/core/shell/screens';
import { store } from '../../../../../../src/core/store';
import { deleteVolume } from '../../../../../../src/features/manuscript/body/volumes';
import { bodyModule, installManuscript } from '../../../../../../src/features/manuscript/body';
import { draftNameFrom } from '../../../../../../src/features/manuscript/body/ui/body-menu';
import { placePopover } from '../../../../../../src/features/manuscript/body/ui/popover';
import { exportDialogOpen, openExportDialog } from '../../../../../../src/features/manuscript/body/ui/export-dialog';

function chapter(id: string, title: string, content: string, order: number): OutlineItem {
  return { id, title, summary: '', content, order, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body' };
}

function book(name: string, ...chapters: OutlineItem[]): Project {
  const p = createProject(name);
  p.outlines = chapters;
  return p;
}

const textarea = () => document.getElementById('novelBodyTextarea') as HTMLTextAreaElement;
const rows = () => [...document.querySelectorAll<HTMLElement>('.novel-chapter-row')];

function type(text: string): void {
  const ta = textarea();
  ta.value += text;
  ta.setSelectionRange(ta.value.length, ta.value.length);
  ta.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: text }));
}

function clickRow(id: string): void {
  rows().find((r) => r.dataset.id === id)!.click();
}

let a: Project;
let b: Project;

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installManuscript();
  // another module to switch to
  registerModule({ name: 'otherModule', label: '别的模块', icon: 'fa-solid fa-circle', place: 'list', order: 99 });
});

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  document.body.innerHTML = `<section id="projectManager" hidden><div id="projectGrid"></div></section>
    <div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>`;
  a = book('甲书', chapter('a1', '第1章 起', '旧一', 1), chapter('a2', '第2章 承', '旧二', 2));
  b = book('乙书', chapter('b1', '第1章', '乙的正文', 1));
  store.projects = [a, b];
  store.setCurrentProject(a.id);
  setCurrentModule(null);
  await switchModule('novelBody');
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  setCurrentModule(null);
});

describe('text typed in the last half second', () => {
  it('autosave writes into the chapter it was started for, and a chapter switch flushes it first', () => {
    expect(textarea().value).toBe('旧一');
    type('甲');
    clickRow('a2');
    expect(textarea().value).toBe('旧二');
    expect(a.outlines[0].content).toBe('旧一甲');
    type('乙');
    vi.advanceTimersByTime(500);
    expect(a.outlines.map((c) => c.content)).toEqual(['旧一甲', '旧二乙']);
  });

  it('a timer that fires after another project was opened still writes into its own project', () => {
    type('尾');
    // The project changes under the editor without any leave path running.
    store.setCurrentProject(b.id);
    vi.advanceTimersByTime(500);
    expect(a.outlines[0].content).toBe('旧一尾');
    expect(b.outlines[0].content).toBe('乙的正文');
  });

  it.each([
    ['a module switch', () => switchModule('otherModule')],
    ['returning to the project manager', () => returnToProjects()],
    ['the pending-edit flush (window closing, sign-out)', () => flushEdits()],
    ['opening the export dialog', () => (document.getElementById('exportNovelBtn') as HTMLButtonElement).click()],
  ])('%s stores the text at once', async (_, leave) => {
    type('终');
    await leave();
    expect(a.outlines[0].content).toBe('旧一终');
  });
});

describe('edit history', () => {
  it('the first undo after typing is the app history, before the checkpoint delay passed', () => {
    type('新字');
    const port = activeUndoTarget()!;
    expect(port.canUndo()).toBe(true);
    port.undo();
    expect(textarea().value).toBe('旧一');
    expect(port.canRedo()).toBe(true);
    port.redo();
    expect(textarea().value).toBe('旧一新字');
  });

  it('opening another project empties the stacks: nothing of the first project is undone into the second', () => {
    (document.getElementById('novelNewChapterBtn') as HTMLButtonElement).click();
    expect(a.outlines).toHaveLength(3);
    store.setCurrentProject(b.id);
    renderModuleView('novelBody');
    const port = activeUndoTarget()!;
    expect(port.canUndo()).toBe(false);
    expect(bodyModule().history.undo()).toBe(false);
    expect(a.outlines).toHaveLength(3);
    expect(b.outlines.map((c) => c.id)).toEqual(['b1']);
  });
});

describe('chapter list', () => {
  it('chapters of a deleted fallback volume stay listed, under 未分卷', () => {
    deleteVolume(a, 'vol_body');
    bodyModule().render();
    expect(rows().map((r) => r.dataset.id)).toEqual(['a1', 'a2']);
    const groups = [...document.querySelectorAll('.novel-volume-title')].map((e) => e.textContent);
    expect(groups).toEqual(['正文衍生', '未分卷']);
  });

  it('a new chapter made after deleting the fallback volume is listed too', () => {
    deleteVolume(a, 'vol_body');
    bodyModule().render();
    (document.getElementById('novelNewChapterBtn') as HTMLButtonElement).click();
    expect(rows()).toHaveLength(3);
  });
});

describe('small rules of the body UI', () => {
  it('draft names: line breaks and whitespace runs collapse, trimmed, cut to 120', () => {
    expect(draftNameFrom('  林\r\n  小　月 \n')).toBe('林 小 月');
    expect(draftNameFrom('字'.repeat(130))).toHaveLength(120);
  });

  it('the popover opens 8 px below its button, above it when there is no room, inside the viewport', () => {
    const viewport = { width: 800, height: 600 };
    expect(placePopover({ left: 100, top: 40, bottom: 72 }, { width: 300, height: 200 }, viewport)).toEqual({ left: 100, top: 80 });
    expect(placePopover({ left: 700, top: 500, bottom: 532 }, { width: 300, height: 200 }, viewport)).toEqual({ left: 492, top: 292 });
  });
});

describe('dialogs of the body module', () => {
  const escape = () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));

  it('Escape closes the export dialog, after closing an app dialog over it first', async () => {
    openExportDialog(a);
    escape();
    expect(exportDialogOpen()).toBe(false);

    openExportDialog(a);
    const confirm = showConfirm('确认？');
    escape();
    expect(await confirm).toBe(false);
    expect(isDialogOpen()).toBe(false);
    expect(exportDialogOpen()).toBe(true);
    escape();
    expect(exportDialogOpen()).toBe(false);
    expect(document.getElementById('exportNovelBackdrop')).toBeNull();
  });
});

describe('modules whose feature has not arrived', () => {
  it('say plainly that they are not open yet', () => {
    // a module registered without its feature (this file installs no sandbox board)
    registerModule({ name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask', place: 'list', order: 90 });
    renderModuleView('sandbox');
    expect(document.querySelector('.module-empty__note')?.textContent).toBe('「沙盒」尚未开放，敬请期待。');
  });
});
