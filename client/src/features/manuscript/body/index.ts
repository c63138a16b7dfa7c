/**
 * The manuscript: volumes and chapters, the body editor, its history, chapter export and the
 * extension slots other features plug into (`registerBodyTool`, `onBodyInput`). Installing it
 * registers the `novelBody` module, its load and import repairs, the editor as writer of pending
 * edits and as the global undo target, and closes its floating parts when the workspace closes.
 */
import { registerProjectRepair } from '../../../core/model';
import { addUndoTarget, onFlushEdits, onLeaveWorkspace, registerModule, type ChapterRewriteKind } from '../../../core/shell';
import { store } from '../../../core/store';
import { readEditorPrefs, EDITOR_PREFS_EVENT } from './editor-prefs';
import { BODY_EDITOR_ID, BodyModule } from './ui/body-module';
import { closeExportDialog } from './ui/export-dialog';
import { closePopover } from './ui/popover';
import { manuscriptRepair } from './repairs';
import { installSettingsSections } from './ui/settings-sections';
import './ui/manuscript.css';

export { registerBodyTool, unregisterBodyTool, onBodyInput } from './ui/extensions';
export type { BodyTool, BodySlot, BodyContext, BodyInput } from './ui/extensions';
export { parseChapterNumber, parseChineseNumeral } from './chapter-number';
export { formatManuscript } from './editor-text';
export { reconcileImportOverlays, sortedChapters, sortedVolumes } from './book';
export { saveExportFile } from './chapter-export';
export type { ExportSaveEnv } from './chapter-export';
export { downloadFile } from './ui/export-dialog';

let body: BodyModule | null = null;

/** The body module of this window (created on first use). */
export function bodyModule(): BodyModule {
  body ??= new BodyModule();
  return body;
}

/** The chapter open in this window's body editor, with the text as shown (typing not yet stored included). */
export interface OpenChapter { projectId: string; chapterId: string; title: string; text: string }

export function openChapterInEditor(): OpenChapter | null {
  const editor = body?.editor;
  const ta = editor?.textarea;
  if (!editor || !ta || !ta.isConnected || !editor.projectId || !editor.chapterId) return null;
  return { projectId: editor.projectId, chapterId: editor.chapterId, title: String(editor.chapter()?.title ?? ''), text: ta.value };
}

/**
 * Replaces the open chapter's whole text as one step of the editor's undo history, announced as
 * a wholesale rewrite of `kind` first. False when no chapter is open in the editor.
 */
export function rewriteOpenChapter(kind: ChapterRewriteKind, text: string): boolean {
  return body?.rewriteOpenChapter(kind, text) ?? false;
}

export function installManuscript(): void {
  const b = bodyModule();
  registerProjectRepair(manuscriptRepair);
  installSettingsSections();
  registerModule({
    name: 'novelBody', label: '小说正文', icon: 'fa-solid fa-book-open', place: 'list', order: 10,
    gated: true, scroll: true,
    renderer: {
      render: (view) => b.mount(view),
      leave: () => b.leave(),
      onExternalChange: () => {
        b.flush();
        b.render();
      },
    },
  });
  onFlushEdits(() => b.flush());
  onLeaveWorkspace(() => {
    closeExportDialog();
    closePopover();
  });
  addUndoTarget({
    ownsElement: (el) => el.id === BODY_EDITOR_ID,
    // Typing not yet checkpointed counts: the first undo after typing is the app's, not the browser's.
    canUndo: () => {
      if (!store.currentProjectId) return false;
      b.history.checkpointNow();
      return b.history.undoDepth > 0;
    },
    undo: () => { b.history.undo(); },
    canRedo: () => Boolean(store.currentProjectId) && b.history.redoDepth > 0,
    redo: () => { b.history.redo(); },
  });
  const applyPrefs = () => b.editor.applyPrefs(readEditorPrefs());
  window.addEventListener(EDITOR_PREFS_EVENT, applyPrefs);
  window.addEventListener('vellam:theme-bg', applyPrefs);
}
