// The project list kept as records in IndexedDB (layout in records.ts): reading the list for the
// first screen, reading a project's chapters when it is needed, writing what changed since the
// last commit, moving a list of the older single-record layout over, and taking over what other
// windows committed. ProjectStore drives it; it never touches the page.

import type { Project } from '../model';
import type { KvBackend, KvWrite } from './backend';
import { PROJECTS_KEY } from './keys';
import {
  LIBRARY_FORMAT, LIBRARY_KEY, StoredProject, allMarks, entriesOfPacks, fieldKey, isLibraryIndex, isRecord, noMarks,
  packKey, packOf, planProject, projectFromHead, projectPrefix, readEntries, readEntry, readHead, shapeKey, versionKey,
  type DirtyMarks, type LibraryIndex, type ProjectChange, type ProjectPlan,
} from './records';

type Rec = Record<string, unknown>;

/** A project in the list whose records could not be read: it stays in the index, untouched. */
export interface KeptProject {
  id: string;
  v: string;
}

export interface LibraryRead {
  projects: Project[];
  /** Projects whose records are damaged (left in the database as they are). */
  kept: KeptProject[];
  /** The index itself could not be read; its value, to keep as a backup. */
  unreadableIndex?: { value: unknown };
}

export interface CommitBatch {
  write: KvWrite;
  /** Makes the stored state what the batch wrote (after it is durable). */
  committed(): void;
  /** Projects whose changes must be compared again after a failure. */
  projectIds: string[];
}

/** The error the `outlines` of a project throws while its chapters are still being read. */
export class OutlinesNotLoadedError extends Error {
  constructor(name: string) {
    super(`项目「${name}」的章节仍在载入，请稍候再试`);
    this.name = 'OutlinesNotLoadedError';
  }
}

export class RecordLibrary {
  private readonly stored = new Map<string, StoredProject>();
  private storedOrder: string[] = [];
  private kept: KeptProject[] = [];
  private readonly unloaded = new WeakSet<Project>();
  private marks = new Map<string, DirtyMarks>();
  private compareAll = false;
  private counter = 0;

  constructor(private readonly backend: KvBackend, private readonly windowId: string) {}

  // ---- reading ----------------------------------------------------------------------------

  /** Whether the database holds a list in this layout. */
  async hasIndex(): Promise<boolean> {
    return (await this.backend.read(LIBRARY_KEY)) !== undefined;
  }

  /**
   * Reads the list: every project's fields, and the chapters only of the projects in `withOutlines`
   * (the others' `outlines` come later, see loadOutlines).
   */
  async read(withOutlines: ReadonlySet<string>): Promise<LibraryRead> {
    const index = await this.backend.read(LIBRARY_KEY);
    if (!isLibraryIndex(index)) return { projects: [], kept: [], unreadableIndex: { value: index } };
    const projects: Project[] = [];
    this.kept = [];
    this.storedOrder = [];
    for (const { id, v } of index.projects) {
      const whole = withOutlines.has(id);
      const records = await this.backend.readPrefix(whole ? projectPrefix(id) : versionKey(id));
      const project = this.projectFrom(records, id, whole);
      if (project) {
        projects.push(project);
        this.storedOrder.push(id);
      } else {
        this.kept.push({ id, v });
      }
    }
    return { projects, kept: [...this.kept] };
  }

  /** Whether the project's chapters are in memory. */
  isLoaded(project: Project): boolean {
    return !this.unloaded.has(project);
  }

  /**
   * Reads the chapters of a project whose `outlines` were left out. Resolves to the project that
   * now stands for it: the same object, or a new one when another window changed it meanwhile
   * (null when it was deleted there or its records are damaged).
   */
  async loadOutlines(project: Project): Promise<Project | null> {
    if (!this.unloaded.has(project)) return project;
    const id = project.id;
    const records = await this.backend.readPrefix(projectPrefix(id));
    if (!this.unloaded.has(project)) return project;
    const stored = this.stored.get(id);
    const head = readHead(records, id);
    if (!stored || !head) return null;
    if (head.v !== stored.v || !head.shape.entries) return this.projectFrom(records, id, true);
    const entries = readEntries(records, id, head.shape.entries, stored);
    if (!entries) return null;
    Object.defineProperty(project, 'outlines', { value: entries, writable: true, enumerable: true, configurable: true });
    this.unloaded.delete(project);
    return project;
  }

