// Shared helpers for the modules' static edit dialogs (elements with class `modal`).
// A shown modal has display "flex"; detached windows rely on that to tell shown from hidden.

import { overlayRoot } from '../overlay';

export function showModal(id: string): void {
  const el = document.getElementById(id);
  if (el) el.style.display = 'flex';
}

export function hideModal(id: string): void {
  const el = document.getElementById(id);
  if (el) el.style.display = 'none';
}

/** Whether the module dialog with this id is shown. */
export function isModalShown(id: string): boolean {
  return document.getElementById(id)?.style.display === 'flex';
}

/** The module dialog with this id: the page's element, or a hidden one (class `modal`) mounted in the
 * overlay root on first use, for its module to render into. */
export function moduleModal(id: string): HTMLElement {
  let el = document.getElementById(id);
  if (!el) {
    el = document.createElement('div');
    el.id = id;
    el.className = 'modal';
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-modal', 'true');
    el.style.display = 'none';
    overlayRoot().append(el);
  }
  return el;
}
