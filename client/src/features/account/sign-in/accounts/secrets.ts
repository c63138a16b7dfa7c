// Remembered passwords, kept only in the desktop's protected per-user store through the host's
// secret commands. Outside the desktop, or when the store fails, nothing is remembered.

import { HostBridge } from '../../../../platform/bridge';
import { HOST_COMMANDS } from '../../../../platform/commands';

export const SECRET_SERVICE = 'com.vellam.studio';

export function secretStoreAvailable(): boolean {
  return HostBridge.isDesktop;
}

export async function readSecret(account: string): Promise<string | null> {
  if (!secretStoreAvailable() || !account) return null;
  const r = await HostBridge.call(HOST_COMMANDS.secretGet, { service: SECRET_SERVICE, account });
  if (!r.ok) return null;
  return typeof r.value === 'string' && r.value ? r.value : null;
}

/** True when the password is now in the protected store. */
export async function storeSecret(account: string, secret: string): Promise<boolean> {
  if (!secretStoreAvailable() || !account || !secret) return false;
  const r = await HostBridge.call(HOST_COMMANDS.secretSet, { service: SECRET_SERVICE, account, secret });
  if (!r.ok) console.warn('[accounts] 密码未能保存到系统凭据库', r.error);
  return r.ok;
}

export async function deleteSecret(account: string): Promise<void> {
  if (!secretStoreAvailable() || !account) return;
  const r = await HostBridge.call(HOST_COMMANDS.secretDelete, { service: SECRET_SERVICE, account });
  if (!r.ok) console.warn('[accounts] 删除已保存的密码失败', r.error);
}
