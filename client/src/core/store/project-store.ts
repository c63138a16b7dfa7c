// ProjectStore: the list of all projects of this installation and the open one.
//
// Every operation works synchronously on memory; persistence follows behind it.
//
// In IndexedDB the list is kept as records (see records.ts): one small index, each project's
// fields apart, and the entries of `outlines` (chapters with their texts) in packs of 32. A commit
// writes only what changed since the last one, in one transaction: `touchProject(entry)` (the body
// editor's autosave) marks one chapter and the stamp, so it writes one pack and one small record
// whatever the size of the library; `touchProject()` compares the open project's fields and chapters with what is
// stored; `saveProjects()` compares every project and the list itself. Comparing costs a JSON text
// per field and per chapter's metadata; chapter texts are compared as strings, never re-encoded.
// Measured in Chromium (bench/store-bench.mjs): an autosave commits in a few milliseconds at 3
// and at 30 million characters, where writing the whole list took 0.3 s and 5 s.
//
// Start-up reads the index and every project's fields (what the project manager shows), and the
// chapters only of the project the first screen is likely to open (the last one, or the window's
// `project` address parameter). The other projects' chapters are read in the background right
// after; until then their `outlines` throws a Chinese "still loading" error instead of looking
// empty, and `loadProject(id)` reads them at once. Load-time repairs run on a project once its
// chapters are in memory.
//
// A list of the older single-record layout (key `vellam_projects_v2`, the bare JSON array) moves
// over once: the records are written in one transaction, read back and compared, and only then
// is the old record removed; a failure removes the new records again, keeps the old one and this
// window goes on writing the whole list there, as before. The localStorage fallback (hosts
// without IndexedDB, 5 MB at most) always writes the whole list under that key.
//
// A failed write keeps memory as it is, tells `onSaveError` listeners in Chinese, and the next
// save compares again. A stored list that cannot be read is never replaced: its value is kept in
// a backup record, written in the same transaction as the first list that replaces it, and
// `libraryNotice()` says so in Chinese and can give the backup as a file. Other windows hear of
// each commit (see ChangeFeed) and read only the projects whose version changed — of those, only
// the changed records when they hold the version the change started from — telling their
// `onExternalChange` listeners which projects changed.

import { checkProjectShape, createProject, readProjectList, repairProject, type OutlineItem, type Project } from '../model';
import type { KvBackend } from './backend';
import { ChangeFeed } from './change-feed';
import { projectsDiffer } from './diff';
import { mergeProject } from './merge';
import { IndexedDbBackend } from './idb-backend';
import {
  CHANNEL_NAME, DB_NAME, LAST_PROJECT_KEY, LEGACY_BACKUP_PREFIX, PROJECTS_KEY, UNREADABLE_BACKUP_PREFIX, backupKey,
} from './keys';
import { LIBRARY_KEY, projectPrefix } from './records';
import { LocalStorageBackend } from './local-backend';
import { libraryNoticeFor, saveErrorMessage, type LibraryNotice } from './messages';
import { RecordLibrary, type LibraryRead } from './record-library';
import { serialiseInSlices } from './serialise';
import { LatestValueWriter } from './write-queue';

export interface ProjectStoreOptions {
  /** IndexedDB database name (tests use their own). */
  dbName?: string;
  /** A ready backend; skips opening IndexedDB and the localStorage migration. */
  backend?: KvBackend;
  /** IndexedDB factory; null means "not available". Defaults to the page's. */
  indexedDB?: IDBFactory | null;
  /** localStorage; null means "not available". Defaults to the page's. */
  localStorage?: Storage | null;
  channelName?: string;
  /** Where `storage` and `pagehide` events arrive; defaults to the window. */
  windowEvents?: EventTarget | null;
  /** The load-time repair; defaults to `repairProject`. */
  repair?: (project: Project) => boolean;
  windowId?: string;
  /** Diagnostics (repairs that failed, migration problems); defaults to console.warn. */
  log?: (message: string, detail?: unknown) => void;
}

/** What an `onExternalChange` listener learns about the open project when another window changed it. */
export interface ExternalChange {
  /** Id of the open project when it is among the changed ids, else null. */
  readonly currentId: string | null;
  /** The record from storage that now stands in the list for the open project; null when it was deleted elsewhere. */
  readonly incoming: Project | null;
  /** The in-memory record it replaced. */
  readonly previous: Project | null;
  /** Put `previous` back in the list instead of `incoming` (call touchProject afterwards to store it). */
  keepPrevious(): void;
}

