/**
 * Registers the manuscript with the shell: the `novelBody` module, the editor hook (flush before
 * leaving, popovers, fonts), the chapter export dialog hook, and the edit history behind the
 * global undo/redo keys and the toolbar.
 */
import { registerEditHistory, registerModule, setHook } from '../../core/shell';
import { store } from '../../core/store';
import { readEditorPrefs, EDITOR_PREFS_EVENT } from '../editor-prefs';
import { BodyModule } from './body-module';
import { closeExportDialog } from './export-dialog';
import { closePopover } from './popover';
import './manuscript.css';

export { registerBodyTool, unregisterBodyTool, onBodyInput } from './extensions';
export type { BodyTool, BodySlot, BodyContext, BodyInput } from './extensions';

let body: BodyModule | null = null;

/** The body module of this window (created on first use). */
export function bodyModule(): BodyModule {
  body ??= new BodyModule();
  return body;
}

export function installManuscript(): void {
  const b = bodyModule();
  registerModule('novelBody', {
    render: (view) => b.mount(view),
    leave: () => b.leave(),
    onExternalChange: () => {
      b.flush();
      b.render();
    },
  });
  setHook('editor', {
    flushEditor: () => b.flush(),
    closePopovers: () => closePopover(),
    applyFonts: () => b.editor.applyPrefs(readEditorPrefs()),
  });
  setHook('exportDialog', { close: () => closeExportDialog() });
  registerEditHistory({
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
  window.addEventListener(EDITOR_PREFS_EVENT, () => b.editor.applyPrefs(readEditorPrefs()));
}
