import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { alertGoesToToast, installAlertShim } from '../../../../src/core/shell/alert-shim';
import { confirmThenRun, isDialogOpen, promptThenRun, showAlert, showConfirm, showPrompt } from '../../../../src/core/shell/dialogs';
import { showToast, TOAST_MS } from '../../../../src/core/shell/toast';

const dialog = () => document.getElementById('vellamAppDialog')!;
const toast = () => document.getElementById('vellamAppToast');
const button = (cls: string) => dialog().querySelector<HTMLButtonElement>(`.vellam-app-dialog__${cls}`)!;
const key = (k: string, target: EventTarget = document.activeElement ?? document.body) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const settledWithin = async <T>(p: Promise<T>) => {
  let done = false;
  let value: T | undefined;
  p.then((v) => { done = true; value = v; });
  await new Promise((r) => setTimeout(r, 0));
  return { done, value };
};

afterEach(async () => {
  // leave no dialog open for the next test
  while (isDialogOpen()) key('Escape');
  document.body.replaceChildren();
});

describe('app dialog', () => {
  it('resolves an empty or blank message at once without showing anything', async () => {
    expect(await showAlert('   ')).toBe(true);
    expect(await showConfirm('')).toBe(false);
    expect(await showPrompt('\n\t', 'x')).toBeNull();
    expect(document.getElementById('vellamAppDialog')?.hidden ?? true).toBe(true);
  });

  it('trims and escapes the message and keeps its line breaks', async () => {
    const p = showAlert('  <b>第一行</b>\n第二行  ', { title: '标题' });
    const msg = dialog().querySelector('.vellam-app-dialog__message')!;
    expect(msg.querySelector('b')).toBeNull();
    expect(msg.textContent).toBe('<b>第一行</b>第二行');
    expect(msg.querySelectorAll('br')).toHaveLength(1);
    expect(dialog().querySelector('.vellam-app-dialog__title')!.textContent).toBe('标题');
    expect(button('cancel')).toBeNull();
    button('ok').click();
    expect(await p).toBe(true);
    expect(dialog().hidden).toBe(true);
  });

  it('refuses a second dialog while one is open', async () => {
    const first = showConfirm('删除？');
    await expect(showAlert('又一个')).rejects.toThrow('dialog busy');
    expect(await confirmThenRun('再确认', () => { throw new Error('must not run'); })).toBe(false);
    button('cancel').click();
    expect(await first).toBe(false);
  });

  it.each([
    ['alert Enter confirms', () => showAlert('提示'), 'Enter', { done: true, value: true }],
    ['alert Escape', () => showAlert('提示'), 'Escape', { done: true, value: true }],
    ['confirm ignores Enter', () => showConfirm('确认？'), 'Enter', { done: false }],
    ['confirm Escape cancels', () => showConfirm('确认？'), 'Escape', { done: true, value: false }],
    ['prompt Escape cancels', () => showPrompt('名字', 'a'), 'Escape', { done: true, value: null }],
  ])('%s', async (_name, open, k, expected: { done: boolean; value?: unknown }) => {
    const p = open() as Promise<unknown>;
    key(k);
    const r = await settledWithin(p);
    expect(r.done).toBe(expected.done);
    if (expected.done) expect(r.value).toBe(expected.value);
  });

  it('confirms a prompt with Enter only while its input has focus', async () => {
    const p = showPrompt('项目名称', '我的小说');
    const input = dialog().querySelector('input')!;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
    button('cancel').focus();
    key('Enter', document.body);
    expect((await settledWithin(p)).done).toBe(false);
    input.focus();
    input.value = '新书';
    key('Enter', input);
    expect(await p).toBe('新书');
  });

  it('cancels on a backdrop press but not on a press inside the panel', async () => {
    const p = showConfirm('确认？', { danger: true });
    expect(button('ok').classList.contains('vl-btn--danger')).toBe(true);
    expect(document.activeElement).toBe(button('ok'));
    dialog().querySelector('.vellam-app-dialog__panel')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect((await settledWithin(p)).done).toBe(false);
    dialog().dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(await p).toBe(false);
  });

  it('extra button resolves false, then runs its action', async () => {
    const order: string[] = [];
    const p = showConfirm('保存更改？', { extraText: '不保存', extraAction: () => order.push('extra') });
    p.then((v) => order.push(`resolved:${v}`));
    button('extra').click();
    expect(await p).toBe(false);
    await Promise.resolve();
    expect(order).toEqual(['extra', 'resolved:false']);
  });

  it('promptThenRun runs only with non-empty trimmed text', async () => {
    const got: string[] = [];
    const p1 = promptThenRun('名字', '', (t) => { got.push(t); });
    dialog().querySelector('input')!.value = '   ';
    button('ok').click();
    expect(await p1).toBe(false);
    const p2 = promptThenRun('名字', '', (t) => { got.push(t); });
    dialog().querySelector('input')!.value = '  林间  ';
    button('ok').click();
    expect(await p2).toBe(true);
    expect(got).toEqual(['林间']);
  });

  it('shows an alert with the toast option as a toast', async () => {
    expect(await showAlert('已保存', { toast: true })).toBe(true);
    expect(isDialogOpen()).toBe(false);
    expect(toast()?.textContent).toBe('已保存');
  });
});

describe('toast', () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it('hides 2800 ms after the last call; a new text restarts the timer', () => {
    showToast('');
    expect(toast()).toBeNull();
    showToast('第一条');
    vi.advanceTimersByTime(2000);
    showToast('第二条', 'error');
    expect(toast()!.textContent).toBe('第二条');
    expect(toast()!.classList.contains('vellam-app-toast--error')).toBe(true);
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(toast()!.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast()!.hidden).toBe(true);
    expect(document.querySelectorAll('#vellamAppToast')).toHaveLength(1);
  });
});

describe('alert shim', () => {
  it.each([
    ['保存成功', true],
    ['已导出 3 个章节', true],
    ['导入完成', true],
    ['保存成功，但上传失败', false],
    ['已完成，发生错误', false],
    ['无法打开窗口，已跳过', false],
    ['未找到章节，已完成', false],
    ['请先选择一个项目', false],
  ])('%s → toast: %s', (message, toToast) => {
    expect(alertGoesToToast(message)).toBe(toToast);
  });

  it('routes plain alerts to a toast or the app dialog', async () => {
    const win = { alert: () => undefined } as unknown as Window;
    installAlertShim(win);
    win.alert('操作成功');
    expect(toast()!.textContent).toBe('操作成功');
    expect(isDialogOpen()).toBe(false);
    win.alert('操作失败');
    expect(isDialogOpen()).toBe(true);
    expect(dialog().querySelector('.vellam-app-dialog__message')!.textContent).toBe('操作失败');
    // a second alert while the dialog is open is not lost: it becomes an error toast
    win.alert('未保存');
    await new Promise((r) => setTimeout(r, 0));
    expect(toast()!.textContent).toBe('未保存');
  });
});