export type ExternalChangeListener = (changedIds: string[], change: ExternalChange) => void;

type StoredValue = { raw: unknown } | { records: LibraryRead };
type Loaded = { projects: Project[]; unreadable: boolean; writeBack: boolean };

const NO_STORAGE: KvBackend = {
  kind: 'localstorage',
  read: async () => undefined,
  readMany: async (keys) => keys.map(() => undefined),
  readPrefix: async () => [],
  write: async () => { throw new DOMException('no local storage', 'NotSupportedError'); },
  close: () => {},
};

function pageLocalStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // access itself throws where storage is disabled
  }
}

function isNewer(a: string, b: string): boolean {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  return Number.isFinite(ta) && Number.isFinite(tb) && ta > tb;
}

function randomWindowId(): string {
  return Math.random().toString(36).slice(2, 10).padEnd(8, '0');
}

export class ProjectStore {
  projects: Project[] = [];
  currentProjectId: string | null = null;

  readonly createProject = createProject;

  private readonly options: ProjectStoreOptions;
  private readonly windowId: string;
  private readonly repair: (project: Project) => boolean;
  private readonly log: (message: string, detail?: unknown) => void;
  private readonly writer: LatestValueWriter<string>;
  private backend: KvBackend | null = null;
  private ready: Promise<void> | null = null;
  private initialised = false;
  private feed: ChangeFeed | null = null;
  /** The stored value read by init or the latest reload, until loadProjects takes it. */
  private stored: StoredValue | null = null;
  private loaded = false;
  private pendingBackup: { key: string; value: unknown; from?: string } | null = null;
  /** Key of the backup record once written. */
  private backupWritten: string | null = null;
  private lastWriteFailed = false;
  private reloadTail: Promise<unknown> = Promise.resolve();
  private reloadScheduled = false;
  private readonly changeListeners = new Set<() => void>();
  private readonly saveErrorListeners = new Set<(message: string) => void>();
  private readonly removedListeners = new Set<(id: string) => void>();
  private readonly externalListeners = new Set<ExternalChangeListener>();
  private readonly onPageHide = (): void => {
    if (this.records) {
      this.runCommits();
      return;
    }
    this.serialiseNow();
    this.writer.expedite();
  };
  /** Set when the list is kept as records (IndexedDB); null: the whole list under one key. */
  private records: RecordLibrary | null = null;
  private notice: LibraryNotice | null = null;
  private commitScheduled = false;
  private commitRunning: Promise<void> | null = null;
  private loadingTail: Promise<unknown> = Promise.resolve();
  private disposed = false;
  /** Saves asked for and saves whose text reached the writer (see runSerialiser). */
  private requestedGen = 0;
  private writtenGen = 0;
  private serialising = false;

  constructor(options: ProjectStoreOptions = {}) {
    this.options = options;
    this.windowId = options.windowId ?? randomWindowId();
    this.repair = options.repair ?? repairProject;
    this.log = options.log ?? ((message, detail) => console.warn(`[store] ${message}`, detail ?? ''));
    this.writer = new LatestValueWriter<string>((text) => this.commit(text), {
      committed: () => this.afterCommit(),
      failed: (error) => this.afterFailure(error),
    });
  }

  // ---- start-up -------------------------------------------------------------------------

  /** Opens storage, moves a list left in localStorage into IndexedDB and reads the stored list. Call once; later calls share the first. */
  init(): Promise<void> {
    // A failed start (storage refused to open or read) may be tried again by calling init later.
    this.ready ??= this.open().catch((error: unknown) => {
      this.ready = null;
      throw error;
    });
    return this.ready;
  }

  /** Takes the list read by init (or the latest reload before loading), checks and repairs every project. Writes back at once only when a repair requires it. */
  loadProjects(): void {
    if (!this.initialised) throw new Error('ProjectStore.init() must finish before loadProjects()');
    if (!this.stored) {
      if (!this.loaded) this.projects = [];
      this.loaded = true;
      return;
    }
    const { projects, writeBack } = 'records' in this.stored ? this.repairLoaded(this.stored.records) : this.readAndRepair(this.stored);
    this.stored = null;
    this.projects = projects;
    this.loaded = true;
    if (writeBack) this.saveProjects();
    if (this.records) void this.loadInBackground();
  }

