// Cloud sync of whole projects: the cloud list and its pairing with local projects, pulls,
// uploads after a pause, conflicts and the per-project states the views show.
//
// A project is dirty while its content hash differs from the hash recorded at its last pull or
// upload. A pull never replaces a dirty project (that is a conflict); a conflict stops automatic
// uploads of that project until the writer chooses to overwrite the cloud or take the cloud copy;
// a project whose cloud copy was deleted is only uploaded again when the writer asks.

import { ensureSyncCode, type Project } from '../../../core/model';
import { SyncError, type SyncApi } from './api';
import { contentHash, editHash } from './hash';
import {
  clearSyncRecords, readIndex, readMeta, toCloudEntry, UNNAMED, writeIndex, writeMeta, type CloudEntry, type SyncMeta,
} from './records';
import { timeMs } from './time';

export type SyncStatus =
  | 'pending' | 'syncing' | 'synced' | 'error' | 'conflict' | 'pending_review' | 'cover_pending' | 'local-only' | 'cloud-only';

export const STATUS_LABELS: Record<SyncStatus, string> = {
  pending: '待同步',
  syncing: '同步中',
  synced: '已同步',
  error: '云同步失败',
  conflict: '有冲突',
  pending_review: '待审核',
  cover_pending: '书封待审',
  'local-only': '未上传',
  'cloud-only': '仅云端',
};

export interface ProjectSyncState {
  status: SyncStatus;
  message: string;
  reviewing: boolean;
  syncFailed: boolean;
  coverRejected: boolean;
  coverRejectedMessage: string;
  /** The cloud's version when the conflict was found: "覆盖云端" writes over exactly that one. */
  conflictVersion?: number | null;
}

export type EffectiveState = 'idle' | 'off' | SyncStatus;

export interface SyncSummary {
  available: boolean;
  configured: boolean;
  loggedIn: boolean;
  cloudCount: number;
  localCount: number;
  syncedCount: number;
  cloudOnlyCount: number;
  pushing: boolean;
}

export type ConflictChoice = 'cloud' | 'overwrite' | 'later';

/** The project list the engine works on (the page's ProjectStore). */
export interface SyncStore {
  projects: Project[];
  currentProjectId: string | null;
  saveProjects(): void;
  removeProject(id: string): boolean;
  isProjectLoaded(id: string): boolean;
  loadProject(id: string): Promise<Project | null>;
}

export interface SyncHost {
  store: SyncStore;
  api: SyncApi;
  signedIn(): boolean;
  deviceId(): string;
  /** Writes the open editor's pending text into its project. */
  flushEdits(): void;
  /** Asks the writer about a conflict (at most once per conflict, or when the writer asks). */
  askConflict(project: Project): Promise<ConflictChoice>;
  /** Bakes a cover that still has a crop placement into its image (may do nothing). */
  bakeCover?(project: Project): Promise<boolean>;
  /**
   * Closes the project's editor when it is open (its text is written first), so that nothing
   * shown holds the copy about to be replaced; true when it was open.
   */
  releaseProject?(id: string): Promise<boolean>;
  /** The views show these projects again (a pull replaced them); `reopen`: it was open before. */
  projectsReplaced?(ids: string[], reopen: boolean): void;
  applyPrefs?(prefs: unknown): void;
  now?(): number;
  log?(message: string, detail?: unknown): void;
}

export const UPLOAD_DELAY_MS = 2500;
const PULL_MARGIN_MS = 500;

function freshState(status: SyncStatus): ProjectSyncState {
  return { status, message: '', reviewing: false, syncFailed: false, coverRejected: false, coverRejectedMessage: '' };
}