  private projectFrom(records: ReadonlyArray<[string, unknown]>, id: string, whole: boolean): Project | null {
    const head = readHead(records, id);
    if (!head) return null;
    const stored = new StoredProject();
    stored.takeHead(head.v, head.shape, head.fields);
    let entries: Rec[] | null = null;
    if (whole && head.shape.entries) {
      entries = readEntries(records, id, head.shape.entries, stored);
      if (!entries) return null;
    }
    let project: Project;
    try {
      project = projectFromHead(head, (rec) => {
        if (entries) rec.outlines = entries;
        else this.leaveOutlinesOut(rec);
      });
    } catch {
      return null;
    }
    if (project.id !== id) return null;
    if (!whole && head.shape.entries) this.unloaded.add(project);
    this.stored.set(id, stored);
    return project;
  }

  /** `outlines` as a placeholder at its place in the key order: reading it throws, assigning it replaces it. */
  private leaveOutlinesOut(rec: Rec): void {
    Object.defineProperty(rec, 'outlines', {
      enumerable: true,
      configurable: true,
      get: () => { throw new OutlinesNotLoadedError(String(rec.name ?? '')); },
      set: (value: unknown) => {
        Object.defineProperty(rec, 'outlines', { value, writable: true, enumerable: true, configurable: true });
        this.unloaded.delete(rec as Project);
      },
    });
  }

  /** A project rebuilt from what is stored for it (for a repair that failed half-way). */
  storedCopy(id: string): Project | null {
    const stored = this.stored.get(id);
    if (!stored || stored.v === null) return null;
    const entries = stored.order?.map((n) => readEntry(stored.entries.get(n))?.entry);
    if (entries?.some((e) => e === undefined)) return null;
    try {
      return projectFromHead({ shape: { keys: stored.keys, entries: stored.order }, fields: stored.fields }, (rec) => { rec.outlines = entries; });
    } catch {
      return null;
    }
  }

  // ---- writing ----------------------------------------------------------------------------

  /** Marks a whole project (or with `entry`, only that outline entry and `modifiedAt`) to compare at the next commit. */
  mark(projectId: string, entry?: object): void {
    const marks = this.marks.get(projectId) ?? noMarks();
    if (entry) {
      marks.fields.add('modifiedAt');
      marks.entries.add(entry);
    } else {
      marks.all = true;
    }
    this.marks.set(projectId, marks);
  }

  /** The next commit compares every project and the list itself. */
  markList(): void {
    this.compareAll = true;
  }

  /** Whether anything is marked for the next commit. */
  hasMarks(): boolean {
    return this.compareAll || this.marks.size > 0;
  }

