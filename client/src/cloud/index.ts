// The service client and the account session: `installCloud` wires them into the shell (feature
// gate, session hook, the account panel) and starts the configuration and the session. Other
// features reach the service through `ApiClient` and the session through the exports below.

import './cloud.css';
import { setHook } from '../core/shell';
import { pageParams } from '../core/shell/page-params';
import { migrateLegacyPasswords } from './accounts/remembered';
import { apiHeaders, apiRequest, sessionToken } from './api/client';
import { apiUrl, serviceBase } from './api/base';
import { appChannel, deviceId } from './api/device';
import { networkErrorText } from './api/errors';
import { tryAutoSignIn } from './auth/auto-login';
import { startChannels } from './auth/channels';
import { installAuthView, openAuthView, closeAuthView } from './auth/view';
import { applyGuestLock, maintenanceOn } from './config/apply';
import { featureEnabled, featureLabel, requireFeature, switchOn } from './config/features';
import { fetchRemoteConfig, startRemoteConfig } from './config/lifecycle';
import { adoptedConfig, configPresent } from './config/state';
import { installLegalLinks } from './legal/docs';
import { installAccountPanel } from './ui/account-panel';
import { installHeader } from './ui/header';
import {
  currentToken, currentUser, mergeUser, onUserChange, refreshCurrentUser, setSignInOpener, signedIn, signOut, startSessionState,
} from './session/session';

export const ApiClient = {
  serviceBase,
  url: apiUrl,
  deviceId,
  appChannel,
  headers: apiHeaders,
  request: apiRequest,
  token: sessionToken,
  networkErrorText,
  featureEnabled,
  requireFeature,
  featureLabel,
  maintenance: maintenanceOn,
  config: adoptedConfig,
  configPresent,
  fetchConfig: fetchRemoteConfig,
};

export { featureEnabled, requireFeature, networkErrorText };
export type { ApiResult, RequestOptions } from './api/client';
export type { RemoteConfig } from './config/model';
export type { UserRecord } from './session/user';
export { currentUser, currentToken, signedIn, signOut, refreshCurrentUser, mergeUser, openAuthView, closeAuthView };

export function installCloud(): void {
  const main = pageParams().role.kind === 'main';
  setHook('session', { signedIn });
  setHook('featureGate', (module) => ({ enabled: switchOn(module), label: featureLabel(module) }));
  const { hadToken } = startSessionState();
  setSignInOpener(() => openAuthView());
  installLegalLinks();
  installAuthView();
  installHeader();
  installAccountPanel();
  onUserChange(() => applyGuestLock(signedIn()));
  startChannels();
  startRemoteConfig({
    afterSessionFetch: () => (signedIn() ? refreshCurrentUser({ silent: true }) : undefined),
  });
  void migrateLegacyPasswords().then(() => {
    if (main && !hadToken) return tryAutoSignIn();
  });
}
