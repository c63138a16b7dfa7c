// Which image addresses a project record may hold: data addresses and the app's own files
// (a relative path such as "assets/map-preset-default.webp", or the desktop origin
// "vellam://app/"). Anything else would make the page fetch from outside when it draws the
// record, so the repairs drop it.

const APP_ORIGIN = 'vellam://app/';

/** True for the empty string (no image), a data address and an address of the app's own files. */
export function isLocalImageAddress(value: string): boolean {
  // read the address as a browser's address parser does: tabs and line breaks vanish, leading
  // and trailing control characters and spaces are ignored
  const url = value.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
  if (url === '') return true;
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(url)?.[1].toLowerCase();
  if (scheme === 'data') return true;
  if (scheme === 'vellam') return url.toLowerCase().startsWith(APP_ORIGIN);
  if (scheme) return false;
  // "//host/…" and "/\host/…" name another host
  return !/^[/\\]{2}/.test(url);
}
