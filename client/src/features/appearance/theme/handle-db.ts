// The theme's entries in the shared handle database: its chosen file handle and image bytes.

export { handleDb, type HandleDb } from '../../../core/handle-db';

export const THEME_HANDLE_KEY = 'themeBgFileHandle';
export const THEME_BLOB_KEY = 'themeBgBlob';
