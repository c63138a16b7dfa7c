// Replaces the platform's plain alert: good news becomes an info toast, everything else the app dialog.

import { showAlert } from './dialogs';
import { showToast } from './toast';

const GOOD_WORDS = ['已', '成功', '完成'];
const BAD_WORDS = ['失败', '错误', '无法', '未'];

/** True when a plain-alert message reads as good news and is shown as a toast. */
export function alertGoesToToast(message: string): boolean {
  return GOOD_WORDS.some((w) => message.includes(w)) && !BAD_WORDS.some((w) => message.includes(w));
}

export function installAlertShim(target: Window = window): void {
  target.alert = (message?: unknown) => {
    const text = String(message ?? '').trim();
    if (!text) return;
    if (alertGoesToToast(text)) {
      showToast(text, 'info');
      return;
    }
    // A dialog already open would refuse the alert; the message then still reaches the user as a toast.
    showAlert(text).catch(() => showToast(text, 'error'));
  };
}
