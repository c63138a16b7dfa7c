/**
 * The project-file key. The pass phrase is a build setting (Vite env
 * `VITE_VELLAM_PROJECT_FILE_PASSPHRASE`; files can only be exchanged between builds that share
 * it). The AES-256-GCM key is the SHA-256 digest of its UTF-8 bytes, derived once per process.
 */

/** Default of the build setting: 23 ASCII characters ending in a colon, then 6 Chinese ones. */
const DEFAULT_PASSPHRASE = 'vellam-project-file-v1:栖文织语书房';

export function projectFilePassphrase(): string {
  const configured: unknown = import.meta.env?.VITE_VELLAM_PROJECT_FILE_PASSPHRASE;
  return typeof configured === 'string' && configured !== '' ? configured : DEFAULT_PASSPHRASE;
}

const keys = new Map<string, Promise<CryptoKey>>();

export function projectFileKey(passphrase: string = projectFilePassphrase()): Promise<CryptoKey> {
  let key = keys.get(passphrase);
  if (!key) {
    key = crypto.subtle
      .digest('SHA-256', new TextEncoder().encode(passphrase))
      .then((digest) => crypto.subtle.importKey('raw', digest, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']));
    key.catch(() => keys.delete(passphrase));
    keys.set(passphrase, key);
  }
  return key;
}
