// Product identity shown on the 关于我们 pane; addresses come from build settings.

export const APP_VERSION = '0.0.1';
export const SITE_NAME = '栖文织语书房';

export function siteUrl(): string {
  return (import.meta.env.VITE_VELLAM_SITE_URL ?? '').trim();
}

/** The service base URL without its scheme, or "本机开发模式" when none is configured. */
export function serviceBaseLabel(base: string = import.meta.env.VITE_VELLAM_SERVICE_BASE ?? ''): string {
  const stripped = base.trim().replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').replace(/\/+$/, '');
  return stripped || '本机开发模式';
}
