// The maker's service as the page sees it: `ApiClient` (addresses, requests, feature switches,
// remote configuration) and the account session. No markup lives here; the features that show
// sign-in, accounts and the like build on these exports. `startServices` runs once at start-up,
// before the features install.

import { setFeatureGateSource } from '../core/shell';
import { apiHeaders, apiRequest, sessionToken } from './api/client';
import { apiUrl, serviceBase } from './api/base';
import { appChannel, deviceId } from './api/device';
import { networkErrorText } from './api/errors';
import { applyGuestLock, maintenanceOn } from './config/apply';
import { featureEnabled, featureLabel, requireFeature, switchOn } from './config/features';
import { fetchRemoteConfig, startRemoteConfig } from './config/lifecycle';
import { adoptedConfig, configPresent } from './config/state';
import {
  currentToken, currentUser, mergeUser, onUserChange, refreshCurrentUser, signedIn, signOut, startSessionState,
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
export { GUEST_LOCK_TITLE } from './config/apply';
export type { ApiResult, RequestOptions } from './api/client';
export type { RemoteConfig } from './config/model';
export type { UserRecord } from './session/user';
export { currentUser, currentToken, signedIn, signOut, refreshCurrentUser, mergeUser, onUserChange };

let hadTokenAtStart = false;

/** Whether a session token was stored when the page started (an automatic sign-in is then not needed). */
export function sessionTokenAtStart(): boolean {
  return hadTokenAtStart;
}

/** Starts the session and the remote configuration, and hands the shell the feature switches. */
export function startServices(): void {
  setFeatureGateSource((module) => ({ enabled: switchOn(module), label: featureLabel(module) }));
  hadTokenAtStart = startSessionState().hadToken;
  onUserChange(() => applyGuestLock(signedIn()));
  startRemoteConfig({
    afterSessionFetch: () => (signedIn() ? refreshCurrentUser({ silent: true }) : undefined),
  });
}
