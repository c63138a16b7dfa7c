/**
 * Chapter snapshots: copies of a chapter's text kept in this installation's IndexedDB (database
 * `vellam_snapshots_v1`), apart from the project record, so neither the project store nor cloud
 * sync ever carries them. Keys sort by chapter and time: `snap/{projectId}/{chapterId}/{time}-{n}`.
 * Each chapter keeps its newest `SNAPSHOTS_PER_CHAPTER`; taking one more drops the oldest in the
 * same write. Without IndexedDB the snapshots live in memory for the life of the page.
 */
import type { ChapterRewriteKind } from '../../../core/shell/contributions';
import { IndexedDbBackend, type KvBackend, type KvWrite } from '../../../core/store';

export const SNAPSHOT_DB_NAME = 'vellam_snapshots_v1';
export const SNAPSHOTS_PER_CHAPTER = 30;

export type SnapshotKind = 'manual' | ChapterRewriteKind;

export interface ChapterSnapshot {
  id: string;
  projectId: string;
  chapterId: string;
  /** The chapter's title when the snapshot was taken. */
  chapterTitle: string;
  name: string;
  kind: SnapshotKind;
  createdAt: string;
  text: string;
}

/** The name an automatic snapshot gets: what was about to happen. */
export const KIND_NAMES: Record<SnapshotKind, string> = {
  manual: '手动快照',
  format: '一键排版前',
  replaceAll: '全部替换前',
  correction: '应用校对前',
  merge: '合并章节前',
  mirror: '采用镜像文件前',
  importOverlay: '导入覆盖前',
  restore: '恢复快照前',
};

const chapterPrefix = (projectId: string, chapterId: string) => `snap/${projectId}/${chapterId}/`;

function isSnapshot(v: unknown): v is ChapterSnapshot {
  const s = v as ChapterSnapshot | null;
  return typeof s === 'object' && s !== null && typeof s.id === 'string' && typeof s.text === 'string' && typeof s.createdAt === 'string';
}

/** A backend in memory, for pages without IndexedDB. */
export class MemoryBackend implements KvBackend {
  readonly kind = 'localstorage' as const;
  private readonly map = new Map<string, unknown>();
  async read(key: string): Promise<unknown> { return this.map.get(key); }
  async readMany(keys: readonly string[]): Promise<unknown[]> { return keys.map((k) => this.map.get(k)); }
  async readPrefix(prefix: string): Promise<Array<[string, unknown]>> {
    return [...this.map.entries()].filter(([k]) => k.startsWith(prefix)).sort(([x], [y]) => (x < y ? -1 : x > y ? 1 : 0));
  }
  async write(change: KvWrite): Promise<void> {
    for (const key of change.remove ?? []) this.map.delete(key);
    for (const prefix of change.removePrefix ?? []) for (const k of [...this.map.keys()]) if (k.startsWith(prefix)) this.map.delete(k);
    for (const [key, value] of change.put) this.map.set(key, structuredClone(value));
  }
  close(): void {}
}

export interface NewSnapshot {
  projectId: string;
  chapterId: string;
  chapterTitle: string;
  name?: string;
  kind: SnapshotKind;
  text: string;
}

export class SnapshotStore {
  private backend: Promise<KvBackend> | null = null;
  private seq = 0;
  /** Writes run one after another, so a cap counts the snapshot written just before. */
  private tail: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly open: () => Promise<KvBackend> = openSnapshotBackend,
    private readonly perChapter = SNAPSHOTS_PER_CHAPTER,
    private readonly now: () => Date = () => new Date(),
  ) {}

  private kv(): Promise<KvBackend> {
    this.backend ??= this.open();
    return this.backend;
  }

  /** The chapter's snapshots, newest first. */
  async list(projectId: string, chapterId: string): Promise<ChapterSnapshot[]> {
    await this.tail.catch(() => undefined);
    const entries = await (await this.kv()).readPrefix(chapterPrefix(projectId, chapterId));
    return entries.map(([, v]) => v).filter(isSnapshot).reverse();
  }

  /**
   * Keeps a copy of the text. An automatic snapshot of a text equal to the chapter's newest one
   * is not taken again (resolves to that one). Rejects with the storage's error; nothing older is
   * dropped then.
   */
  add(input: NewSnapshot): Promise<ChapterSnapshot> {
    const run = this.tail.catch(() => undefined).then(async () => {
      const kv = await this.kv();
      const prefix = chapterPrefix(input.projectId, input.chapterId);
      const existing = await kv.readPrefix(prefix);
      const newest = existing[existing.length - 1]?.[1];
      if (input.kind !== 'manual' && isSnapshot(newest) && newest.text === input.text) return newest;
      const at = this.now();
      const id = `${at.toISOString()}-${String(++this.seq).padStart(4, '0')}`;
      const snapshot: ChapterSnapshot = {
        id,
        projectId: input.projectId,
        chapterId: input.chapterId,
        chapterTitle: input.chapterTitle,
        name: input.name?.trim() || KIND_NAMES[input.kind],
        kind: input.kind,
        createdAt: at.toISOString(),
        text: input.text,
      };
      const over = existing.length + 1 - this.perChapter;
      await kv.write({ put: [[prefix + id, snapshot]], remove: over > 0 ? existing.slice(0, over).map(([k]) => k) : [] });
      return snapshot;
    });
    this.tail = run;
    return run;
  }

  async remove(snapshot: Pick<ChapterSnapshot, 'projectId' | 'chapterId' | 'id'>): Promise<void> {
    const kv = await this.kv();
    await kv.write({ put: [], remove: [chapterPrefix(snapshot.projectId, snapshot.chapterId) + snapshot.id] });
  }

  /** Drops every snapshot of a project (the project was deleted). */
  async removeProject(projectId: string): Promise<void> {
    const kv = await this.kv();
    await kv.write({ put: [], removePrefix: [`snap/${projectId}/`] });
  }
}

async function openSnapshotBackend(): Promise<KvBackend> {
  try {
    if (typeof indexedDB === 'undefined') throw new Error('IndexedDB 不可用');
    return await IndexedDbBackend.open(indexedDB, SNAPSHOT_DB_NAME);
  } catch (e) {
    console.warn('[snapshots] 无法使用 IndexedDB，快照仅保留到关闭页面', e);
    return new MemoryBackend();
  }
}

/** Size shown in the list: characters by the app's counting rule. */
export function snapshotSize(s: ChapterSnapshot): number {
  return s.text.length;
}
