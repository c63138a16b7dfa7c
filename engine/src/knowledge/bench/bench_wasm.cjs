// Scores one question against the index of a 3-million-code-unit book in the WebAssembly build
// under Node and in the native build (through the CLI, same book, same question), and prints both
// with their ratio; then runs the native Google Benchmark. A benchmark, not a test.
// Calls take a fraction of a millisecond, so both sides time batches of calls in process CPU time
// (see common/bench/timing.cjs); the rounds alternate between the two builds so that both see the
// same load on a shared machine, and the figures are the medians of the rounds. Both sides time a
// question once the scope is set, as the page calls it: in WebAssembly the code units written into
// the index's input area, the call (token split, scoring) and the scores copied out of the index into
// the caller's own array; natively (knowledge_cli time) the same call and the same copy.
// Usage: node bench_wasm.cjs <wasm-node/knowledge.cjs> <knowledge_cli> <engine_knowledge_bench> [rounds]
'use strict';
const { execFileSync } = require('child_process');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');
const { median, perCall } = require('../../common/bench/timing.cjs');

const [modulePath, cli, nativeBench, roundsArg] = process.argv.slice(2);
const UNITS = 3_000_000;
const ROUNDS = Number(roundsArg ?? 5);
const QUESTIONS = [
  ['宋江和李逵是什么关系', ['宋江和李逵是什么关系']],
  ['宋江 李逵 孙悟空 hello', ['hello', '孙悟空', '宋江', '李逵']],
];

(async () => {
  const M = await loadEngine(modulePath);
  const book = JSON.parse(execFileSync(cli, ['book', String(UNITS)], { maxBuffer: 1 << 30, encoding: 'utf8' }));
  if (book.length === 0) throw new Error('corpus not found (set VELLAM_CORPUS_DIR)');
  const index = new M.KnowledgeIndex();
  const t0 = performance.now();
  book.forEach((c, i) => index.put(i, c.title, c.text));
  const buildMs = performance.now() - t0;
  index.setScope(Int32Array.from(book.keys()));
  let input = index.inputArea(256);
  let scores = index.scores();
  let result = new Float64Array(0);
  const ask = (q, joined) => {
    if (input.length < q.length + joined.length) input = index.inputArea(q.length + joined.length);
    for (let i = 0; i < q.length; i++) input[i] = q.charCodeAt(i);
    for (let i = 0; i < joined.length; i++) input[q.length + i] = joined.charCodeAt(i);
    const n = index.scoreInput(q.length, joined.length);
    if (scores.length !== n) scores = index.scores();
    if (result.length !== n) result = new Float64Array(n);
    result.set(scores);
    return result;
  };
  const units = book.reduce((n, c) => n + c.text.length, 0);
  console.log(`book: ${book.length} chapters, ${units} code units; wasm index build ${buildMs.toFixed(1)} ms`);
  for (const [q, tokens] of QUESTIONS) {
    const joined = tokens.join('\n');
    const wasm = [];
    const native = [];
    for (let r = 0; r < ROUNDS; r++) {
      wasm.push(perCall(() => ask(q, joined), { rounds: 3 }).cpu);
      const n = JSON.parse(execFileSync(cli, ['time', q, tokens.join(','), String(UNITS), '500'], { encoding: 'utf8' }));
      native.push(n.queryCpuMs);
    }
    const ratios = wasm.map((w, i) => w / native[i]);
    console.log(`「${q}」 CPU per question: wasm ${median(wasm).toFixed(3)} ms, native ${median(native).toFixed(3)} ms, ` +
      `wasm/native ${median(ratios).toFixed(2)} (rounds: ${ratios.map((x) => x.toFixed(2)).join(' ')})`);
  }
  index.delete();
  if (nativeBench) process.stdout.write(execFileSync(nativeBench, [], { encoding: 'utf8' }));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
