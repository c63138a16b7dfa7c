/**
 * The page's side of the arrangement kernel (C++ compiled to WebAssembly): loaded once on first
 * use; a failed load is remembered as a Chinese message and tried again next time.
 */
import wasmUrl from '@engine-wasm/relgraph.wasm?url';
import type { RelGraphEngine } from '@engine-wasm/relgraph.mjs';

export const ENGINE_LOAD_FAILED = '关系网排布引擎加载失败';

let loading: Promise<RelGraphEngine> | null = null;

export async function loadArrangeEngine(): Promise<{ ok: true; engine: RelGraphEngine } | { ok: false; error: string }> {
  loading ??= import('@engine-wasm/relgraph.mjs').then((m) =>
    m.default({ locateFile: (file: string) => (file.endsWith('.wasm') ? wasmUrl : file) }),
  );
  try {
    return { ok: true, engine: await loading };
  } catch (e) {
    loading = null;
    console.error('[relgraph] 引擎加载失败', e);
    return { ok: false, error: `${ENGINE_LOAD_FAILED}（${e instanceof Error ? e.message : String(e)}）` };
  }
}

/** A seed for one arrangement (any integer below 2^53). */
export const freshSeed = (): number => Math.floor(Math.random() * 2 ** 52);
