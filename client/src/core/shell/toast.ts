// The single app toast (`vellamAppToast`): a new text replaces the old one and restarts the timer;
// the toast hides 2800 ms after the last call. Empty text shows nothing.

import { singletonOverlay } from '../overlay';

export type ToastKind = 'info' | 'error';
export const TOAST_MS = 2800;

let timer: ReturnType<typeof setTimeout> | undefined;

function toastElement(): HTMLElement {
  const el = singletonOverlay('vellamAppToast', 'vellam-app-toast', 'status');
  el.setAttribute('aria-live', 'polite');
  return el;
}

export function showToast(text: unknown, kind: ToastKind = 'info'): void {
  const message = String(text ?? '').trim();
  if (!message) return;
  const el = toastElement();
  el.textContent = message;
  el.classList.toggle('vellam-app-toast--error', kind === 'error');
  el.classList.toggle('vellam-app-toast--info', kind !== 'error');
  el.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  el.hidden = false;
  el.classList.add('vellam-app-toast--show');
  if (timer !== undefined) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = undefined;
    el.classList.remove('vellam-app-toast--show');
    el.hidden = true;
  }, TOAST_MS);
}
