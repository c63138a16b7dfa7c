// An in-memory cloud with the service's version rules, and a project list standing in for the
// page's store, for the sync engine's tests.

import { createProject, type Project } from '../../../../src/core/model';
import { SyncError, type SyncApi } from '../../../../src/features/cloud/sync/api';
import { contentHash } from '../../../../src/features/cloud/sync/hash';
import { SyncEngine, type ConflictChoice, type SyncHost } from '../../../../src/features/cloud/sync/engine';

interface Stored { project: Record<string, unknown>; version: number; hash: string; updatedAt: string; deleted: boolean }

export class FakeCloud {
  readonly rows = new Map<string, Stored>();
  readonly puts: Array<{ uid: string; syncVersion: number | null; name: string }> = [];
  gets = 0;
  offline = false;
  /** Set to hold the next PUT until the test releases it. */
  hold: { release: () => void } | null = null;
  private holdNext = false;

  holdNextPut(): void {
    this.holdNext = true;
  }

  async seed(uid: string, project: Project, version: number, updatedAt = project.modifiedAt): Promise<void> {
    const copy = JSON.parse(JSON.stringify(project)) as Record<string, unknown>;
    this.rows.set(uid, { project: copy, version, hash: await contentHash(copy), updatedAt, deleted: false });
  }

  private check(): void {
    if (this.offline) throw new SyncError('无法连接后端', 0, 'network', {});
  }

  api(): SyncApi {
    const api = {
      status: async () => { this.check(); return { enabled: true }; },
      prefs: async () => { this.check(); return { prefs: { localStorage: {}, navCollapsed: null } }; },
      projects: async () => {
        this.check();
        return {
          projects: [...this.rows.entries()].filter(([, r]) => !r.deleted).map(([uid, r]) => ({
            projectUid: uid, syncCode: r.project.syncCode ?? null, name: r.project.name, clientModifiedAt: r.project.modifiedAt,
            updatedAt: r.updatedAt, syncVersion: r.version, contentHash: r.hash,
          })),
        };
      },
      overview: async () => ({ projects: {} }),
      get: async (uid: string) => {
        this.check();
        this.gets += 1;
        const r = this.rows.get(uid);
        if (!r || r.deleted) throw new SyncError('云端项目不存在', 404, 'project_not_found', {});
        return { project: JSON.parse(JSON.stringify(r.project)), syncVersion: r.version, contentHash: r.hash };
      },
      put: async (uid: string, body: { project: unknown; syncVersion: number | null }) => {
        this.check();
        const project = JSON.parse(JSON.stringify(body.project)) as Record<string, unknown>;
        this.puts.push({ uid, syncVersion: body.syncVersion, name: String(project.name) });
        if (this.holdNext) {
          this.holdNext = false;
          await new Promise<void>((release) => { this.hold = { release }; });
        }
        const hash = await contentHash(project);
        const head = this.rows.get(uid);
        const expected = body.syncVersion;
        if (head && !head.deleted) {
          if (head.hash === hash && (expected === null || expected === head.version)) {
            return { projectUid: uid, syncVersion: head.version, contentHash: hash };
          }
          if (expected === null || expected !== head.version) {
            throw new SyncError('云端已有较新版本', 409, 'version_conflict', { message: '版本冲突', syncVersion: head.version });
          }
        } else if (head?.deleted && expected !== null) {
          throw new SyncError('该项目已从云端删除', 410, 'project_deleted', {});
        }
        const version = (head?.version ?? 0) + 1;
        this.rows.set(uid, { project, version, hash, updatedAt: new Date().toISOString(), deleted: false });
        return { projectUid: uid, syncVersion: version, contentHash: hash };
      },
      remove: async (uid: string) => {
        this.check();
        const r = this.rows.get(uid);
        if (r) r.deleted = true;
        return {};
      },
    };
    return api as unknown as SyncApi;
  }
}

export class FakeStore {
  projects: Project[] = [];
  currentProjectId: string | null = null;
  saves = 0;
  saveProjects(): void { this.saves += 1; }
  removeProject(id: string): boolean {
    const i = this.projects.findIndex((p) => p.id === id);
    if (i < 0) return false;
    this.projects.splice(i, 1);
    if (this.currentProjectId === id) this.currentProjectId = null;
    return true;
  }
  isProjectLoaded(): boolean { return true; }
  async loadProject(id: string): Promise<Project | null> { return this.projects.find((p) => p.id === id) ?? null; }
}

export function project(name: string, modifiedAt = '2026-03-01T10:00:00.000Z'): Project {
  const p = createProject(name);
  p.modifiedAt = modifiedAt;
  p.createdAt = modifiedAt;
  return p;
}

export interface Harness {
  cloud: FakeCloud;
  store: FakeStore;
  engine: SyncEngine;
  asked: string[];
  flushes: number;
  answer: ConflictChoice;
}

export function harness(extra: Partial<SyncHost> = {}): Harness {
  const h = { cloud: new FakeCloud(), store: new FakeStore(), asked: [] as string[], flushes: 0, answer: 'later' as ConflictChoice } as Harness;
  h.engine = new SyncEngine({
    store: h.store,
    api: h.cloud.api(),
    signedIn: () => true,
    deviceId: () => 'device-a',
    flushEdits: () => { h.flushes += 1; },
    askConflict: async (p) => { h.asked.push(p.id); return h.answer; },
    log: () => {},
    ...extra,
  });
  return h;
}
