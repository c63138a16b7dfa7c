// Feature switches of the remote configuration: `featureEnabled` and the guarded `requireFeature`.
// Without an adopted configuration, or for a key the configuration does not name, a feature is on;
// the sandbox alone needs its switch on and the browser online.

import { showAlert } from '../../core/shell';
import { adoptedConfig } from './state';

export const MSG_SANDBOX_OFFLINE = '沙盒工作台需联网后使用，请检查网络连接。';

/** Navigation tabs under a switch (sidebar module name = feature key). */
export const NAV_FEATURES = ['novelBody', 'outline', 'setting', 'map', 'character', 'skillTree', 'sandbox'] as const;

/** Action buttons hidden while their switch is off. */
export const ACTION_BUTTONS: Readonly<Record<string, string>> = {
  'project.smart_import': 'pmSmartImportBtn',
  'ai.correct': 'headCorrectBtn',
  'ai.extract': 'headExtractBtn',
  'ai.naming': 'headNamingBtn',
  'project.export': 'exportNovelBtn',
};

export function isOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

/** The remote switch alone (the sandbox's default is off). */
export function switchOn(key: string): boolean {
  const features = adoptedConfig()?.features;
  const f = features?.[key];
  if (key === 'sandbox') return f?.enabled === true;
  if (!adoptedConfig() || !features || !f) return true;
  return f.enabled;
}

export function featureEnabled(key: string): boolean {
  if (key === 'sandbox') return isOnline() && switchOn(key);
  return switchOn(key);
}

export function featureLabel(key: string): string {
  return adoptedConfig()?.features?.[key]?.label || key;
}

/** True when the feature may be used now; otherwise tells the user why and gives false. */
export function requireFeature(key: string): boolean {
  if (featureEnabled(key)) return true;
  const message = key === 'sandbox' && !isOnline() ? MSG_SANDBOX_OFFLINE : `「${featureLabel(key)}」暂未开放，请稍后再试。`;
  void showAlert(message).catch(() => undefined);
  return false;
}
