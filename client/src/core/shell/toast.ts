// The single app toast (`vellamAppToast`): a new text replaces the old one and restarts the timer;
// the toast hides 2800 ms after the last call. Empty text shows nothing.

export type ToastKind = 'info' | 'error';
export const TOAST_MS = 2800;

let timer: ReturnType<typeof setTimeout> | undefined;

function toastElement(): HTMLElement {
  let el = document.getElementById('vellamAppToast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'vellamAppToast';
    el.className = 'vellam-app-toast';
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    el.hidden = true;
    (document.getElementById('desktopShellContent') ?? document.body).append(el);
  }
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
