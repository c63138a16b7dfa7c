// Arrangement of 300 cards with 600 relations: WebAssembly (Node) against the native benchmark.
// Usage: node bench_wasm.cjs <wasm-node/relgraph.cjs> <relgraph_cli> <engine_relgraph_bench>
'use strict';
const { execFileSync } = require('child_process');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath, cli, nativeBench] = process.argv.slice(2);

(async () => {
  const M = await loadEngine(modulePath);
  const text = execFileSync(cli, ['gen', '2024', '300', '600']).toString();
  const links = text.split('\n')[1].trim().split(/\s+/).map(Number);
  for (let i = 0; i < 3; i += 1) M.arrange(300, links, 1280, 800, 1, 2024);
  const runs = 15;
  // Wall time and CPU time: on a shared machine the CPU time is the figure that compares.
  const times = [];
  const cpu = [];
  for (let i = 0; i < runs; i += 1) {
    const t0 = process.hrtime.bigint();
    const c0 = process.cpuUsage();
    M.arrange(300, links, 1280, 800, 1, 2024);
    const c = process.cpuUsage(c0);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    cpu.push((c.user + c.system) / 1e3);
  }
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const wasm = median(times);
  const wasmCpu = median(cpu);
  const out = JSON.parse(execFileSync(nativeBench, ['--benchmark_filter=BM_Arrange/300', '--benchmark_format=json', '--benchmark_repetitions=5',
    '--benchmark_report_aggregates_only=true']).toString());
  const nat = out.benchmarks.find((b) => b.aggregate_name === 'median') ?? out.benchmarks[0];
  console.log(`arrange 300 cards / 600 relations (median of ${runs}):`);
  console.log(`  wall: wasm ${wasm.toFixed(2)} ms, native ${nat.real_time.toFixed(2)} ms, wasm ÷ native ${(wasm / nat.real_time).toFixed(2)}`);
  console.log(`  cpu:  wasm ${wasmCpu.toFixed(2)} ms, native ${nat.cpu_time.toFixed(2)} ms, wasm ÷ native ${(wasmCpu / nat.cpu_time).toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });
