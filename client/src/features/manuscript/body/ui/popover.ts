/**
 * The body popover (`novelBodyPopover`), shared by the font dialog and find and replace. It opens
 * 8 px below its button (above when there is no room), stays 8 px inside the viewport, and
 * closes on Escape or a click outside it and its button (listening from 20 ms after opening).
 */
import { render, type TemplateResult } from 'lit-html';
import { singletonOverlay, dismissOn } from '../../../../core/overlay';
import { isDialogOpen } from '../../../../core/shell';

const GAP = 8;
const MARGIN = 8;
const OUTSIDE_DELAY_MS = 20;

export type PopoverKind = 'font' | 'find';

interface Open {
  kind: PopoverKind;
  button: HTMLElement;
  onClose: () => void;
  cleanup: () => void;
}

let open: Open | null = null;

function popoverElement(): HTMLElement {
  return singletonOverlay('novelBodyPopover', 'novel-body-popover', 'dialog');
}

export function openPopoverKind(): PopoverKind | null {
  return open?.kind ?? null;
}

/** Where the popover goes for a button rectangle; exported for the placement rule's tests. */
export function placePopover(
  button: { left: number; top: number; bottom: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  let top = button.bottom + GAP;
  if (top + size.height > viewport.height - MARGIN && button.top - GAP - size.height >= MARGIN) {
    top = button.top - GAP - size.height;
  }
  top = Math.max(MARGIN, Math.min(top, viewport.height - MARGIN - size.height));
  const left = Math.max(MARGIN, Math.min(button.left, viewport.width - MARGIN - size.width));
  return { left, top };
}

export function showPopover(kind: PopoverKind, button: HTMLElement, content: TemplateResult, onClose: () => void): HTMLElement {
  closePopover();
  const el = popoverElement();
  el.dataset.kind = kind;
  render(content, el);
  el.hidden = false;
  el.style.visibility = 'hidden';
  const pos = placePopover(button.getBoundingClientRect(), el.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight });
  el.style.left = `${pos.left}px`;
  el.style.top = `${pos.top}px`;
  el.style.visibility = '';

  const cleanup = dismissOn({
    // the app dialog over the popover takes Escape itself
    escape: () => (isDialogOpen() ? false : closePopover()),
    outside: {
      inside: () => [el, button, document.getElementById('vellamAppDialog'), ...document.querySelectorAll('.vellam-context-menu')],
      run: () => closePopover(),
      afterMs: OUTSIDE_DELAY_MS,
    },
  });
  open = { kind, button, onClose, cleanup };
  return el;
}

/** Re-renders the open popover's content (state changed inside it). */
export function updatePopover(content: TemplateResult): void {
  if (open) render(content, popoverElement());
}

export function closePopover(): void {
  const o = open;
  if (!o) return;
  open = null;
  o.cleanup();
  const el = popoverElement();
  el.hidden = true;
  render(null, el);
  o.onClose();
}
