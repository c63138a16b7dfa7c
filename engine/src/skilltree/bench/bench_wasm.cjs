// Times routeAll on the 300-node, 300-edge benchmark tree and one live drag frame in the
// WebAssembly build under Node, runs the native Google Benchmark on the same tree, and prints
// both with their ratio. A benchmark, not a test.
// Usage: node bench_wasm.cjs <wasm-node/skilltree.cjs> <skilltree_cli> <engine_skilltree_bench>
'use strict';
const { execFileSync } = require('child_process');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath, cli, nativeBench] = process.argv.slice(2);

function time(fn, minMs = 400) {
  for (let i = 0; i < 3; i++) fn();
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < minMs || runs < 5) {
    fn();
    runs++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  }
  return elapsed / runs;
}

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

(async () => {
  const M = await loadEngine(modulePath);
  const rows = [];
  for (const kind of ['classic-tree', 'horizontal-mind-tree', 'hub-neural']) {
    const json = execFileSync(cli, ['gen', '2024', '300', '300', kind]).toString();
    const s = new M.SkillTreeSession();
    s.load(json);
    rows.push([`BM_RouteAll/${kind.split('-')[0]}`, time(() => s.rerouteAll())]);
    if (kind === 'classic-tree') {
      s.beginDrag([busiestNode(JSON.parse(s.treeJson()))]);
      let step = 0;
      rows.push(['BM_DragFrame/classic', time(() => s.dragTo(40 * (++step % 5), 0))]);
    }
    s.delete();
  }
  const native = JSON.parse(execFileSync(nativeBench, ['--benchmark_format=json', '--benchmark_min_time=0.4']).toString());
  const nativeMs = new Map(native.benchmarks.map((b) => [b.name, b.real_time / (b.time_unit === 'ms' ? 1 : b.time_unit === 'us' ? 1e3 : 1e6)]));
  console.log('benchmark'.padEnd(26) + 'native ms'.padStart(12) + 'wasm ms'.padStart(12) + 'wasm/native'.padStart(14));
  for (const [name, wasmMs] of rows) {
    const n = nativeMs.get(name);
    console.log(name.padEnd(26) + (n ? n.toFixed(3) : '-').padStart(12) + wasmMs.toFixed(3).padStart(12) + (n ? (wasmMs / n).toFixed(2) : '-').padStart(14));
  }
})().catch((e) => { console.error(e); process.exit(1); });
