// The WebAssembly build must give byte-identical results to the native build: the same call
// sequence runs in both on templates, random trees and malformed input, and the outputs are
// compared line by line.
// Usage: node wasm_matches_native.cjs <wasm-node/skilltree.cjs> <skilltree_cli>
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath, cli] = process.argv.slice(2);

// Mirrors testkit::runScenario.
function runScenario(M, json) {
  const s = new M.SkillTreeSession();
  s.setIdSource(1700000000000, 7);
  let out = '';
  const line = (t) => { out += t + '\n'; };
  line(s.load(json));
  line(s.routesJson());
  line(s.tidy(false, 320, 220));
  line(s.treeJson());
  line(s.routesJson());
  if (s.beginDrag([0])) {
    line(Array.from(s.dragTo(80, -40)).map(String).join(','));
    line(String(s.dragLinkTarget(1)));
    line(s.endDrag('move', -1));
    line(s.routesJson());
  }
  line(s.tidy(true, 320, 220));
  line(s.treeJson());
  line(s.routesJson());
  s.delete();
  return out;
}

function inputs() {
  const list = [];
  for (const kind of ['classic-tree', 'hub-neural', 'horizontal-mind-tree']) {
    list.push([`template ${kind}`, execFileSync(cli, ['template', kind, '-20', '60']).toString().split('\n')[1]]);
    for (const [seed, nodes, edges] of [[1, 12, 10], [2, 40, 45], [3, 40, 60], [4, 120, 130], [2024, 300, 300]]) {
      list.push([`random ${kind} ${seed}`, execFileSync(cli, ['gen', String(seed), String(nodes), String(edges), kind]).toString()]);
    }
  }
  list.push(['malformed', '{"nodes":[{"id":"a","x":-20,"y":"q"},{"id":"b","x":-60,"y":-20,"parentId":"a"},{"id":"a"}],"edges":[{"from":"a","to":"b"},{"from":"b","to":"zz"}]}']);
  list.push(['not json', '{"nodes":[']);
  return list;
}

(async () => {
  const M = await loadEngine(modulePath);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skilltree-parity-'));
  let failures = 0;
  for (const [name, json] of inputs()) {
    const file = path.join(dir, 'tree.json');
    fs.writeFileSync(file, json);
    const native = execFileSync(cli, ['scenario', file], { maxBuffer: 1 << 28 }).toString();
    const wasm = runScenario(M, json);
    if (native === wasm) {
      console.log(`same  ${name} (${native.length} bytes)`);
      continue;
    }
    failures++;
    const a = native.split('\n'), b = wasm.split('\n');
    const i = a.findIndex((l, k) => l !== b[k]);
    console.log(`DIFF  ${name} at output line ${i + 1}\n native: ${String(a[i]).slice(0, 400)}\n wasm:   ${String(b[i]).slice(0, 400)}`);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
