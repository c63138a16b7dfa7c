// Retrieval for one question over a 3-million-character project built from the corpus novels
// (decoded and cut into chapters as 智能导入 does, repeated until the book is long enough), every
// chapter ticked, in two scopes: 全部 (knowledge base and chapters: most questions stop at the
// knowledge base) and 仅正文 (the knowledge base off: every question scores all chapter bodies,
// the worst case). It reports, in milliseconds (median of the runs):
//   wasm   – tieredRetrieve with the engine's index (the WebAssembly build, Node's copy)
//   page   – the same with the page-side scorer, for comparison
//   first  – the first question after an edit of one chapter (entries rebuilt, one chapter re-indexed)
// and, from the engine alone, the index's scoring time in WebAssembly against the native build:
// process CPU time over batches of calls (one call is a fraction of a millisecond), in rounds that
// alternate between the two builds, medians of the rounds. Both sides time what a question costs
// once the scope is set (the page sets it again only when its entry list changes):
//   wasm   – the page's own call (IndexScorer.score in knowledge/engine.ts): the question and its
//            tokens written as code units into the index's input area, the call into the module
//            (token split, scoring), and the scores copied out into the scorer's own array
//   native – knowledge_cli time: the same call on the index (token split from the LF-joined
//            tokens, scoring) and the scores copied into the caller's own array
// Goal: under 30 ms in WebAssembly; WebAssembly ÷ native at most 1.5.
// Run (after building engine_knowledge_wasm and knowledge_cli): node bench/knowledge-bench.mjs [runs]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const runs = Number(process.argv[2] ?? 30);
const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, '../../build');
const corpusDir = [path.resolve(here, '../../../shared/corpus'), '/work/shared/corpus'].find((d) => fs.existsSync(path.join(d, '水浒传.txt')));
if (!corpusDir) {
  console.error('语料目录不存在（../shared/corpus 或 /work/shared/corpus），无法运行检索基准');
  process.exit(1);
}
const nodeBuild = path.join(buildDir, 'engine/wasm-node/knowledge.cjs');
const cli = path.join(buildDir, 'engine/knowledge_cli');
const TARGET = 3_000_000;

const server = await createServer({ root: path.resolve(here, '..'), logLevel: 'error', server: { middlewareMode: true, hmr: false } });
try {
  globalThis.localStorage ??= { getItem: () => null, setItem: () => {}, removeItem: () => {} };
  const k = await server.ssrLoadModule('/src/features/assistant/knowledge/index.ts');
  const { IndexScorer } = await server.ssrLoadModule('/src/features/assistant/knowledge/engine.ts');
  const imp = await server.ssrLoadModule('/src/features/tools/import/index.ts');
  const model = await server.ssrLoadModule('/src/core/model/index.ts');

  const novels = ['三国演义.txt', '水浒传.txt', '西游记.txt'].map((name) => ({
    name, content: imp.decodeText(new Uint8Array(fs.readFileSync(path.join(corpusDir, name)))),
  }));
  const base = novels.flatMap((n) => imp.splitIntoChapters([n]));
  const project = model.createProject('基准书');
  const outlines = [];
  let total = 0;
  for (let round = 0; total < TARGET; round++) {
    for (const c of base) {
      if (total >= TARGET) break;
      outlines.push({ id: `ch${outlines.length}`, order: outlines.length + 1, title: c.title, content: c.content, summary: '', parentId: null, columnId: null, novelOnly: true });
      total += c.content.length;
    }
  }
  project.outlines = outlines;
  project.characters = [
    { id: 'c1', name: '宋江', description: '及时雨，梁山首领' }, { id: 'c2', name: '李逵', description: '黑旋风' },
    { id: 'c3', name: '孙悟空', description: '齐天大圣，外号「美猴王」' }, { id: 'c4', name: '诸葛亮', description: '卧龙' },
  ];
  project.relations = [{ id: 'r1', sourceId: 'c1', targetId: 'c2', label: '兄弟' }];
  const bodyChapterIds = outlines.map((c) => c.id);
  const OFF = { settings: false, characters: false, relations: false, outlineMain: false, outlineDetail: false, skillTrees: false, locations: false };
  const scopes = [['全部', { bodyChapterIds, deepRead: true }], ['仅正文', { scopes: OFF, bodyChapterIds, deepRead: true }]];
  console.log(`项目：${outlines.length} 章，${total} 字符`);

  const require = createRequire(import.meta.url);
  const { perCall } = require('../../engine/src/common/bench/timing.cjs');
  const factory = require(nodeBuild);
  const engine = await factory({ wasmBinary: fs.readFileSync(nodeBuild.replace(/\.cjs$/, '.wasm')) });
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const time = (fn) => {
    const t = performance.now();
    fn();
    return performance.now() - t;
  };
  const questions = ['孙悟空大闹天宫之后发生了什么', '宋江和李逵是什么关系', '第120章写了什么'];

  for (const [label, use] of [['wasm', engine], ['page', null]]) {
    k.useKnowledgeEngine(use);
    for (const [scopeName, scope] of scopes) {
      k.clearKnowledgeCache();
      const build = time(() => k.tieredRetrieve(questions[0], project, scope));
      for (const q of questions) {
        const xs = Array.from({ length: runs }, () => time(() => k.tieredRetrieve(q, project, scope)));
        const r = k.tieredRetrieve(q, project, scope);
        console.log(`${label} ${scopeName}「${q}」 ${median(xs).toFixed(2)} ms（第 ${r.tier} 层，${r.entries.length} 条）`);
      }
      // One chapter edited: entries rebuilt by the cache key, that chapter alone re-indexed.
      const firsts = [];
      for (let i = 0; i < Math.min(runs, 10); i++) {
        outlines[i].content += '。';
        project.modifiedAt = new Date(Date.now() + i).toISOString();
        firsts.push(time(() => k.tieredRetrieve(questions[0], project, scope)));
      }
      console.log(`${label} ${scopeName} 编辑一章后的首次提问 ${median(firsts).toFixed(2)} ms（首次建索引 ${build.toFixed(0)} ms）`);
    }
  }

  // The index alone, WebAssembly against native, on the same chapters.
  if (fs.existsSync(cli)) {
    const index = new engine.KnowledgeIndex();
    const book = JSON.parse(execFileSync(cli, ['book', String(TARGET)], { maxBuffer: 1 << 30, encoding: 'utf8' }));
    book.forEach((c, i) => index.put(i, c.title, c.text));
    const scorer = new IndexScorer(index);
    scorer.useSlots(Int32Array.from(book.keys()));
    for (const q of questions) {
      const tokens = k.questionTokens(q);
      const wasm = [];
      const native = [];
      for (let round = 0; round < 5; round++) {
        wasm.push(perCall(() => scorer.score(q, tokens), { rounds: 3 }).cpu);
        native.push(JSON.parse(execFileSync(cli, ['time', q, tokens.join(','), String(TARGET), '500'], { encoding: 'utf8' })).queryCpuMs);
      }
      const ratio = median(wasm.map((w, i) => w / native[i]));
      console.log(`索引评分「${q}」 CPU：wasm ${median(wasm).toFixed(3)} ms，native ${median(native).toFixed(3)} ms，wasm ÷ native ${ratio.toFixed(2)}`);
    }
    index.delete();
  }
} finally {
  await server.close();
}