  /** What went wrong reading the stored list at start-up, in Chinese, with its backup; null when nothing did. */
  libraryNotice(): LibraryNotice | null {
    return this.notice;
  }

  /** Whether the project's chapters are in memory (always, except shortly after start-up). */
  isProjectLoaded(id: string): boolean {
    const project = this.projects.find((p) => p.id === id);
    return !project || !this.records || this.records.isLoaded(project);
  }

  /**
   * Reads the chapters of a project whose `outlines` are not in memory yet; resolves to the
   * project as it then stands in the list (null when it is gone or cannot be read).
   */
  loadProject(id: string): Promise<Project | null> {
    const run = this.loadingTail.then(() => this.loadOne(id));
    this.loadingTail = run.catch(() => undefined);
    return run;
  }

  // ---- saving ---------------------------------------------------------------------------

  /** Queues the whole list for writing (as records: whatever differs from what is stored). Stamps nothing. */
  saveProjects(): void {
    if (this.records) {
      this.records.markList();
      this.scheduleCommit();
      return;
    }
    this.requestedGen += 1;
    if (!this.serialising) void this.runSerialiser();
  }


  /**
   * Stamps the open project as edited, saves, then tells the change listeners. Does nothing with
   * no open project. With `entry`, the edit is confined to that entry of `outlines` (the body
   * editor's autosave): only it and the stamp are compared with what is stored.
   */
  touchProject(entry?: OutlineItem): void {
    const project = this.currentProject();
    if (!project) return;
    project.modifiedAt = new Date().toISOString();
    if (this.records) {
      this.records.mark(project.id, entry);
      this.scheduleCommit();
    } else {
      this.saveProjects();
    }
    for (const listener of [...this.changeListeners]) {
      try {
        listener();
      } catch (error) {
        this.log('项目变更监听器出错', error);
      }
    }
  }

