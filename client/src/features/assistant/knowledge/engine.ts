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

/**
 * The page's scoring calls on one index. The scope (the slots to score, in entry order) is set
 * only when it differs from the last; a question's code units go into the index's input area and
 * the scores are copied out of its score storage into the scorer's own array, which the next
 * question overwrites (retrieval reads the scores at once). The input area and the score storage
 * are views over the module's memory: they lapse (length 0) when that memory grows, the score view
 * also when the scope is set again, and are then asked for anew.
 */
export class IndexScorer {
  private scope: Int32Array = new Int32Array(0);
  private input: Uint16Array | null = null;
  private out: Float64Array | null = null;
  private result: Float64Array = new Float64Array(0);

  constructor(readonly index: KnowledgeIndex) {}

  /** Sets the slots to score (in entry order) when they differ from the last. */
  useSlots(slots: Int32Array): void {
    const same = slots.length === this.scope.length && slots.every((s, i) => s === this.scope[i]);
    if (same) return;
    this.index.setScope(slots);
    this.scope = slots;
    this.out = null;
  }

  /** Text scores of the scope's slots; `tokens` are the question's (lower-case, non-empty). */
  score(question: string, tokens: readonly string[]): Float64Array {
    let units = question.length + tokens.length;
    for (const t of tokens) units += t.length;
    let input = this.input;
    if (!input || input.length < units) input = this.input = this.index.inputArea(Math.max(units, 256));
    let at = 0;
    for (let i = 0; i < question.length; i++) input[at++] = question.charCodeAt(i);
    const questionUnits = at;
    tokens.forEach((t, j) => {
      if (j > 0) input[at++] = 10;
      for (let i = 0; i < t.length; i++) input[at++] = t.charCodeAt(i);
    });
    const n = this.index.scoreInput(questionUnits, at - questionUnits);
    if (n < 0) throw new Error('检索引擎的输入区与问题长度不符');
    if (this.result.length !== n) this.result = new Float64Array(n);
    if (n === 0) return this.result;
    let out = this.out;
    if (!out || out.length !== n) out = this.out = this.index.scores();
    this.result.set(out);
    return this.result;
  }
}

/** Entries unseen for this many syncs leave the index (another scope's chapters, deleted records). */
const SWEEP_AFTER = 64;

/** One project's index and what each of its slots holds. */
class ProjectIndex {
  readonly index: KnowledgeIndex;
  readonly scorer: IndexScorer;
  private readonly slots = new Map<string, SlotState>();
  private free: number[] = [];
  private next = 0;
  private tick = 0;

  constructor(e: KnowledgeEngine) {
    this.index = new e.KnowledgeIndex();
    this.scorer = new IndexScorer(this.index);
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
  idx.scorer.useSlots(idx.sync(entries));
  return idx.scorer.score(question, tokens);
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