function str(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function versionOf(v: unknown): number | null {
  return typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null;
}

function localTime(p: Project): number {
  return timeMs(p.modifiedAt || p.createdAt);
}

function cloudTime(e: CloudEntry): number {
  return Math.max(0, timeMs(e.clientModifiedAt || e.updatedAt));
}

function newestFirst<T>(time: (x: T) => number, id: (x: T) => string) {
  return (a: T, b: T): number => time(b) - time(a) || (id(a) < id(b) ? -1 : id(a) > id(b) ? 1 : 0);
}

/** A cloud copy made ready to stand in the local list under `localId`. */
export function normaliseCloudProject(raw: Record<string, unknown>, localId: string, localCode: string | undefined, now: string): Project {
  const p = { ...raw } as unknown as Project;
  p.id = localId;
  p.syncCode = localCode || str(raw.syncCode);
  ensureSyncCode(p);
  if (!str(p.name).trim()) p.name = UNNAMED;
  for (const key of ['outlines', 'columns', 'settings'] as const) {
    if (!Array.isArray(p[key])) (p as unknown as Record<string, unknown>)[key] = [];
  }
  if (!str(p.modifiedAt)) p.modifiedAt = now;
  if (!str(p.createdAt)) p.createdAt = p.modifiedAt;
  if (p.coverTransform && /^data:image\/jpe?g[;,]/i.test(str(p.coverImage))) p.coverTransform = null;
  return p;
}

export class SyncEngine {
  configured = false;
  list: CloudEntry[] = [];
  globalMessage = '';
  private meta: Record<string, SyncMeta> = readMeta();
  private readonly states = new Map<string, ProjectSyncState>();
  private uploading: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** Projects waiting for the next upload turn (the open one and dirty ones found by a refresh). */
  private readonly queued = new Set<string>();
  /** Conflicts already put to the writer: a pause in typing does not ask again. */
  private readonly asked = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private notifyQueued = false;

  constructor(private readonly host: SyncHost) {}

  // ---- reading ------------------------------------------------------------------------------

  private get store(): SyncStore {
    return this.host.store;
  }

  private now(): number {
    return this.host.now?.() ?? Date.now();
  }

  private log(message: string, detail?: unknown): void {
    (this.host.log ?? ((m, d) => console.warn(`[sync] ${m}`, d ?? '')))(message, detail);
  }

  available(): boolean {
    return this.configured && this.host.signedIn();
  }

  metaOf(id: string): SyncMeta | undefined {
    return this.meta[id];
  }

  state(id: string): ProjectSyncState | undefined {
    return this.states.get(id);
  }

  uploadRunning(): boolean {
    return this.uploading !== null;
  }

  /** The cloud entry paired with a local project: same id, else same sync code. */
  cloudMatch(p: Project): CloudEntry | undefined {
    return this.list.find((e) => e.projectUid === p.id) ?? (p.syncCode ? this.list.find((e) => e.syncCode === p.syncCode) : undefined);
  }

  /** Whether the project manager pairs this project with a cloud copy. */
  isPaired(p: Project): boolean {
    const m = this.meta[p.id];
    return Boolean(this.cloudMatch(p)) || (this.available() && Boolean(m && !m.cloudDeleted));
  }

  /** Cloud entries that match no local id and no local sync code. */
  cloudOnly(): CloudEntry[] {
    const ids = new Set(this.store.projects.map((p) => p.id));
    const codes = new Set(this.store.projects.map((p) => p.syncCode).filter(Boolean));
    return this.list.filter((e) => !ids.has(e.projectUid) && !(e.syncCode && codes.has(e.syncCode)));
  }

  effectiveState(id: string | null): EffectiveState {
    if (!id) return 'idle';
    if (!this.available()) return 'off';
    const s = this.states.get(id);
    if (s) return s.status;
    const p = this.store.projects.find((x) => x.id === id);
    if (p) return this.cloudMatch(p) ? 'synced' : 'local-only';
    return this.list.some((e) => e.projectUid === id) ? 'cloud-only' : 'idle';
  }

  label(id: string | null): string {
    const s = id ? this.states.get(id) : undefined;
    if (s?.syncFailed) return STATUS_LABELS.error;
    const e = this.effectiveState(id);
    return e === 'idle' || e === 'off' ? '' : STATUS_LABELS[e];
  }

  summary(): SyncSummary {
    return {
      available: this.available(),
      configured: this.configured,
      loggedIn: this.host.signedIn(),
      cloudCount: this.list.length,
      localCount: this.store.projects.length,
      syncedCount: this.store.projects.filter((p) => this.cloudMatch(p)).length,
      cloudOnlyCount: this.cloudOnly().length,
      pushing: this.uploading !== null,
    };
  }

  /** Paired local projects, then the others (each newest first), then the cloud-only entries. */
  mergedList(): Array<{ kind: 'local'; project: Project } | { kind: 'cloud'; entry: CloudEntry }> {
    const byLocal = newestFirst<Project>(localTime, (p) => p.id);
    const paired = this.store.projects.filter((p) => this.isPaired(p)).sort(byLocal);
    const rest = this.store.projects.filter((p) => !this.isPaired(p)).sort(byLocal);
    const cloud = this.cloudOnly().sort(newestFirst<CloudEntry>(cloudTime, (e) => e.projectUid));
    return [
      ...[...paired, ...rest].map((project) => ({ kind: 'local' as const, project })),
      ...cloud.map((entry) => ({ kind: 'cloud' as const, entry })),
    ];
  }

  /** Whether the project's content differs from what was last synced (no record: always). */
  async isDirty(p: Project): Promise<boolean> {
    const m = this.meta[p.id];
    if (!m?.contentHash) return true;
    if (m.editHash) return (await editHash(p)) !== m.editHash;
    return (await contentHash(p)) !== m.contentHash;
  }

  // ---- change notification ------------------------------------------------------------------

  onChange(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Tells the listeners once per microtask, after any change of state, list or message. */
  private changed(): void {
    if (this.notifyQueued) return;
    this.notifyQueued = true;
    queueMicrotask(() => {
      this.notifyQueued = false;
      for (const fn of [...this.listeners]) {
        try { fn(); } catch (e) { this.log('同步状态监听器出错', e); }
      }
    });
  }

  private setMessage(text: string): void {
    this.globalMessage = text;
    this.changed();
  }

  private setState(id: string, status: SyncStatus, patch: Partial<ProjectSyncState> = {}): ProjectSyncState {
    const s = { ...freshState(status), ...patch };
    this.states.set(id, s);
    this.changed();
    return s;
  }

  private record(id: string, m: Omit<SyncMeta, 'updatedAt'>): void {
    this.meta[id] = { ...m, updatedAt: new Date(this.now()).toISOString() };
    writeMeta(this.meta);
  }

  private forget(id: string): void {
    delete this.meta[id];
    writeMeta(this.meta);
    this.states.delete(id);
    this.queued.delete(id);
    this.asked.delete(id);
    this.changed();
  }

  // ---- session ------------------------------------------------------------------------------

  /** Signed in: refresh the list, pull preferences, say what is there. */
  async connect(): Promise<void> {
    this.setMessage('正在连接云端…');
    await this.refresh();
    if (this.available()) {
      try {
        const r = await this.host.api.prefs();
        this.host.applyPrefs?.(r.prefs);
      } catch (e) {
        this.log('拉取偏好设置失败', e);
      }
    }
    for (const p of this.store.projects) {
      if (!this.cloudMatch(p) && this.states.get(p.id)?.status !== 'syncing' && !this.states.has(p.id)) {
        this.setState(p.id, 'local-only');
      }
    }
    this.setMessage(this.list.length ? `云端 ${this.list.length} 个项目 · 相同识别码将自动合并到本地` : '云同步已就绪');
  }

  /** Signed out: nothing of the account's cloud stays in this window or in storage. */
  disconnect(): void {
    this.configured = false;
    this.list = [];
    this.meta = {};
    clearSyncRecords();
    this.states.clear();
    this.queued.clear();
    this.asked.clear();
    this.cancelTimer();
    for (const p of this.store.projects) this.states.set(p.id, freshState('local-only'));
    this.globalMessage = '';
    this.changed();
  }

  // ---- the cloud list -----------------------------------------------------------------------

  async refresh(): Promise<void> {
    if (!this.host.signedIn()) {
      this.list = [];
      this.changed();
      return;
    }
    try {
      const status = await this.host.api.status();
      this.configured = status.enabled === true;
    } catch (e) {
      this.configured = false;
      this.log('云同步状态读取失败', e);
    }
    if (!this.configured) {
      this.list = readIndex();
      this.changed();
      return;
    }
    try {
      const r = await this.host.api.projects();
      const raw = Array.isArray(r.projects) ? r.projects : [];
      this.list = raw.map(toCloudEntry).filter((e): e is CloudEntry => e !== null);
      writeIndex(this.list);
      await this.reconcile();
      await this.applyOverview();
      await this.settleStates();
    } catch (e) {
      this.log('无法拉取云端列表', e);
      this.list = readIndex();
      this.setMessage('无法拉取云端列表');
    }
    this.changed();
  }

  /** After a refresh: clean paired projects read as synced, dirty ones wait for an upload. */
  private async settleStates(): Promise<void> {
    let dirtyFound = false;
    for (const p of [...this.store.projects]) {
      const s = this.states.get(p.id);
      if (s && (s.status === 'syncing' || s.status === 'conflict' || s.reviewing || s.syncFailed)) continue;
      const m = this.meta[p.id];
      if (m?.cloudDeleted) {
        if (!this.cloudMatch(p)) this.setState(p.id, 'local-only', { message: '云端副本已删除，如需再次上传请手动上传' });
        continue;
      }
      if (!this.cloudMatch(p)) continue;
      if (!this.store.isProjectLoaded(p.id)) continue;
      if (await this.isDirty(p)) {
        this.setState(p.id, 'pending');
        this.queued.add(p.id);
        dirtyFound = true;
      } else if (!s || s.status !== 'pending') {
        this.setState(p.id, 'synced');
      }
    }
    if (dirtyFound) this.restartTimer();
  }

  private async loaded(p: Project): Promise<Project | null> {
    return this.store.isProjectLoaded(p.id) ? p : this.store.loadProject(p.id);
  }

  /** Pairs local projects with cloud entries and brings each side up to date where that is safe. */
  private async reconcile(): Promise<void> {
    if (!this.available()) return;
    const claimed = new Set<string>();
    let codesRepaired = false;
    for (const listed of [...this.store.projects]) {
      if (ensureSyncCode(listed)) codesRepaired = true;
      const entry = this.list.find((e) => e.projectUid === listed.id)
        ?? this.list.find((e) => listed.syncCode && e.syncCode === listed.syncCode && !claimed.has(e.projectUid));
      const recorded = this.meta[listed.id];
      if (!entry) {
        // Its cloud copy was there at the last sync and is gone now: deleted in the cloud.
        if (recorded && recorded.syncVersion !== null && !recorded.cloudDeleted) {
          this.record(listed.id, { ...recorded, syncVersion: null, cloudDeleted: true });
        }
        continue;
      }
      claimed.add(entry.projectUid);
      const p = await this.loaded(listed);
      if (!p) continue;
      const localHash = await contentHash(p);
      const sameRecord = recorded && recorded.cloudUid === entry.projectUid && !recorded.cloudDeleted;
      if (entry.contentHash && entry.contentHash === localHash) {
        // Both sides hold the same content: the cloud's version is ours.
        this.record(p.id, { cloudUid: entry.projectUid, syncVersion: entry.syncVersion, contentHash: localHash, editHash: await editHash(p) });
        continue;
      }
      this.record(p.id, {
        cloudUid: entry.projectUid,
        syncVersion: sameRecord ? recorded.syncVersion : null,
        contentHash: sameRecord ? recorded.contentHash : '',
        ...(sameRecord && recorded.editHash ? { editHash: recorded.editHash } : {}),
      });
      const dirty = !sameRecord || (await this.isDirty(p));
      let cloudNewer: boolean;
      if (sameRecord && recorded.syncVersion !== null && entry.syncVersion !== null) {
        cloudNewer = entry.syncVersion > recorded.syncVersion;
      } else if (entry.projectUid === p.id) {
        cloudNewer = cloudTime(entry) > localTime(p) + PULL_MARGIN_MS;
      } else {
        cloudNewer = cloudTime(entry) > localTime(p);
      }
      if (cloudNewer && !dirty) {
        await this.pull(p.id, entry.projectUid);
      } else if (cloudNewer) {
        this.markConflict(p.id, entry.syncVersion, '云端与本机都有改动');
      } else if (dirty) {
        this.setState(p.id, 'pending');
        this.queued.add(p.id);
        this.restartTimer();
      }
    }
    if (codesRepaired) this.store.saveProjects();
  }

  private async applyOverview(): Promise<void> {
    if (!this.available()) return;
    try {
      const r = await this.host.api.overview();
      const all = r.projects && typeof r.projects === 'object' ? (r.projects as Record<string, Record<string, unknown>>) : {};
      for (const p of this.store.projects) {
        const match = this.cloudMatch(p);
        const uid = this.meta[p.id]?.cloudUid || match?.projectUid || p.id;
        const o = all[uid];
        if (!o || typeof o !== 'object') continue;
        const prev = this.states.get(p.id) ?? freshState(match ? 'synced' : 'local-only');
        const next: ProjectSyncState = { ...prev };
        if (o.pending) next.reviewing = true;
        if (o.textRejected && !o.pending) {
          next.syncFailed = true;
          next.message = str(o.message) || '审核未通过';
          if (!match) next.status = 'error';
        }
        if (o.coverRejected && !o.pending) {
          next.coverRejected = true;
          next.coverRejectedMessage = str(o.coverRejectedMessage) || '审核未通过';
        }
        if (!['syncing', 'pending', 'conflict'].includes(next.status) && match) next.status = 'synced';
        this.states.set(p.id, next);
      }
      this.changed();
    } catch (e) {
      this.log('审核状态读取失败', e);
    }
  }

  /** The cover review result of a project (for the cover editor's banner). */
  coverRejection(id: string): string | null {
    const s = this.states.get(id);
    return s?.coverRejected && !s.reviewing ? s.coverRejectedMessage || '审核未通过' : null;
  }

  refreshOverview(): Promise<void> {
    return this.applyOverview();
  }

  // ---- pulling ------------------------------------------------------------------------------

  /**
   * Takes the cloud copy `uid` into the local project `localId`. The open editor is written into
   * its project first; a dirty project is not replaced unless `force` (the writer chose the cloud).
   */
  async pull(localId: string, uid: string, opts: { force?: boolean } = {}): Promise<boolean> {
    this.host.flushEdits();
    const before = this.store.projects.find((x) => x.id === localId);
    if (before && !opts.force && (await this.isDirty(before))) {
      this.markConflict(localId, this.list.find((e) => e.projectUid === uid)?.syncVersion ?? null, '本机有未上传的改动');
      return false;
    }
    const r = await this.host.api.get(uid);
    if (!r.project || typeof r.project !== 'object') return false;
    this.host.flushEdits();
    const local = this.store.projects.find((x) => x.id === localId);
    if (local && !opts.force && (await this.isDirty(local))) {
      this.markConflict(localId, versionOf(r.syncVersion), '本机有未上传的改动');
      return false;
    }
    const reopen = local ? await (this.host.releaseProject?.(localId) ?? Promise.resolve(false)) : false;
    const closed = this.store.projects.find((x) => x.id === localId);
    if (reopen && closed && !opts.force && (await this.isDirty(closed))) {
      this.markConflict(localId, versionOf(r.syncVersion), '本机有未上传的改动');
      this.host.projectsReplaced?.([], true);
      return false;
    }
    const project = normaliseCloudProject(r.project as Record<string, unknown>, localId, closed?.syncCode ?? local?.syncCode, new Date(this.now()).toISOString());
    const i = this.store.projects.findIndex((x) => x.id === localId);
    if (i >= 0) this.store.projects[i] = project;
    else this.store.projects.push(project);
    this.record(localId, { cloudUid: uid, syncVersion: versionOf(r.syncVersion), contentHash: await contentHash(project), editHash: await editHash(project) });
    this.store.saveProjects();
    this.queued.delete(localId);
    this.asked.delete(localId);
    this.setState(localId, 'synced');
    this.host.projectsReplaced?.([localId], reopen);
    return true;
  }

  /** Downloads a cloud project into the local list; resolves to the local id it got. */
  async download(uid: string): Promise<string> {
    this.setMessage('正在从云端下载…');
    const entry = this.list.find((e) => e.projectUid === uid);
    const byCode = entry?.syncCode ? this.store.projects.find((p) => p.syncCode === entry.syncCode) : undefined;
    if (byCode && byCode.id !== uid) {
      if (!(await this.pull(byCode.id, uid))) throw new Error('本机副本有未上传的改动，请先处理冲突');
      await this.refresh();
      this.setMessage('已按识别码合并到本地项目');
      return byCode.id;
    }
    const localId = byCode?.id ?? uid;
    if (!(await this.pull(localId, uid))) {
      throw new Error(this.states.get(localId)?.status === 'conflict' ? '本机副本有未上传的改动，请先处理冲突' : '云端项目为空');
    }
    await this.refresh();
    this.setMessage('已下载到本机');
    return localId;
  }

  // ---- uploading ----------------------------------------------------------------------------

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private restartTimer(): void {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.uploadQueued();
    }, UPLOAD_DELAY_MS);
  }

  /** The open project changed: it waits for an upload 2500 ms after the last change. */
  projectChanged(id: string | null = this.store.currentProjectId): void {
    if (!id || !this.available()) return;
    const s = this.states.get(id);
    const m = this.meta[id];
    if (s?.status === 'conflict' || m?.cloudDeleted) {
      this.restartTimer();
      return;
    }
    if (s?.status !== 'syncing') this.setState(id, 'pending', { reviewing: s?.reviewing ?? false });
    this.queued.add(id);
    this.restartTimer();
  }

  /** A project was added here (new or imported): it is uploaded after the pause. */
  projectAdded(id: string): void {
    if (!this.available()) return;
    this.setState(id, 'pending');
    this.queued.add(id);
    this.restartTimer();
  }

  private async uploadQueued(): Promise<void> {
    for (const id of [...this.queued]) {
      if (this.uploading) return;
      this.queued.delete(id);
      if (!this.store.projects.some((p) => p.id === id)) continue;
      await this.upload(id);
    }
  }

  /** Uploads one project; false when it did not reach the cloud. `manual`: the writer asked. */
  async upload(id: string, opts: { overwrite?: boolean; manual?: boolean } = {}): Promise<boolean> {
    if (!this.available() || this.uploading) return false;
    const listed = this.store.projects.find((p) => p.id === id);
    if (!listed) return false;
    const before = this.states.get(id);
    if (before?.status === 'conflict' && !opts.overwrite) return false;
    const recorded = this.meta[id];
    if (recorded?.cloudDeleted && !opts.manual && !opts.overwrite) return false;
    this.uploading = id;
    this.changed();
    try {
      const p = await this.loaded(listed);
      if (!p) return false;
      if (ensureSyncCode(p)) this.store.saveProjects();
      const uid = recorded?.cloudUid || this.cloudMatch(p)?.projectUid || p.id;
      this.setState(id, 'syncing', { reviewing: before?.reviewing ?? false });
      this.setMessage('正在同步到云端…');
      if (p.coverImage && p.coverTransform && this.host.bakeCover) {
        try {
          if (await this.host.bakeCover(p)) this.store.saveProjects();
        } catch (e) {
          this.log('书封裁切失败', e);
        }
      }
      // What is sent and hashed is one snapshot: edits made while the request runs stay dirty.
      const snapshot = JSON.parse(JSON.stringify(p)) as Project;
      const hash = await contentHash(snapshot);
      const edits = await editHash(snapshot);
      const syncVersion = opts.overwrite
        ? (before?.conflictVersion ?? this.list.find((e) => e.projectUid === uid)?.syncVersion ?? null)
        : recorded?.cloudDeleted ? null : (recorded?.syncVersion ?? null);
      try {
        const r = await this.host.api.put(uid, { project: snapshot, syncVersion, deviceId: this.host.deviceId() });
        this.record(id, { cloudUid: str(r.projectUid) || uid, syncVersion: versionOf(r.syncVersion), contentHash: hash, editHash: edits });
        this.asked.delete(id);
        if (r.coverPending || r.moderationPending || r.code === 'COVER_MODERATION_PENDING') {
          const message = str(r.message) || '内容已提交审核，通过后在云端生效';
          this.setState(id, 'synced', { reviewing: true, message });
          this.setMessage(message);
        } else {
          this.setState(id, 'synced');
          this.setMessage('已同步到云端');
        }
        this.uploading = null;
        await this.refresh();
        const now = this.store.projects.find((x) => x.id === id);
        if (now && (await editHash(now)) !== edits) this.projectChanged(id);
        return true;
      } catch (e) {
        this.uploadFailed(id, e);
        return false;
      }
    } finally {
      if (this.uploading === id) this.uploading = null;
      this.changed();
      if (this.queued.size && this.timer === null) this.restartTimer();
    }
  }

  private markConflict(id: string, cloudVersion: number | null, message: string): void {
    this.setState(id, 'conflict', { message, conflictVersion: cloudVersion });
    this.queued.delete(id);
    this.setMessage('云端已有较新版本');
  }

  private uploadFailed(id: string, e: unknown): void {
    const err = e instanceof SyncError ? e : null;
    const data = err?.data ?? {};
    const message = str(data.message);
    const p = this.store.projects.find((x) => x.id === id);
    const match = p ? this.cloudMatch(p) : undefined;
    if (err?.status === 409) {
      this.markConflict(id, versionOf(data.syncVersion), message || '版本冲突');
      if (p && !this.asked.has(id)) {
        this.asked.add(id);
        void this.promptConflict(id);
      }
    } else if (err?.status === 410 || err?.code === 'project_deleted') {
      const m = this.meta[id];
      if (m) this.record(id, { ...m, syncVersion: null, cloudDeleted: true });
      this.setState(id, 'local-only', { message: '云端副本已删除，如需再次上传请手动上传' });
      this.setMessage(err?.message || '该项目已从云端删除');
    } else if (err?.status === 423 || err?.code === 'MODERATION_PENDING') {
      this.setState(id, match ? 'synced' : 'local-only', { message: message || '内容待人工审核', reviewing: true });
      this.setMessage(message || '内容已提交审核，通过后在云端生效');
      void this.applyOverview();
    } else if (err?.status === 422 || err?.code === 'MODERATION_BLOCKED') {
      const text = message || '云同步失败';
      this.setState(id, match ? 'synced' : 'error', { message: text, syncFailed: true });
      this.setMessage(text);
    } else {
      const text = (e instanceof Error && e.message) || '云同步失败';
      this.setState(id, 'error', { message: text, syncFailed: true });
      this.setMessage(text);
    }
  }

  /** Puts a conflict to the writer; "later" leaves it (and automatic uploads) suspended. */
  async promptConflict(id: string): Promise<ConflictChoice> {
    const p = this.store.projects.find((x) => x.id === id);
    if (!p || this.states.get(id)?.status !== 'conflict') return 'later';
    this.asked.add(id);
    const choice = await this.host.askConflict(p);
    await this.resolveConflict(id, choice);
    return choice;
  }

  async resolveConflict(id: string, choice: ConflictChoice): Promise<boolean> {
    if (choice === 'later' || this.states.get(id)?.status !== 'conflict') return false;
    const p = this.store.projects.find((x) => x.id === id);
    if (!p) return false;
    const uid = this.meta[id]?.cloudUid || this.cloudMatch(p)?.projectUid || id;
    if (choice === 'cloud') {
      try {
        const ok = await this.pull(id, uid, { force: true });
        if (ok) this.setMessage('已从云端拉取最新版本');
        return ok;
      } catch (e) {
        this.setMessage((e instanceof Error && e.message) || '云同步失败');
        return false;
      }
    }
    return this.upload(id, { overwrite: true, manual: true });
  }

  /** Uploads the open project at once. */
  async uploadCurrent(): Promise<boolean> {
    const id = this.store.currentProjectId;
    if (!id || !this.store.projects.some((p) => p.id === id)) throw new Error('未打开项目');
    this.cancelTimer();
    this.queued.delete(id);
    const s = this.states.get(id);
    if (s?.status === 'conflict') {
      this.asked.delete(id);
      return (await this.promptConflict(id)) !== 'later' && this.states.get(id)?.status !== 'conflict';
    }
    return this.upload(id, { manual: true });
  }

  async uploadAll(): Promise<{ done: number; total: number }> {
    if (!this.available()) throw new Error('云同步未启用或未登录');
    this.setMessage('正在上传全部本地项目…');
    const ids = this.store.projects.map((p) => p.id);
    let done = 0;
    for (const id of ids) if (await this.upload(id, { manual: true })) done += 1;
    await this.refresh();
    this.setMessage(`已同步 ${done}/${ids.length} 个项目`);
    return { done, total: ids.length };
  }

  // ---- deleting -----------------------------------------------------------------------------

  async deleteCloud(uid: string): Promise<void> {
    await this.host.api.remove(uid);
    for (const [id, m] of Object.entries(this.meta)) {
      if (m.cloudUid === uid) this.forget(id);
    }
    if (this.states.has(uid)) this.forget(uid);
    await this.refresh();
    this.setMessage('已从云端删除');
  }

  /**
   * Removes the local copy of a paired project once the cloud holds exactly its content: after a
   * confirmed upload or when both hashes agree. Otherwise the project stays and the error says why.
   */
  async deleteLocal(id: string): Promise<void> {
    const listed = this.store.projects.find((p) => p.id === id);
    if (!listed) return;
    this.host.flushEdits();
    const p = await this.loaded(listed);
    if (!p) throw new Error('项目内容尚未载入，本地副本已保留');
    if (typeof navigator !== 'undefined' && navigator.onLine === false) {
      throw new Error('当前离线，无法确认云端已保存最新内容，本地副本已保留');
    }
    const hash = await contentHash(p);
    const before = this.meta[id];
    let safe = Boolean(before?.contentHash && !(await this.isDirty(p)) && before.syncVersion !== null && !before.cloudDeleted
      && this.states.get(id)?.status !== 'conflict');
    if (safe) {
      // Our record says so: the cloud must still hold that version.
      await this.refresh();
      const entry = this.list.find((e) => e.projectUid === before!.cloudUid);
      safe = Boolean(entry && (entry.syncVersion === before!.syncVersion || (entry.contentHash && entry.contentHash === hash)));
    }
    if (!safe) {
      const uploaded = await this.upload(id, { manual: true });
      const after = this.meta[id];
      safe = uploaded && after?.contentHash === (await contentHash(p));
      if (!safe) {
        const why = this.states.get(id)?.status === 'conflict'
          ? '云端有其它设备的较新版本，请先处理冲突'
          : (this.states.get(id)?.message || '无法连接云端');
        throw new Error(`未能确认云端已保存最新内容（${why}），本地副本已保留`);
      }
      await this.refresh();
    }
    this.forget(id);
    this.store.removeProject(id);
  }

  /** A local project was deleted outright: its pairing goes with it. */
  forgetProject(id: string): void {
    if (this.meta[id] || this.states.has(id)) this.forget(id);
  }
}