  /**
   * The records that differ between `projects` and the database, as one write, or null when
   * nothing does. Takes the marks; `extra` (backups) joins the same transaction.
   */
  buildCommit(projects: readonly Project[], extra?: KvWrite): CommitBatch | null {
    const marks = this.marks;
    const compareAll = this.compareAll;
    this.marks = new Map();
    this.compareAll = false;
    const version = `${this.windowId}.${Date.now().toString(36)}.${(this.counter += 1)}`;
    const plans: Array<[string, ProjectPlan]> = [];
    const write = { put: [...(extra?.put ?? [])], remove: [...(extra?.remove ?? [])], removePrefix: [...(extra?.removePrefix ?? [])] };
    const changes: Record<string, ProjectChange> = {};
    const ids: string[] = [];
    const seen = new Set<string>();
    try {
      for (const project of projects) {
        if (seen.has(project.id)) continue;
        seen.add(project.id);
        ids.push(project.id);
        const stored = this.stored.get(project.id) ?? new StoredProject();
        const projectMarks = compareAll || stored.v === null ? allMarks() : marks.get(project.id);
        if (!projectMarks) continue;
        const plan = planProject(project, stored, projectMarks, !this.unloaded.has(project));
        if (!plan) continue;
        plans.push([project.id, plan]);
        changes[project.id] = plan.change;
        write.put.push(...plan.put, [versionKey(project.id), { v: version }]);
        write.remove.push(...plan.remove);
        if (!this.stored.has(project.id)) this.stored.set(project.id, stored);
      }
    } catch (error) {
      this.restoreMarks(marks, compareAll);
      throw error;
    }
    const keptIds = new Set(this.kept.map((k) => k.id));
    const removed = this.storedOrder.filter((id) => !seen.has(id) && !keptIds.has(id));
    for (const id of removed) write.removePrefix.push(projectPrefix(id));
    const order = ids.filter((id) => !keptIds.has(id));
    const listChanged = order.length !== this.storedOrder.length || order.some((id, i) => id !== this.storedOrder[i]);
    if (plans.length === 0 && !listChanged && (extra?.put.length ?? 0) === 0) return null;

    const versions = new Map(plans.map(([id]) => [id, version]));
    const index: LibraryIndex = {
      format: LIBRARY_FORMAT,
      projects: [
        ...order.map((id) => ({ id, v: versions.get(id) ?? this.stored.get(id)?.v ?? version })),
        ...this.kept,
      ],
      changes,
    };
    write.put.push([LIBRARY_KEY, index]);
    return {
      write,
      projectIds: plans.map(([id]) => id),
      committed: () => {
        for (const [, plan] of plans) plan.apply(version);
        for (const id of removed) this.stored.delete(id);
        this.storedOrder = order;
      },
    };
  }

  /** A commit failed: its projects are compared whole at the next one. */
  failed(batch: CommitBatch): void {
    for (const id of batch.projectIds) this.mark(id);
    this.compareAll = true;
  }

  private restoreMarks(marks: Map<string, DirtyMarks>, compareAll: boolean): void {
    for (const id of marks.keys()) this.mark(id);
    this.compareAll ||= compareAll;
  }

  // ---- other windows ----------------------------------------------------------------------

  /** The stored index, or null when it cannot be read. */
  async readIndex(): Promise<LibraryIndex | null> {
    const index = await this.backend.read(LIBRARY_KEY);
    return isLibraryIndex(index) ? index : null;
  }

  /** Whether this window's copy of a project holds changes it has not stored yet. */
  differsFromStored(project: Project): boolean {
    const stored = this.stored.get(project.id);
    if (!stored || stored.v === null || this.unloaded.has(project)) return false;
    try {
      return planProject(project, stored, allMarks(), true) !== null;
    } catch {
      return true;
    }
  }

  /** The version this window knows for a project (null: never stored or read here). */
  knownVersion(id: string): string | null {
    return this.stored.get(id)?.v ?? null;
  }

  /** Whether this window stored or read `id` at some point (so its absence means a deletion). */
  wasStored(id: string): boolean {
    return this.stored.get(id)?.v != null;
  }

  /**
   * Reads a project another window committed as version `v`: only the changed records when this
   * window holds the version the change started from, else the whole project. Returns the project
   * as stored now (reusing `own`'s unchanged entry objects), or null when it cannot be read.
   */
  async readChanged(id: string, v: string, change: ProjectChange | undefined, own: Project | null): Promise<Project | null> {
    const stored = this.stored.get(id);
    const partial = stored && own && !this.unloaded.has(own) && change && change.from !== null && change.from === stored.v;
    if (partial) {
      const packs = [...new Set(change.entries.map(packOf))];
      const keys = [versionKey(id), shapeKey(id), ...change.fields.map((f) => fieldKey(id, f)), ...packs.map((k) => packKey(id, k))];
      const values = await this.backend.readMany(keys);
      const project = isRecord(values[0]) && values[0].v === v ? this.applyChange(id, v, change, values, own) : null;
      if (project) return project;
    }
    const whole = !own || !this.unloaded.has(own);
    const records = await this.backend.readPrefix(whole ? projectPrefix(id) : versionKey(id));
    const fresh = this.projectFrom(records, id, whole);
    if (fresh) this.noteStored(id);
    return fresh;
  }

