// The body editor's wholesale rewrites keep a snapshot of the text before them, and the snapshot
// dialog compares and restores one exactly, as a step the editor's undo takes back.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';
import { activeUndoTarget, switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import { installComingModules } from '../../../../../src/features/coming-modules';
import { installManuscript } from '../../../../../src/features/manuscript/body';
import { chapterSnapshots, installChapterSnapshots } from '../../../../../src/features/tools/snapshots';

const textarea = () => document.getElementById('novelBodyTextarea') as HTMLTextAreaElement;
const byId = <T extends HTMLElement = HTMLButtonElement>(id: string) => document.getElementById(id) as T;
const tick = () => new Promise((r) => setTimeout(r, 0));

async function until<T>(probe: () => T | null | undefined | false | Promise<T | false>): Promise<T> {
  for (let i = 0; i < 200; i++) {
    const v = await probe();
    if (v) return v;
    await tick();
  }
  throw new Error('等待超时');
}

async function answerDialog(): Promise<void> {
  (await until(() => document.querySelector<HTMLButtonElement>('.vellam-app-dialog__ok'))).click();
  await tick();
}

const ORIGINAL = '  第一段。\n\n\n第二段，有空行。\n';
let project: Project;
let chapter: OutlineItem;

async function snapshotTexts(): Promise<[string, string][]> {
  return (await chapterSnapshots().list(project.id, chapter.id)).map((s) => [s.name, s.text]);
}

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installComingModules();
  installManuscript();
  installChapterSnapshots();
});

beforeEach(async () => {
  document.body.innerHTML = `<section id="projectManager" hidden><div id="projectGrid"></div></section>
    <div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>`;
  chapter = { id: `c${Math.random()}`, title: '第1章', summary: '', content: ORIGINAL, order: 1, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body' };
  project = createProject('快照书');
  project.outlines = [chapter];
  store.projects = [project];
  store.setCurrentProject(project.id);
  setCurrentModule(null);
  await switchModule('novelBody');
});

describe('wholesale rewrites in the editor', () => {
  it('一键排版 and 全部替换 each keep the text they replace', async () => {
    byId('novelFormatBtn').click();
    await answerDialog();
    const formatted = textarea().value;
    expect(formatted).not.toBe(ORIGINAL);
    await until(async () => (await snapshotTexts()).length === 1);
    expect(await snapshotTexts()).toEqual([['一键排版前', ORIGINAL]]);

    byId('novelFindBtn').click();
    await tick();
    const find = byId<HTMLInputElement>('frFind');
    find.value = '段';
    find.dispatchEvent(new Event('input'));
    const replace = byId<HTMLInputElement>('frReplace');
    replace.value = '节';
    replace.dispatchEvent(new Event('input'));
    byId('frReplaceAllBtn').click();
    await answerDialog();
    expect(textarea().value).toBe(formatted.replaceAll('段', '节'));
    await until(async () => (await snapshotTexts()).length === 2);
    expect(await snapshotTexts()).toEqual([['全部替换前', formatted], ['一键排版前', ORIGINAL]]);
  });

  it('restoring from the dialog gives the snapshot back exactly; undo returns to the text before', async () => {
    await chapterSnapshots().add({ projectId: project.id, chapterId: chapter.id, chapterTitle: '第1章', kind: 'manual', name: '初稿', text: ORIGINAL });
    const ta = textarea();
    ta.value = '改写后的正文';
    ta.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '文' }));

    byId('novelSnapshotBtn').click();
    const row = await until(() => document.querySelector<HTMLElement>('.snapshot-row'));
    expect(row.textContent).toContain('初稿');
    expect(row.textContent).toContain(`${ORIGINAL.length} 字`);

    row.querySelector<HTMLButtonElement>('[data-action="compare"]')!.click();
    await tick();
    const diff = byId<HTMLElement>('snapshotDiff');
    expect(diff.querySelector('ins')?.textContent).toBeTruthy();
    expect(diff.querySelector('del')?.textContent).toBeTruthy();

    byId('snapshotRestoreBtn').click();
    await answerDialog();
    expect(textarea().value).toBe(ORIGINAL);
    expect(chapter.content).toBe(ORIGINAL);
    expect(byId('chapterSnapshotBackdrop')).toBeNull();
    // the replaced text was kept as a snapshot too
    await until(async () => (await snapshotTexts()).length === 2);
    expect((await snapshotTexts())[0]).toEqual(['恢复快照前', '改写后的正文']);

    const undo = activeUndoTarget()!;
    expect(undo.canUndo()).toBe(true);
    undo.undo();
    expect(textarea().value).toBe('改写后的正文');
    expect(chapter.content).toBe('改写后的正文');
  });
});

describe('a deleted project', () => {
  it('takes its snapshots with it; other projects keep theirs', async () => {
    const other = createProject('别的书');
    store.projects.push(other);
    const snapshots = chapterSnapshots();
    await snapshots.add({ projectId: project.id, chapterId: chapter.id, chapterTitle: '第1章', kind: 'manual', text: '甲' });
    await snapshots.add({ projectId: other.id, chapterId: 'c-other', chapterTitle: '第1章', kind: 'manual', text: '乙' });

    expect(store.removeProject(project.id)).toBe(true);
    await until(async () => (await snapshotTexts()).length === 0);
    expect((await snapshots.list(other.id, 'c-other')).map((s) => s.text)).toEqual(['乙']);
  });
});
