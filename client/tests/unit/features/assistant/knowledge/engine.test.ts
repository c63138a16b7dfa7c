// Retrieval through the engine's index (the Node build of the same WebAssembly code) gives the
// page's results, and an edit re-indexes only the entries it changed.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { KnowledgeEngine } from '@engine-wasm/knowledge.mjs';
import {
  buildKnowledgeEntries, clearKnowledgeCache, retrieveEntries, tieredRetrieve, useKnowledgeEngine,
} from '../../../../../src/features/assistant/knowledge';
import { scoreEntries } from '../../../../../src/features/assistant/knowledge/retrieval';
import { bookProject, chapter } from './fixture';

// The Node build sits beside the page's (client/ is the working directory of the tests).
const webDir = process.env.VELLAM_ENGINE_WASM_DIR || path.resolve(process.cwd(), '../build/engine/wasm-web');
const nodeBuild = path.join(webDir, '..', 'wasm-node', 'knowledge.cjs');
let engine: KnowledgeEngine;

beforeAll(async () => {
  const factory = createRequire(nodeBuild)(nodeBuild) as (o: object) => Promise<KnowledgeEngine>;
  engine = await factory({ wasmBinary: fs.readFileSync(nodeBuild.replace(/\.cjs$/, '.wasm')) });
});
afterAll(() => useKnowledgeEngine(null));

function withEngine<T>(on: boolean, run: () => T): T {
  useKnowledgeEngine(on ? engine : null);
  clearKnowledgeCache();
  try {
    return run();
  } finally {
    useKnowledgeEngine(null);
  }
}

const QUESTIONS = [
  '林澈和苏晚是什么关系', '小剑仙', '第3章写了什么', '灵脉 分支', 'ALPHA team 的设定', '全书主线', '？？', 'Σοφία ΟΔΥΣΣΕΥΣ',
];

describe('knowledge engine', () => {
  it('scores every entry exactly as the page does', () => {
    const p = bookProject();
    p.outlines.push(chapter('g', 20, 'Alpha Team', 'ΟΔΥΣΣΕΥΣ 与 σοφία\u3000灵脉之争，林澈 在此。'));
    const scope = { bodyChapterIds: p.outlines.map((o) => o.id) };
    const entries = buildKnowledgeEntries(p, scope);
    for (const q of QUESTIONS) {
      const page = withEngine(false, () => scoreEntries(q, entries, { project: p, scope }).scores);
      const wasm = withEngine(true, () => scoreEntries(q, entries, { project: p, scope }).scores);
      expect([...wasm], q).toEqual([...page]);
      expect(withEngine(true, () => tieredRetrieve(q, p, scope)).entries.map((e) => e.id))
        .toEqual(withEngine(false, () => tieredRetrieve(q, p, scope)).entries.map((e) => e.id));
    }
  });

  it('re-indexes only the entries an edit changed', () => {
    useKnowledgeEngine(engine);
    try {
      const p = bookProject();
      const scope = { bodyChapterIds: ['ch1', 'ch2', 'ch3'] };
      const put = vi.spyOn(engine.KnowledgeIndex.prototype, 'put');
      retrieveEntries('林澈', buildKnowledgeEntries(p, scope), { project: p, scope });
      const first = put.mock.calls.length;
      expect(first).toBe(buildKnowledgeEntries(p, scope).length);
      p.outlines[1].content = '林澈 改写了这一章';
      const r = retrieveEntries('林澈', buildKnowledgeEntries(p, scope), { project: p, scope });
      expect(put.mock.calls.length - first).toBe(1);
      expect(put.mock.calls.at(-1)![1]).toBe('第2章');
      expect(r.entries.map((e) => e.id)).toContain('body_ch2');
      put.mockRestore();
    } finally {
      useKnowledgeEngine(null);
    }
  });
});
