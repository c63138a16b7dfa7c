// Whether the assistant may be used now: signed in, no maintenance, and the service relays AI
// (gateway mode) or names a provider. `aiGate` tells the writer why not; the status notice is the
// short line the workbench posts instead of asking.

import { showAlert } from '../../../core/shell';
import { ApiClient, signedIn } from '../../../services';
import { openAuthView } from '../../account/sign-in';
import { MSG_MAINTENANCE_AI, MSG_UNAVAILABLE_ADMIN } from './errors';

export const NOTICE_OFFLINE = '请检查网络。';
export const NOTICE_SIGN_IN = '请登入。';
export const NOTICE_MAINTENANCE = '系统维护中，小栖暂不可用。';

function aiSettings(): Record<string, unknown> | undefined {
  return ApiClient.config()?.ai;
}

function gatewayMode(): boolean {
  return aiSettings()?.mode === 'gateway';
}

function providerNamed(): boolean {
  const p = aiSettings()?.provider;
  return typeof p === 'string' ? p.trim() !== '' : p !== undefined && p !== null && p !== false;
}

/** The maintenance message, or '' when the configuration gives none. */
export function maintenanceMessage(): string {
  const m = ApiClient.config()?.maintenance?.message;
  return typeof m === 'string' ? m.trim() : '';
}

export function isOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

export function assistantAvailable(): boolean {
  return signedIn() && !ApiClient.maintenance() && (gatewayMode() || providerNamed());
}

/** Opens the sign-in view (also used by the request when the service asks for a sign-in). */
export function openSignIn(): void {
  openAuthView();
}

function alert(message: string): void {
  void showAlert(message).catch(() => undefined);
}

/** True when the assistant may be used; otherwise tells the writer why and gives false. */
export function aiGate(): boolean {
  if (assistantAvailable()) return true;
  if (ApiClient.maintenance()) alert(maintenanceMessage() || MSG_MAINTENANCE_AI);
  else if (!signedIn()) openSignIn();
  else alert(MSG_UNAVAILABLE_ADMIN);
  return false;
}

/** The notice the workbench shows instead of asking, or null when the question may go out. */
export function assistantStatusNotice(): string | null {
  if (isOffline()) return NOTICE_OFFLINE;
  if (!signedIn()) return NOTICE_SIGN_IN;
  if (gatewayMode() && !ApiClient.config()?.features) return NOTICE_OFFLINE;
  if (ApiClient.maintenance()) return maintenanceMessage() || NOTICE_MAINTENANCE;
  return null;
}

/** The short notice for a failed request's text, or null when the text is shown as it is. */
export function friendlyAiError(text: string): string | null {
  const t = String(text ?? '');
  if (/登录|登入|AUTH_REQUIRED/.test(t)) return NOTICE_SIGN_IN;
  if (isOffline() || /Failed to fetch|NetworkError|网络/.test(t)) return NOTICE_OFFLINE;
  return null;
}
