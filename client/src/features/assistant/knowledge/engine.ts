// The knowledge engine (C++ compiled to WebAssembly): one text index per project, kept in step
// with the entry lists incrementally. Retrieval is synchronous, so until the module has loaded
// (or when it cannot load) the page-side scorer answers with the same rule.

import type { KnowledgeEngine, KnowledgeIndex } from '@engine-wasm/knowledge.mjs';
import { pageScorer, type TextScorer } from './scoring';
import type { KnowledgeEntry } from './types';

let engine: KnowledgeEngine | null = null;
let loading: Promise<KnowledgeEngine | null> | null = null;

/** Loads the module once; resolves to null (and logs) when it cannot load. */
export function loadKnowledgeEngine(): Promise<KnowledgeEngine | null> {
  loading ??= (async () => {
    try {
      const [{ default: wasmUrl }, mod] = await Promise.all([
        import('@engine-wasm/knowledge.wasm?url'),
        import('@engine-wasm/knowledge.mjs'),
      ]);
      const loaded = await mod.default({ locateFile: (file: string) => (file.endsWith('.wasm') ? wasmUrl : file) });
      useKnowledgeEngine(loaded);
      return loaded;
    } catch (e) {
      console.warn('[小栖] 检索引擎加载失败，改用页面内检索', e);
      loading = null;
      return null;
    }
  })();
  return loading;
}

interface SlotState {
  slot: number;
  title: string;
  searchText: string;
  /** The last sync that saw this entry. */
  seen: number;
}

/** Entries unseen for this many syncs leave the index (another scope's chapters, deleted records). */
const SWEEP_AFTER = 64;

/** One project's index and what each of its slots holds. */
class ProjectIndex {
  readonly index: KnowledgeIndex;
  private readonly slots = new Map<string, SlotState>();
  private free: number[] = [];
  private next = 0;
  private tick = 0;

  constructor(e: KnowledgeEngine) {
    this.index = new e.KnowledgeIndex();
  }

  /** Puts the entries whose title or text changed; returns their slots in entry order. */
  sync(entries: readonly KnowledgeEntry[]): Int32Array {
    const tick = ++this.tick;
    const list = new Int32Array(entries.length);
    entries.forEach((e, i) => {
      let st = this.slots.get(e.id);
      if (!st) {
        st = { slot: this.free.pop() ?? this.next++, title: e.title, searchText: e.searchText, seen: tick };
        this.slots.set(e.id, st);
        this.index.put(st.slot, e.title, e.searchText);
      } else if (st.title !== e.title || st.searchText !== e.searchText) {
        this.index.put(st.slot, e.title, e.searchText);
        st.title = e.title;
        st.searchText = e.searchText;
      }
      st.seen = tick;
      list[i] = st.slot;
    });
    if (tick % SWEEP_AFTER === 0) {
      for (const [id, st] of this.slots) {
        if (tick - st.seen < SWEEP_AFTER) continue;
        this.index.remove(st.slot);
        this.free.push(st.slot);
        this.slots.delete(id);
      }
    }
    return list;
  }
}

const MAX_PROJECTS = 3;
const indexes = new Map<string, ProjectIndex>();

function projectIndex(e: KnowledgeEngine, projectId: string): ProjectIndex {
  let idx = indexes.get(projectId);
  if (idx) {
    indexes.delete(projectId);
    indexes.set(projectId, idx);
    return idx;
  }
  idx = new ProjectIndex(e);
  indexes.set(projectId, idx);
  while (indexes.size > MAX_PROJECTS) {
    const [oldest, old] = indexes.entries().next().value as [string, ProjectIndex];
    old.index.delete();
    indexes.delete(oldest);
  }
  return idx;
}

const engineScorer: TextScorer = (question, tokens, entries, projectId) => {
  if (!engine) return pageScorer(question, tokens, entries, projectId);
  if (tokens.length === 0) return new Float64Array(entries.length);
  const idx = projectIndex(engine, projectId || '_');
  return idx.index.score(question, tokens.join('\n'), idx.sync(entries));
};

/** Uses an already loaded module (the Node build in benchmarks and tests). */
export function useKnowledgeEngine(loaded: KnowledgeEngine | null): void {
  for (const idx of indexes.values()) idx.index.delete();
  indexes.clear();
  engine = loaded;
}

export function knowledgeEngineReady(): boolean {
  return engine !== null;
}

/** The scorer retrieval uses now: the engine's index when loaded, else the page's. */
export function currentScorer(): TextScorer {
  return engine ? engineScorer : pageScorer;
}

/** Drops every project index (清理缓存). */
export function clearKnowledgeIndexes(): void {
  for (const idx of indexes.values()) idx.index.delete();
  indexes.clear();
}
