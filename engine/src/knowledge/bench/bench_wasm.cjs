// Scores one question against the index of a 3-million-code-unit book in the WebAssembly build
// under Node and in the native build (through the CLI, same book, same question), and prints both
// with their ratio; then runs the native Google Benchmark. A benchmark, not a test.
// Usage: node bench_wasm.cjs <wasm-node/knowledge.cjs> <knowledge_cli> <engine_knowledge_bench>
'use strict';
const { execFileSync } = require('child_process');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath, cli, nativeBench] = process.argv.slice(2);
const UNITS = 3_000_000;
const QUESTIONS = [
  ['宋江和李逵是什么关系', ['宋江和李逵是什么关系']],
  ['宋江 李逵 孙悟空 hello', ['hello', '孙悟空', '宋江', '李逵']],
];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const M = await loadEngine(modulePath);
  const book = JSON.parse(execFileSync(cli, ['book', String(UNITS)], { maxBuffer: 1 << 30, encoding: 'utf8' }));
  if (book.length === 0) throw new Error('corpus not found (set VELLAM_CORPUS_DIR)');
  const index = new M.KnowledgeIndex();
  const t0 = performance.now();
  book.forEach((c, i) => index.put(i, c.title, c.text));
  const buildMs = performance.now() - t0;
  const slots = Int32Array.from(book.keys());
  const units = book.reduce((n, c) => n + c.text.length, 0);
  console.log(`book: ${book.length} chapters, ${units} code units; wasm index build ${buildMs.toFixed(1)} ms`);
  for (const [q, tokens] of QUESTIONS) {
    for (let i = 0; i < 5; i++) index.score(q, tokens.join('\n'), slots);
    const times = [];
    for (let i = 0; i < 50; i++) {
      const a = performance.now();
      index.score(q, tokens.join('\n'), slots);
      times.push(performance.now() - a);
    }
    const wasm = median(times);
    const native = JSON.parse(execFileSync(cli, ['time', q, tokens.join(','), String(UNITS), '50'], { encoding: 'utf8' }));
    console.log(`「${q}」 wasm ${wasm.toFixed(2)} ms, native ${native.queryMs.toFixed(2)} ms, wasm/native ${(wasm / native.queryMs).toFixed(2)}`);
  }
  index.delete();
  if (nativeBench) process.stdout.write(execFileSync(nativeBench, [], { encoding: 'utf8' }));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
