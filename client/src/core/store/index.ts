// The project store of this window. Call `store.init()` once at start-up, then `store.loadProjects()`.

import { ProjectStore } from './project-store';

export { ProjectStore } from './project-store';
export type { ExternalChange, ExternalChangeListener, ProjectStoreOptions } from './project-store';
export type { KvBackend, KvWrite } from './backend';
export { IndexedDbBackend } from './idb-backend';
export { LocalStorageBackend } from './local-backend';
export * from './keys';
export { LIBRARY_KEY } from './records';
export { OutlinesNotLoadedError } from './record-library';
export { QUOTA_MESSAGE, saveErrorMessage, type LibraryNotice } from './messages';
export { openList, replaceOpenList } from './open-lists';

export const store = new ProjectStore();
