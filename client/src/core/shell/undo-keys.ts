// Global undo/redo keys while a project is open: Ctrl/⌘+Z undoes, Ctrl/⌘+Y or Ctrl/⌘+Shift+Z redoes,
// when pressed in an editor the undo target owns or outside every editable field, not while
// composing text.

import { activeUndoTarget, type UndoTarget } from './contributions';

export type HistoryKey = 'undo' | 'redo' | null;

export function historyKeyOf(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): HistoryKey {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !e.shiftKey) return 'redo';
  return null;
}

function targetAllowsHistory(target: EventTarget | null, undo: UndoTarget): boolean {
  if (!(target instanceof Element)) return true;
  if (undo.ownsElement?.(target)) return true;
  if (target.closest('input, textarea, select')) return false;
  return !(target instanceof HTMLElement && target.isContentEditable);
}

export function installUndoKeys(projectOpen: () => boolean): void {
  document.addEventListener('keydown', (e) => {
    const which = historyKeyOf(e);
    if (!which || e.isComposing || e.keyCode === 229 || !projectOpen()) return;
    const h = activeUndoTarget();
    if (!h || !targetAllowsHistory(e.target, h)) return;
    if (which === 'undo' ? !h.canUndo() : !h.canRedo()) return;
    e.preventDefault();
    if (which === 'undo') h.undo();
    else h.redo();
  });
}
