/**
 * The mirror as the page runs it: the chosen folder, the pending writes of the open project
 * (debounced after each change, flushed on chapter switch, on leaving and when the page hides),
 * reading back on opening a project or a chapter, and the lapsed-permission state the banner shows.
 */
import { readAppSettings, writeAppSettings } from '../../../core/shell';
import { store } from '../../../core/store';
import type { Project } from '../../../core/model';
import { normaliseFormat } from './formats';
import { ChapterMirror } from './mirror';
import { localRecordStore } from './records';
import { loadRoot, pickRoot, type PickOutcome, type Root, type RootEnv } from './root';

export const WRITE_DELAY_MS = 800;

export interface MirrorService {
  readonly mirror: ChapterMirror;
  enabled(): boolean;
  /** The folder's permission lapsed (or the folder is gone): writes and reads stop until fixed. */
  lapsed(): boolean;
  onStateChange(listener: () => void): () => void;
  /** A change of the open project: its files are written after a pause. */
  changed(): void;
  /** Writes what waits now; resolves when written. */
  flushWrites(): Promise<void>;
  refreshProject(project: Project): Promise<string[]>;
  refreshChapter(project: Project, chapterId: string): Promise<string[]>;
  choose(): Promise<PickOutcome>;
  /** Asks again for a lapsed browser permission; true when the mirror works again. */
  regain(): Promise<boolean>;
  setFormat(id: string): void;
}

export function createMirrorService(env: RootEnv): MirrorService {
  let root: Root | null = null;
  let rootLoaded: Promise<Root | null> | null = null;
  let lapsed = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pendingProject: string | null = null;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => { try { l(); } catch (e) { console.warn('[mirror] 状态监听失败', e); } });
  const setLapsed = (v: boolean) => {
    if (lapsed !== v) {
      lapsed = v;
      notify();
    }
  };
  const enabled = () => readAppSettings().novelBodyStorageEnabled;
  const currentRoot = () => {
    rootLoaded ??= loadRoot(env).then((r) => (root = r));
    return rootLoaded;
  };

  const mirror = new ChapterMirror({
    async folder() {
      if (!enabled()) return null;
      const r = await currentRoot();
      if (!r) return null;
      const usable = await r.folder.usable().catch(() => false);
      setLapsed(!usable);
      return usable ? r.folder : null;
    },
    rootId: () => root?.id ?? null,
    format: () => normaliseFormat(readAppSettings().novelBodyFileFormat),
    records: localRecordStore(),
  });

  const writePending = async () => {
    if (timer) clearTimeout(timer);
    timer = null;
    const id = pendingProject;
    pendingProject = null;
    const project = id ? store.projects.find((p) => p.id === id) : null;
    if (!project) return;
    const adopted = await mirror.sync(project);
    if (adopted.length && store.currentProjectId === project.id) store.touchProject();
  };

  return {
    mirror,
    enabled,
    lapsed: () => lapsed,
    onStateChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    changed() {
      if (!enabled() || !store.currentProjectId) return;
      if (pendingProject && pendingProject !== store.currentProjectId) void writePending();
      pendingProject = store.currentProjectId;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => { void writePending().catch((e: unknown) => console.warn('[mirror] 写入失败', e)); }, WRITE_DELAY_MS);
    },
    flushWrites: () => writePending().catch((e: unknown) => console.warn('[mirror] 写入失败', e)),
    async refreshProject(project) {
      if (!enabled()) return [];
      await writePending();
      return mirror.refresh(project);
    },
    async refreshChapter(project, chapterId) {
      if (!enabled()) return [];
      await writePending();
      return mirror.refresh(project, [chapterId]);
    },
    async choose() {
      const outcome = await pickRoot(env);
      if (outcome.kind !== 'picked') return outcome;
      root = outcome.root;
      rootLoaded = Promise.resolve(root);
      writeAppSettings({ novelBodyStorageEnabled: true, novelBodyStoragePathLabel: root.name || '已选文件夹' });
      setLapsed(false);
      const project = store.currentProject();
      if (project) await mirror.sync(project, { force: true }).catch((e: unknown) => console.warn('[mirror] 写入失败', e));
      notify();
      return outcome;
    },
    async regain() {
      const r = await currentRoot();
      const ok = Boolean(r && (await r.folder.regain?.()) && (await r.folder.usable()));
      setLapsed(!ok);
      if (ok) {
        const project = store.currentProject();
        if (project) await mirror.sync(project);
      }
      return ok;
    },
    setFormat(id) {
      writeAppSettings({ novelBodyFileFormat: normaliseFormat(id) });
      notify();
    },
  };
}
