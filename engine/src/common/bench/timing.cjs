// Timing for the WebAssembly-against-native benchmarks. Kernel calls often take well under a
// millisecond, close to the resolution of the timers (a browser coarsens performance.now() to
// 0.1 ms), and this machine is shared, so a call is never timed alone: calls run in batches of a
// few hundred milliseconds, each batch is measured in process CPU time (and wall time beside it),
// and the median batch gives the figure per call.
'use strict';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function cpuMs() {
  const c = process.cpuUsage();
  return (c.user + c.system) / 1e3;
}

/**
 * Milliseconds per call of `fn` ({ cpu, wall }, medians over `rounds` batches of at least
 * `batchMs` each). The warm-up lets the WebAssembly tiers settle before anything is counted.
 */
function perCall(fn, { batchMs = 200, rounds = 7, warmupMs = 300 } = {}) {
  let calls = 0;
  const w0 = performance.now();
  while (performance.now() - w0 < warmupMs || calls < 5) {
    fn();
    calls++;
  }
  const batch = Math.max(1, Math.ceil((batchMs * calls) / (performance.now() - w0)));
  const cpu = [];
  const wall = [];
  for (let r = 0; r < rounds; r++) {
    const c0 = cpuMs();
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) fn();
    wall.push((performance.now() - t0) / batch);
    cpu.push((cpuMs() - c0) / batch);
  }
  return { cpu: median(cpu), wall: median(wall), batch };
}

module.exports = { median, perCall };