  private applyChange(id: string, v: string, change: ProjectChange, values: unknown[], own: Project): Project | null {
    const stored = this.stored.get(id)!;
    const shape = values[1];
    if (!isRecord(shape) || !Array.isArray(shape.keys)) return null;
    const fields = new Map(stored.fields);
    let at = 2;
    for (const field of change.fields) {
      const text = values[at];
      at += 1;
      if (typeof text === 'string') fields.set(field, text);
      else fields.delete(field);
    }
    const next = new StoredProject();
    next.takeHead(v, { keys: shape.keys as string[], entries: (shape.entries ?? null) as number[] | null }, fields);
    const changedEntries = entriesOfPacks(values.slice(at), new Set(change.entries));
    if (changedEntries.size !== change.entries.length) return null;
    const ownEntries = Array.isArray(own.outlines) ? own.outlines : [];
    const ownByNumber = new Map<number, object>();
    for (const entry of ownEntries) {
      const n = isRecord(entry) ? stored.byEntry.get(entry) : undefined;
      if (n !== undefined && !ownByNumber.has(n)) ownByNumber.set(n, entry);
    }
    const entries: Rec[] = [];
    for (const n of next.order ?? []) {
      const snap = stored.entries.get(n);
      const reused = ownByNumber.get(n);
      if (!changedEntries.has(n) && snap && reused) {
        next.knowEntry(n, reused, snap);
        entries.push(reused as Rec);
        continue;
      }
      const read = readEntry(changedEntries.get(n) ?? snap);
      if (!read) return null;
      next.knowEntry(n, read.entry, read.snap);
      entries.push(read.entry);
    }
    let project: Project;
    try {
      project = projectFromHead({ shape: { keys: next.keys, entries: next.order }, fields: next.fields }, (rec) => { rec.outlines = entries; });
    } catch {
      return null;
    }
    this.stored.set(id, next);
    this.noteStored(id);
    return project;
  }

  /** After a reload: the list as the database has it now (ids in index order). */
  takeIndex(index: LibraryIndex, readable: ReadonlySet<string>): void {
    this.storedOrder = index.projects.map((p) => p.id).filter((id) => readable.has(id));
    this.kept = index.projects.filter((p) => !readable.has(p.id));
    const listed = new Set(index.projects.map((p) => p.id));
    for (const id of [...this.stored.keys()]) if (!listed.has(id) && this.stored.get(id)?.v !== null) this.stored.delete(id);
  }

  private noteStored(id: string): void {
    if (!this.storedOrder.includes(id)) this.storedOrder.push(id);
  }

  // ---- moving the single-record list over ---------------------------------------------------

  /**
   * Writes `projects` (read from the single-record list) as records in one transaction, reads
   * them back and compares. Only then does a second transaction remove the old record. Resolves
   * false, with the new records removed again, when anything fails; the old record stays.
   */
  async migrate(projects: Project[], backup?: readonly [string, unknown]): Promise<boolean> {
    const expected = JSON.stringify(projects);
    const batch = (() => {
      this.markList();
      return this.buildCommit(projects, backup ? { put: [backup] } : undefined);
    })();
    if (!batch) return true;
    try {
      await this.backend.write(batch.write);
      batch.committed();
      const check = new RecordLibrary(this.backend, this.windowId);
      const read = await check.read(new Set(projects.map((p) => p.id)));
      if (read.kept.length > 0 || read.unreadableIndex || JSON.stringify(read.projects) !== expected) {
        throw new Error('迁移后读回的项目与原列表不一致');
      }
      await this.backend.write({ put: [], remove: [PROJECTS_KEY] });
      return true;
    } catch (error) {
      await this.backend.write({ put: [], remove: [LIBRARY_KEY], removePrefix: projects.map((p) => projectPrefix(p.id)) }).catch(() => undefined);
      this.stored.clear();
      this.storedOrder = [];
      throw error;
    }
  }
}
