// The shared app dialog (`vellamAppDialog`): alert, confirm and prompt, one at a time.
// Messages are trimmed (an empty one resolves at once), escaped by the template, and keep their
// line breaks. Escape and the backdrop cancel; Enter confirms an alert, and a prompt only from its
// input; a confirm ignores Enter. A request while a dialog is open is refused with "dialog busy".

import { html, nothing, render } from 'lit-html';
import { singletonOverlay } from '../overlay';
import { showToast } from './toast';

export interface AlertOptions { title?: string; danger?: boolean; toast?: boolean; okText?: string }
export interface ConfirmOptions {
  title?: string; confirmText?: string; cancelText?: string; danger?: boolean;
  extraText?: string; extraAction?: () => void;
}
export interface PromptOptions { title?: string; inputType?: string; placeholder?: string; confirmText?: string }

export const DIALOG_BUSY = 'dialog busy';

type Mode = 'alert' | 'confirm' | 'prompt';
type Outcome = 'ok' | 'cancel' | 'extra';

interface Session {
  mode: Mode;
  finish(outcome: Outcome): void;
  restoreFocus: HTMLElement | null;
}

let session: Session | null = null;

export function isDialogOpen(): boolean {
  return session !== null;
}

function dialogElement(): HTMLElement {
  return singletonOverlay('vellamAppDialog', 'vellam-app-dialog');
}

function messageLines(message: string) {
  const lines = message.split(/\r?\n/);
  return lines.map((line, i) => (i === 0 ? line : html`<br />${line}`));
}

interface View {
  mode: Mode; title: string; message: string; danger: boolean;
  okText: string; cancelText: string; extraText?: string;
  inputType?: string; placeholder?: string; value?: string;
}

function template(v: View, done: (o: Outcome) => void) {
  return html`
    <div class="vellam-app-dialog__panel" role="dialog" aria-modal="true" aria-labelledby="vellamAppDialogTitle">
      <h2 class="vellam-app-dialog__title" id="vellamAppDialogTitle">${v.title}</h2>
      <div class="vellam-app-dialog__message">${messageLines(v.message)}</div>
      ${v.mode === 'prompt'
        ? html`<input class="vellam-app-dialog__input" id="vellamAppDialogInput" type=${v.inputType ?? 'text'}
            placeholder=${v.placeholder ?? ''} .value=${v.value ?? ''} autocomplete="off" />`
        : nothing}
      <div class="vellam-app-dialog__actions">
        ${v.extraText
          ? html`<button type="button" class="vl-btn vl-btn--ghost vellam-app-dialog__extra" @click=${() => done('extra')}>${v.extraText}</button>`
          : nothing}
        <span class="vellam-app-dialog__spacer"></span>
        ${v.mode === 'alert'
          ? nothing
          : html`<button type="button" class="vl-btn vellam-app-dialog__cancel" @click=${() => done('cancel')}>${v.cancelText}</button>`}
        <button type="button" class="vl-btn ${v.danger ? 'vl-btn--danger' : 'vl-btn--primary'} vellam-app-dialog__ok"
          @click=${() => done('ok')}>${v.okText}</button>
      </div>
    </div>`;
}

function onKeyDown(e: KeyboardEvent): void {
  const s = session;
  if (!s) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    s.finish('cancel');
    return;
  }
  if (e.key !== 'Enter' || e.isComposing) return;
  const input = dialogElement().querySelector('input');
  if (s.mode === 'confirm') {
    e.preventDefault();
    e.stopPropagation();
  } else if (s.mode === 'alert') {
    e.preventDefault();
    e.stopPropagation();
    s.finish('ok');
  } else if (document.activeElement === input) {
    e.preventDefault();
    e.stopPropagation();
    s.finish('ok');
  }
}

function onBackdrop(e: MouseEvent): void {
  if (session && e.target === dialogElement()) session.finish('cancel');
}

/** Shows the dialog and resolves with the outcome and the input's value at that moment. */
function open(view: View): Promise<{ outcome: Outcome; value: string }> {
  if (session) return Promise.reject(new Error(DIALOG_BUSY));
  const el = dialogElement();
  return new Promise((resolve) => {
    const finish = (outcome: Outcome) => {
      if (session !== current) return;
      const value = el.querySelector('input')?.value ?? '';
      session = null;
      el.hidden = true;
      el.classList.remove('vellam-app-dialog--open');
      document.removeEventListener('keydown', onKeyDown, true);
      el.removeEventListener('mousedown', onBackdrop);
      current.restoreFocus?.focus?.();
      resolve({ outcome, value });
    };
    const current: Session = {
      mode: view.mode,
      finish,
      restoreFocus: document.activeElement instanceof HTMLElement ? document.activeElement : null,
    };
    session = current;
    el.dataset.mode = view.mode;
    render(template(view, finish), el);
    el.hidden = false;
    el.classList.add('vellam-app-dialog--open');
    document.addEventListener('keydown', onKeyDown, true);
    el.addEventListener('mousedown', onBackdrop);
    const input = el.querySelector('input');
    if (view.mode === 'prompt' && input) {
      input.focus();
      input.select();
    } else {
      el.querySelector<HTMLButtonElement>('.vellam-app-dialog__ok')?.focus();
    }
  });
}

export async function showAlert(message: unknown, opts: AlertOptions = {}): Promise<true> {
  const text = String(message ?? '').trim();
  if (!text) return true;
  if (opts.toast) {
    showToast(text, 'info');
    return true;
  }
  await open({ mode: 'alert', title: opts.title ?? '提示', message: text, danger: !!opts.danger, okText: opts.okText ?? '确定', cancelText: '取消' });
  return true;
}

export async function showConfirm(message: unknown, opts: ConfirmOptions = {}): Promise<boolean> {
  const text = String(message ?? '').trim();
  if (!text) return false;
  const { outcome } = await open({
    mode: 'confirm', title: opts.title ?? '请确认', message: text, danger: !!opts.danger,
    okText: opts.confirmText ?? '确定', cancelText: opts.cancelText ?? '取消', extraText: opts.extraText,
  });
  if (outcome === 'extra') {
    try { opts.extraAction?.(); } catch (e) { console.warn('[dialog] 附加操作失败', e); }
  }
  return outcome === 'ok';
}

export async function showPrompt(message: unknown, defaultValue = '', opts: PromptOptions = {}): Promise<string | null> {
  const text = String(message ?? '').trim();
  if (!text) return null;
  const { outcome, value } = await open({
    mode: 'prompt', title: opts.title ?? '请输入', message: text, danger: false,
    okText: opts.confirmText ?? '确定', cancelText: '取消',
    inputType: opts.inputType ?? 'text', placeholder: opts.placeholder, value: defaultValue,
  });
  return outcome === 'ok' ? value : null;
}

/** Runs `run` only when the user confirmed; a busy dialog counts as not confirmed. */
export async function confirmThenRun(message: string, run: () => void | Promise<void>, opts?: ConfirmOptions): Promise<boolean> {
  const ok = await showConfirm(message, opts).catch(() => false);
  if (ok) await run();
  return ok;
}

/** Runs `run` with the trimmed text only when it is non-empty. */
export async function promptThenRun(
  message: string, defaultValue: string, run: (text: string) => void | Promise<void>, opts?: PromptOptions,
): Promise<boolean> {
  const value = (await showPrompt(message, defaultValue, opts).catch(() => null))?.trim();
  if (!value) return false;
  await run(value);
  return true;
}
