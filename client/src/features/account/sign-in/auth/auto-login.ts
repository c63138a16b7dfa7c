// Automatic sign-in at start (main window, once, only when signed out): the first remembered
// account with auto sign-in and a remembered password. Without stored consent the consent gate
// asks first. A 401 forgets that account's password and auto sign-in; other failures are ignored.

import { showToast } from '../../../../core/shell';
import { readRemembered, rememberedPassword, rememberSignIn, forgetPassword } from '../accounts/remembered';
import { showConsentGate } from '../../legal';
import { consentGiven, signedIn, startSession } from '../../../../services/session/session';
import { MSG_SESSION_CONFLICT } from './actions';
import { passwordSignIn } from './requests';

let tried = false;

/** Resolves once the boot splash has left (the gate must not hide behind it). */
function afterSplash(): Promise<void> {
  const root = document.documentElement;
  if (!root.classList.contains('vellam-booting')) return Promise.resolve();
  return new Promise((resolve) => {
    const obs = new MutationObserver(() => {
      if (root.classList.contains('vellam-booting')) return;
      obs.disconnect();
      resolve();
    });
    obs.observe(root, { attributes: true, attributeFilter: ['class'] });
  });
}

export async function tryAutoSignIn(): Promise<void> {
  if (tried || signedIn()) return;
  tried = true;
  const entry = readRemembered().find((e) => e.autoLogin && e.rememberPassword);
  if (!entry) return;
  const password = await rememberedPassword(entry);
  if (!password) return;
  if (!consentGiven()) {
    await afterSplash();
    if (!(await showConsentGate())) return;
  }
  if (signedIn()) return;
  const r = await passwordSignIn(entry.account, password);
  if (!r.ok) {
    if (r.result.status === 401) await forgetPassword(entry.account);
    else console.info('[accounts] 自动登入未成功', r.error);
    return;
  }
  startSession(r.reply.token, r.reply.user);
  await rememberSignIn(entry.account, password, { rememberPassword: true, autoLogin: true }).catch(() => undefined);
  if (r.reply.sessionConflict) showToast(r.reply.sessionConflictMessage?.trim() || MSG_SESSION_CONFLICT, 'info');
}