  onProjectChange(listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  onSaveError(listener: (message: string) => void): () => void {
    this.saveErrorListeners.add(listener);
    return () => this.saveErrorListeners.delete(listener);
  }

  /** Resolves when every queued write has been committed or has failed; after a failure it tries the newest list once more. */
  async flush(): Promise<void> {
    if (this.records) {
      this.runCommits();
      await this.commitsDrained();
      if (this.lastWriteFailed && this.loaded) {
        this.saveProjects();
        this.runCommits();
        await this.commitsDrained();
      }
      return;
    }
    this.serialiseNow();
    await this.writer.drained();
    if (this.lastWriteFailed && this.loaded) {
      this.saveProjects();
      this.serialiseNow();
      await this.writer.drained();
    }
  }

  /** Writes queued and not yet durable. */
  pendingWrites(): number {
    if (this.records) return (this.commitScheduled ? 1 : 0) + (this.commitRunning ? 1 : 0);
    return this.writer.count() + (this.writtenGen < this.requestedGen ? 1 : 0);
  }

  // ---- projects -------------------------------------------------------------------------

  currentProject(): Project | null {
    if (this.currentProjectId === null) return null;
    return this.projects.find((p) => p.id === this.currentProjectId) ?? null;
  }

  /** Makes the project with this id current; an unknown id (or null) leaves no project open. */
  setCurrentProject(id: string | null): void {
    this.currentProjectId = id !== null && this.projects.some((p) => p.id === id) ? id : null;
  }

  addProject(project: Project): void {
    this.projects.push(project);
    this.saveProjects();
  }

  /** Removes the project and saves; closes it when it was open. False when no project has this id. */
  removeProject(id: string): boolean {
    const index = this.projects.findIndex((p) => p.id === id);
    if (index < 0) return false;
    this.projects.splice(index, 1);
    if (this.currentProjectId === id) this.currentProjectId = null;
    this.saveProjects();
    for (const listener of [...this.removedListeners]) {
      try {
        listener(id);
      } catch (error) {
        this.log('项目删除监听器出错', error);
      }
    }
    return true;
  }

  /** Listeners hear the id of each project this window removed, after the list in memory was updated. */
  onProjectRemoved(listener: (id: string) => void): () => void {
    this.removedListeners.add(listener);
    return () => this.removedListeners.delete(listener);
  }

  lastProjectId(): string | null {
    try {
      return this.localStorage()?.getItem(LAST_PROJECT_KEY) || null;
    } catch {
      return null;
    }
  }

  rememberLastProject(id: string | null): void {
    try {
      const storage = this.localStorage();
      if (id) storage?.setItem(LAST_PROJECT_KEY, id);
      else storage?.removeItem(LAST_PROJECT_KEY);
    } catch (error) {
      this.log('无法记录上次打开的项目', error);
    }
  }

  // ---- other windows --------------------------------------------------------------------

  /** Listeners hear the ids of projects another window added, removed or changed, after the list in memory was updated. */
  onExternalChange(listener: ExternalChangeListener): () => void {
    this.externalListeners.add(listener);
    return () => this.externalListeners.delete(listener);
  }

  /**
   * Reads the stored list again (after this window's own writes are done), repairs it and takes
   * over what other windows changed; returns the changed ids, which the listeners also get.
   * A project that this window changed too is merged record by record (see merge.ts) and the
   * result written again.
   */
  reloadFromStorage(): Promise<string[]> {
    const run = this.reloadTail.then(() => this.reload());
    this.reloadTail = run.catch(() => undefined);
    return run;
  }

  /** Stops listening to other windows and closes storage (tests; pages simply go away). */
  dispose(): void {
    this.disposed = true;
    this.feed?.close();
    this.feed = null;
    this.windowEvents()?.removeEventListener('pagehide', this.onPageHide);
    this.backend?.close();
  }

  // ---- internals ------------------------------------------------------------------------

  private localStorage(): Storage | null {
    return this.options.localStorage === undefined ? pageLocalStorage() : this.options.localStorage;
  }

  private windowEvents(): EventTarget | null {
    if (this.options.windowEvents !== undefined) return this.options.windowEvents;
    return typeof window === 'undefined' ? null : window;
  }

  private async open(): Promise<void> {
    const backend = this.options.backend ?? await this.openBackend();
    this.backend = backend;
    if (!this.options.backend && backend.kind === 'indexeddb') await this.migrateLocalStorage(backend);
    this.stored = backend.kind === 'indexeddb' ? await this.openRecords(backend) : { raw: await backend.read(PROJECTS_KEY) };
    this.feed = new ChangeFeed({
      windowId: this.windowId,
      channelName: this.options.channelName ?? CHANNEL_NAME,
      storage: this.localStorage(),
      events: this.windowEvents(),
      onForeignRevision: () => this.scheduleReload(),
    });
    this.windowEvents()?.addEventListener('pagehide', this.onPageHide);
    this.initialised = true;
  }

  private async openBackend(): Promise<KvBackend> {
    const factory = this.options.indexedDB === undefined ? globalThis.indexedDB : this.options.indexedDB;
    if (factory) {
      try {
        return await IndexedDbBackend.open(factory, this.options.dbName ?? DB_NAME);
      } catch (error) {
        this.log('IndexedDB 无法打开，改用 localStorage 保存项目', error);
      }
    }
    const storage = this.localStorage();
    return storage ? new LocalStorageBackend(storage) : NO_STORAGE;
  }

  /**
   * Reads the list kept as records, or moves a single-record list over first. A list that cannot
   * be read stays where it is until the first save keeps it in a backup; a move that fails leaves
   * this window writing the single record as before.
   */
  private async openRecords(backend: KvBackend): Promise<StoredValue> {
    const library = new RecordLibrary(backend, this.windowId);
    if (await library.hasIndex()) {
      this.records = library;
      await this.setLeftoverAside(backend);
      const read = await library.read(this.firstScreenIds());
      if (read.unreadableIndex) {
        this.keepAside(read.unreadableIndex.value, LIBRARY_KEY);
        this.notice = libraryNoticeFor('unreadable', () => this.backupText());
      } else if (read.kept.length > 0) {
        this.log(`${read.kept.length} 个项目的记录无法读取，已原样保留`);
        this.notice = libraryNoticeFor('projects', () => this.keptText(read.kept.map((k) => k.id)), read.kept.length);
      }
      return { records: read };
    }
    const raw = await backend.read(PROJECTS_KEY);
    const text = typeof raw === 'string' ? raw : raw === undefined ? null : undefined;
    const reading = text === undefined ? null : readProjectList(text);
    if (!reading || reading.unreadable) {
      this.records = library;
      this.keepAside(raw, PROJECTS_KEY);
      this.log(text === undefined ? '存储的项目列表不是文本，已移入备份' : reading!.problems.join('；'));
      this.notice = libraryNoticeFor('unreadable', () => this.backupText());
      return { records: { projects: [], kept: [] } };
    }
    if (reading.problems.length > 0) this.log(reading.problems.join('；'));
    const backup = reading.setAside ? [backupKey(UNREADABLE_BACKUP_PREFIX), text] as const : undefined;
    try {
      await library.migrate(reading.projects, backup);
    } catch (error) {
      this.log('项目列表改存为分项记录失败，保留原记录并按原方式保存', error);
      return { raw };
    }
    this.records = library;
    if (backup) this.notice = libraryNoticeFor('partly', async () => String(backup[1]));
    return { records: { projects: reading.projects, kept: [] } };
  }

  /** A single-record list beside the records (a move cut short, or one copied in from localStorage) is kept as a backup. */
  private async setLeftoverAside(backend: KvBackend): Promise<void> {
    try {
      const leftover = await backend.read(PROJECTS_KEY);
      if (leftover !== undefined) await backend.write({ put: [[backupKey(LEGACY_BACKUP_PREFIX), leftover]], remove: [PROJECTS_KEY] });
    } catch (error) {
      this.log('旧的项目列表记录无法移入备份', error);
    }
  }

  /** Projects the first screen may open at once: the last one, and the one named by the window's address. */
  private firstScreenIds(): Set<string> {
    const ids = new Set<string>();
    const last = this.lastProjectId();
    if (last) ids.add(last);
    try {
      const param = typeof location === 'undefined' ? null : new URLSearchParams(location.search).get('project');
      if (param) ids.add(param);
    } catch {
      // no address to read
    }
    return ids;
  }

  /** A list that earlier versions kept in localStorage moves into the database; localStorage loses it only once the database has it. */
  private async migrateLocalStorage(backend: KvBackend): Promise<void> {
    const storage = this.localStorage();
    let legacy: string | null;
    try {
      legacy = storage?.getItem(PROJECTS_KEY) ?? null;
    } catch {
      return;
    }
    if (legacy === null || !storage) return;
    try {
      const existing = await backend.read(PROJECTS_KEY) ?? await backend.read(LIBRARY_KEY);
      if (existing === undefined) await backend.write({ put: [[PROJECTS_KEY, legacy]] });
      else if (existing !== legacy) await backend.write({ put: [[backupKey(LEGACY_BACKUP_PREFIX), legacy]] });
      storage.removeItem(PROJECTS_KEY);
    } catch (error) {
      this.log('项目列表迁移到 IndexedDB 失败，下次启动时重试', error);
    }
  }

  /** Checks and repairs a stored value. A project whose repair throws is kept as it was stored. */
  private readAndRepair(stored: { raw: unknown }): Loaded {
    const text = typeof stored.raw === 'string' ? stored.raw : stored.raw === undefined ? null : undefined;
    if (text === undefined) {
      this.keepAside(stored.raw);
      this.log('存储的项目列表不是文本，已移入备份');
      this.notice ??= libraryNoticeFor('unreadable', () => this.backupText());
      return { projects: [], unreadable: true, writeBack: false };
    }
    const reading = readProjectList(text);
    if (reading.setAside) {
      this.keepAside(text);
      this.notice ??= libraryNoticeFor(reading.unreadable ? 'unreadable' : 'partly', () => this.backupText());
    }
    if (reading.problems.length > 0) this.log(reading.problems.join('；'));
    let writeBack = reading.newIdentity;
    let pristine: Project[] | null = null;
    reading.projects.forEach((project, index) => {
      try {
        if (this.repair(project)) writeBack = true;
      } catch (error) {
        this.log(`项目「${String(project.name)}」修复失败，保持原样载入`, error);
        pristine ??= readProjectList(text).projects;
        reading.projects[index] = pristine[index] ?? checkProjectShape(project).project ?? project;
      }
    });
    return { projects: reading.projects, unreadable: reading.unreadable, writeBack };
  }

  /** Keeps an unreadable stored value for the backup record; `from`: its key, removed by the same write. */
  private keepAside(value: unknown, from?: string): void {
    this.pendingBackup ??= { key: backupKey(UNREADABLE_BACKUP_PREFIX), value, from };
  }

  private async backupText(): Promise<string> {
    const value = this.pendingBackup?.value ?? (this.backupWritten ? await this.backend?.read(this.backupWritten) : undefined);
    return typeof value === 'string' ? value : JSON.stringify(value ?? null, null, 2);
  }

  private async keptText(ids: string[]): Promise<string> {
    const raw: Record<string, Record<string, unknown>> = {};
    for (const id of ids) raw[id] = Object.fromEntries(await this.backend!.readPrefix(projectPrefix(id)));
    return JSON.stringify(raw, null, 2);
  }

  /** Takes over the projects read as records: repairs those whose chapters are in memory (the others when theirs arrive). */
  private repairLoaded(read: LibraryRead): Loaded {
    let writeBack = false;
    const projects = read.projects.map((project) => {
      if (!this.records!.isLoaded(project)) return project;
      const repaired = this.repairOne(project);
      writeBack ||= repaired.writeBack;
      return repaired.project;
    });
    return { projects, unreadable: Boolean(read.unreadableIndex), writeBack };
  }

  /** Runs the load-time repair; a project whose repair throws is kept as stored. Repairs reach storage with the next commit. */
  private repairOne(project: Project): { project: Project; writeBack: boolean } {
    try {
      const writeBack = this.repair(project);
      this.records?.mark(project.id);
      return { project, writeBack };
    } catch (error) {
      this.log(`项目「${String(project.name)}」修复失败，保持原样载入`, error);
      return { project: this.records?.storedCopy(project.id) ?? project, writeBack: false };
    }
  }

  private async loadOne(id: string): Promise<Project | null> {
    const project = this.projects.find((p) => p.id === id);
    if (!project || !this.records || this.records.isLoaded(project)) return project ?? null;
    const loaded = await this.records.loadOutlines(project);
    const index = this.projects.indexOf(project);
    if (!loaded) {
      this.log(`项目「${project.name}」的章节无法读取`);
      return null;
    }
    if (index < 0) return loaded;
    const { project: repaired, writeBack } = this.repairOne(loaded);
    this.projects[index] = repaired;
    if (writeBack) this.saveProjects();
    if (this.currentProjectId === id) this.notifyExternal([id], project);
    return repaired;
  }

  /** Reads the chapters of every project still without them, the open one first. */
  private async loadInBackground(): Promise<void> {
    for (;;) {
      if (this.disposed || !this.records) return;
      const waiting = this.projects.filter((p) => !this.records!.isLoaded(p));
      if (waiting.length === 0) return;
      const next = waiting.find((p) => p.id === this.currentProjectId) ?? waiting[0];
      try {
        if (!(await this.loadProject(next.id))) return;
      } catch (error) {
        this.log('后台读取章节失败', error);
        return;
      }
    }
  }

  // ---- committing records ----

  private scheduleCommit(): void {
    if (this.commitScheduled) return;
    this.commitScheduled = true;
    if (!this.commitRunning) queueMicrotask(() => this.runCommits());
  }

  /** Builds and writes commits until nothing is marked; a commit already running takes the rest after it. */
  private runCommits(): void {
    if (this.commitRunning || !this.records) return;
    this.commitScheduled = true;
    this.commitRunning = this.commitLoop().finally(() => {
      this.commitRunning = null;
      if (this.commitScheduled) this.runCommits();
    });
  }

  private async commitLoop(): Promise<void> {
    const records = this.records!;
    while (this.commitScheduled) {
      this.commitScheduled = false;
      const backup = this.pendingBackup;
      let batch;
      try {
        batch = records.buildCommit(this.projects, backup && this.loaded
          ? { put: [[backup.key, backup.value]], remove: backup.from && backup.from !== LIBRARY_KEY ? [backup.from] : [] }
          : undefined);
      } catch (error) {
        this.afterFailure(error);
        continue;
      }
      if (!batch) continue;
      try {
        await (this.backend ?? NO_STORAGE).write(batch.write);
      } catch (error) {
        records.failed(batch);
        this.afterFailure(error);
        continue;
      }
      batch.committed();
      if (backup && this.loaded && this.pendingBackup === backup) {
        this.pendingBackup = null;
        this.backupWritten = backup.key;
      }
      this.afterCommit();
    }
  }

  private async commitsDrained(): Promise<void> {
    while (this.commitRunning || this.commitScheduled) {
      if (!this.commitRunning) this.runCommits();
      await this.commitRunning;
    }
  }

  /**
   * Serialises the list in short slices and hands the text to the writer. A save asked for
   * while a slice job runs restarts the job, so no text mixes two states of the list; after a
   * few restarts the list is serialised in one go so that saving never starves.
   */
  private async runSerialiser(): Promise<void> {
    this.serialising = true;
    let restarts = 0;
    try {
      while (this.writtenGen < this.requestedGen) {
        const gen = this.requestedGen;
        const text = restarts >= 3
          ? JSON.stringify(this.projects)
          : await serialiseInSlices(this.projects, () => this.requestedGen !== gen || this.writtenGen >= gen);
        if (text !== null && this.writtenGen < gen) {
          this.writtenGen = gen;
          this.writer.submit(text);
        }
        restarts += 1;
      }
    } catch (error) {
      this.writtenGen = this.requestedGen;
      this.afterFailure(error);
    } finally {
      this.serialising = false;
    }
  }

  /** Serialises a waiting save at once (flush, the page going away). */
  private serialiseNow(): void {
    if (this.writtenGen >= this.requestedGen) return;
    const gen = this.requestedGen;
    this.writtenGen = gen;
    let text: string;
    try {
      text = JSON.stringify(this.projects);
    } catch (error) {
      this.afterFailure(error);
      return;
    }
    this.writer.submit(text);
  }

  private async commit(text: string): Promise<void> {
    await this.init();
    const backend = this.backend ?? NO_STORAGE;
    const backup = this.pendingBackup;
    await backend.write({ put: backup ? [[backup.key, backup.value], [PROJECTS_KEY, text]] : [[PROJECTS_KEY, text]] });
    if (backup && this.pendingBackup === backup) {
      this.pendingBackup = null;
      this.backupWritten = backup.key;
    }
  }

  private afterCommit(): void {
    this.lastWriteFailed = false;
    this.feed?.announce();
  }

  private afterFailure(error: unknown): void {
    this.lastWriteFailed = true;
    this.log('保存项目失败', error);
    const message = saveErrorMessage(error);
    for (const listener of [...this.saveErrorListeners]) {
      try {
        listener(message);
      } catch (listenerError) {
        this.log('保存失败监听器出错', listenerError);
      }
    }
  }

  private scheduleReload(): void {
    if (this.reloadScheduled) return;
    this.reloadScheduled = true;
    this.reloadTail.then(() => {
      this.reloadScheduled = false;
      return this.reloadFromStorage();
    }).catch((error) => this.log('读取其他窗口的修改失败', error));
  }

  private async reload(): Promise<string[]> {
    await this.init();
    if (this.records) return this.reloadRecords(this.records);
    const backend = this.backend ?? NO_STORAGE;
    // Read only after this window's own writes landed, so they are not mistaken for foreign changes.
    let raw: unknown;
    for (let attempt = 0; ; attempt += 1) {
      await this.writer.drained();
      raw = await backend.read(PROJECTS_KEY);
      if (this.writer.count() === 0 || attempt >= 2) break;
    }
    if (!this.loaded) {
      this.stored = { raw };
      return [];
    }
    const incoming = this.readAndRepair({ raw });
    // Never trade a good list in memory for an unreadable one; the next save replaces it (after its backup).
    if (incoming.unreadable) return [];
    return this.takeOver(incoming);
  }

  /** Takes over the projects whose version changed in the stored index, reading only those. */
  private async reloadRecords(records: RecordLibrary): Promise<string[]> {
    let index = null;
    for (let attempt = 0; ; attempt += 1) {
      await this.commitsDrained();
      index = await records.readIndex();
      if (this.pendingWrites() === 0 || attempt >= 2) break;
    }
    // Never trade a good list in memory for an unreadable one.
    if (!index) return [];
    if (!this.loaded) {
      this.stored = { records: await records.read(this.firstScreenIds()) };
      return [];
    }
    const mine = new Map(this.projects.map((p) => [p.id, p]));
    const next: Project[] = [];
    const changed: string[] = [];
    const readable = new Set<string>();
    let keptNewer = false;
    for (const { id, v } of index.projects) {
      const own = mine.get(id) ?? null;
      mine.delete(id);
      if (own && records.knownVersion(id) === v) {
        next.push(own);
        readable.add(id);
        continue;
      }
      // This window's copy holds edits not yet stored, or the other window wrote without having
      // seen this window's last commit: merge record by record instead of trading whole projects.
      const change = index.changes[id];
      const dirty = own !== null && records.differsFromStored(own);
      const unseen = own !== null && records.isLoaded(own) && change !== undefined && change.from !== records.knownVersion(id);
      const base = dirty && !unseen ? records.storedCopy(id) : null;
      const incoming = await records.readChanged(id, v, change, own);
      if (!incoming) {
        if (own) next.push(own);
        continue;
      }
      readable.add(id);
      const repaired = records.isLoaded(incoming) ? this.repairOne(incoming).project : incoming;
      if (own && (dirty || unseen) && records.isLoaded(own) && records.isLoaded(repaired)) {
        const merged = mergeProject(base, own, repaired, dirty ? {} : { ownWins: false });
        next.push(merged.tookIncoming ? merged.project : own);
        if (merged.writeBack) {
          records.mark(id);
          keptNewer = true;
        }
        if (merged.tookIncoming) changed.push(id);
        continue;
      }
      if (own && isNewer(own.modifiedAt, incoming.modifiedAt)) {
        next.push(own);
        records.mark(id);
        keptNewer = true;
        continue;
      }
      next.push(repaired);
      changed.push(id);
    }
    for (const own of mine.values()) {
      if (records.wasStored(own.id) && !this.lastWriteFailed) {
        changed.push(own.id);
      } else {
        // Not stored yet, or our last save failed: this project may exist nowhere but here.
        next.push(own);
        records.mark(own.id);
        keptNewer = true;
      }
    }
    records.takeIndex(index, readable);
    const previousCurrent = this.currentProject();
    this.projects = next;
    if (keptNewer) this.saveProjects();
    if (changed.length > 0) this.notifyExternal(changed, previousCurrent);
    if (next.some((p) => !records.isLoaded(p))) void this.loadInBackground();
    return changed;
  }

  private takeOver(incoming: Loaded): string[] {
    const mine = new Map(this.projects.map((p) => [p.id, p]));
    const next: Project[] = [];
    const changed: string[] = [];
    let keptNewer = false;
    for (const project of incoming.projects) {
      const own = mine.get(project.id);
      mine.delete(project.id);
      if (!own) {
        next.push(project);
        changed.push(project.id);
      } else if (!projectsDiffer(own, project)) {
        next.push(own);
      } else if (isNewer(own.modifiedAt, project.modifiedAt)) {
        // This window's copy is later: keep its edits, and take the other window's added or
        // changed records too (no common base is known here, so nothing is dropped).
        const merged = mergeProject(null, own, project);
        next.push(merged.tookIncoming ? merged.project : own);
        if (merged.tookIncoming) changed.push(project.id);
        keptNewer = true;
      } else {
        next.push(project);
        changed.push(project.id);
      }
    }
    for (const own of mine.values()) {
      if (this.lastWriteFailed) {
        // Our last save failed: this project may exist nowhere but here.
        next.push(own);
        keptNewer = true;
      } else {
        changed.push(own.id);
      }
    }
    const previousCurrent = this.currentProject();
    this.projects = next;
    if (incoming.writeBack || keptNewer || this.pendingWrites() > 0) this.saveProjects();
    if (changed.length > 0) this.notifyExternal(changed, previousCurrent);
    return changed;
  }

  private notifyExternal(changedIds: string[], previousCurrent: Project | null): void {
    const currentId = previousCurrent && changedIds.includes(previousCurrent.id) ? previousCurrent.id : null;
    const incoming = currentId === null ? null : this.projects.find((p) => p.id === currentId) ?? null;
    const change: ExternalChange = {
      currentId,
      incoming,
      previous: currentId === null ? null : previousCurrent,
      keepPrevious: () => {
        if (currentId === null || !previousCurrent) return;
        const index = this.projects.findIndex((p) => p.id === currentId);
        if (index >= 0) this.projects[index] = previousCurrent;
        else this.projects.push(previousCurrent);
      },
    };
    for (const listener of [...this.externalListeners]) {
      try {
        listener([...changedIds], change);
      } catch (error) {
        this.log('外部修改监听器出错', error);
      }
    }
  }
}
