// Times routeAll on the 300-node, 300-edge benchmark tree and one live drag frame in the
// WebAssembly build under Node, runs the native Google Benchmark on the same tree, and prints
// both with their ratio. A benchmark, not a test.
// Both sides are timed in process CPU time over batches of calls (see common/bench/timing.cjs);
// the rounds alternate between the two builds so that both see the same load on a shared
// machine, and the figures are the medians of the rounds.
// Usage: node bench_wasm.cjs <wasm-node/skilltree.cjs> <skilltree_cli> <engine_skilltree_bench> [rounds]
'use strict';
const { execFileSync } = require('child_process');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');
const { median, perCall } = require('../../common/bench/timing.cjs');

const [modulePath, cli, nativeBench, roundsArg] = process.argv.slice(2);
const ROUNDS = Number(roundsArg ?? 3);
const time = (fn) => perCall(fn, { batchMs: 300, rounds: 3 }).cpu;

function busiestNode(tree) {
  const ids = new Map(tree.nodes.map((n, i) => [n.id, i]));
  const linked = tree.nodes.map(() => new Set());
  for (const e of tree.edges) {
    const a = ids.get(e.from), b = ids.get(e.to);
    if (a === undefined || b === undefined || a === b) continue;
    linked[a].add(b);
    linked[b].add(a);
  }
  let best = 0;
  linked.forEach((s, i) => { if (s.size > linked[best].size) best = i; });
  return best;
}

// Native CPU milliseconds per call of each benchmark, one run of the Google Benchmark binary.
function nativeRun() {
  const out = JSON.parse(execFileSync(nativeBench, ['--benchmark_format=json', '--benchmark_min_time=0.4']).toString());
  const perMs = { ms: 1, us: 1e3, ns: 1e6 };
  return new Map(out.benchmarks.map((b) => [b.name, b.cpu_time / perMs[b.time_unit]]));
}

(async () => {
  const M = await loadEngine(modulePath);
  const sessions = [];
  for (const kind of ['classic-tree', 'horizontal-mind-tree', 'hub-neural']) {
    const json = execFileSync(cli, ['gen', '2024', '300', '300', kind]).toString();
    const s = new M.SkillTreeSession();
    s.load(json);
    sessions.push([`BM_RouteAll/${kind.split('-')[0]}`, () => s.rerouteAll()]);
    if (kind === 'classic-tree') {
      const drag = new M.SkillTreeSession();
      drag.load(json);
      drag.beginDrag([busiestNode(JSON.parse(drag.treeJson()))]);
      let step = 0;
      sessions.push(['BM_DragFrame/classic', () => drag.dragTo(40 * (++step % 5), 0)]);
    }
  }
  const wasm = new Map(sessions.map(([name]) => [name, []]));
  const native = new Map(sessions.map(([name]) => [name, []]));
  for (let r = 0; r < ROUNDS; r++) {
    for (const [name, fn] of sessions) wasm.get(name).push(time(fn));
    const n = nativeRun();
    for (const [name] of sessions) native.get(name).push(n.get(name));
  }
  console.log(`CPU ms per call, medians of ${ROUNDS} alternating rounds`);
  console.log('benchmark'.padEnd(26) + 'native ms'.padStart(12) + 'wasm ms'.padStart(12) + 'wasm/native'.padStart(14) + '  rounds');
  for (const [name] of sessions) {
    const w = wasm.get(name);
    const n = native.get(name);
    const ratios = w.map((x, i) => x / n[i]);
    console.log(name.padEnd(26) + median(n).toFixed(3).padStart(12) + median(w).toFixed(3).padStart(12) +
      median(ratios).toFixed(2).padStart(14) + '  ' + ratios.map((x) => x.toFixed(2)).join(' '));
  }
})().catch((e) => { console.error(e); process.exit(1); });
