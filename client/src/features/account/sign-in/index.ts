// Sign-in and the account: the login overlay, remembered accounts, the account panel and header,
// the sign-in channels and the automatic sign-in of the main window. A sign-out closes the open
// project and shows the project manager.

import './sign-in.css';
import { closeProjectForSignOut, pageParams } from '../../../core/shell';
import { sessionTokenAtStart, signedIn } from '../../../services';
import { setSignInOpener } from '../../../services/session/session';
import { migrateLegacyPasswords } from './accounts/remembered';
import { tryAutoSignIn } from './auth/auto-login';
import { startChannels } from './auth/channels';
import { closeAuthView, installAuthView, openAuthView } from './auth/view';
import { installAccountPanel } from './ui/account-panel';
import { installHeader } from './ui/header';

export { openAuthView, closeAuthView };

/** Only a change from a signed-in user to none closes the project: a start without any account
 * also announces "no user", and must not throw the writer out of the project just opened. */
function closeProjectOnSignOut(): void {
  let hadUser = signedIn();
  window.addEventListener('vellam:user-session', (e) => {
    const detail = (e as CustomEvent).detail as { user?: unknown } | null | undefined;
    const hasUser = Boolean(detail?.user);
    if (!hasUser && hadUser) void closeProjectForSignOut();
    hadUser = hasUser;
  });
}

export function installSignIn(): void {
  const main = pageParams().role.kind === 'main';
  setSignInOpener(() => openAuthView());
  installAuthView();
  installHeader();
  installAccountPanel();
  startChannels();
  closeProjectOnSignOut();
  void migrateLegacyPasswords().then(() => {
    if (main && !sessionTokenAtStart()) return tryAutoSignIn();
  });
}
