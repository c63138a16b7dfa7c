/**
 * File names made from project and chapter titles: characters that file systems refuse become
 * "_", the result is trimmed, and an empty or dots-only result takes the fallback, so "." and
 * ".." never reach a file system.
 */

const UNSAFE = /[<>:"/\\|?*\u0000-\u001f]/g;

export function safeFileName(name: unknown, fallback: string): string {
  const safe = String(name ?? '').replace(UNSAFE, '_').trim();
  return safe === '' || /^\.+$/.test(safe) ? fallback : safe;
}

export const PROJECT_FILE_EXTENSION = '.vellam';
export const UNNAMED_WORK = '未命名作品';

/** "{project name}.vellam", made safe. */
export function projectFileName(projectName: unknown): string {
  const base = typeof projectName === 'string' && projectName ? projectName : UNNAMED_WORK;
  return `${safeFileName(base, UNNAMED_WORK)}${PROJECT_FILE_EXTENSION}`;
}
