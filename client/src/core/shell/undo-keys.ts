// Global undo/redo keys while a project is open: Ctrl/⌘+Z undoes, Ctrl/⌘+Y or Ctrl/⌘+Shift+Z redoes,
// when pressed in an editor the undo target owns or outside every editable field, not while
// composing text. While a modal dialog is open the keys stay inside it: pressed in the dialog they
// keep the field's own undo, pressed anywhere else they do nothing, so the text behind the dialog
// never changes under it.

import { activeUndoTarget, type UndoTarget } from './contributions';

export type HistoryKey = 'undo' | 'redo' | null;

export function historyKeyOf(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): HistoryKey {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !e.shiftKey) return 'redo';
  return null;
}

// Every modal layer of the page marks its dialog with aria-modal; the modules' static edit
// dialogs carry the class `modal` and are hidden by display.
const MODAL_SELECTOR = '[aria-modal="true"], .modal';

function shown(el: Element): boolean {
  if (!el.isConnected) return false;
  for (let node: Element | null = el; node; node = node.parentElement) {
    if (node instanceof HTMLElement && node.hidden) return false;
    if (getComputedStyle(node).display === 'none') return false;
  }
  return true;
}

/** The modal dialog shown now (the last one in the document when several are), or null. */
export function openModalLayer(): Element | null {
  const shownModals = [...document.querySelectorAll(MODAL_SELECTOR)].filter(shown);
  return shownModals[shownModals.length - 1] ?? null;
}

function targetAllowsHistory(target: EventTarget | null, undo: UndoTarget): boolean {
  if (!(target instanceof Element)) return true;
  if (undo.ownsElement?.(target)) return true;
  if (target.closest('input, textarea, select')) return false;
  return !(target instanceof HTMLElement && target.isContentEditable);
}

export function installUndoKeys(projectOpen: () => boolean): void {
  // Capture phase: a key pressed outside the open dialog (focus left behind it) must not reach
  // the editor's own undo either.
  document.addEventListener('keydown', (e) => {
    if (!historyKeyOf(e)) return;
    const modal = openModalLayer();
    if (!modal || (e.target instanceof Node && modal.contains(e.target))) return;
    e.preventDefault();
    e.stopPropagation();
  }, true);
  document.addEventListener('keydown', (e) => {
    const which = historyKeyOf(e);
    if (!which || e.isComposing || e.keyCode === 229 || !projectOpen() || openModalLayer()) return;
    const h = activeUndoTarget();
    if (!h || !targetAllowsHistory(e.target, h)) return;
    if (which === 'undo' ? !h.canUndo() : !h.canRedo()) return;
    e.preventDefault();
    if (which === 'undo') h.undo();
    else h.redo();
  });
}
