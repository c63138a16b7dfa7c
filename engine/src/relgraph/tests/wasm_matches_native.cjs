// The WebAssembly build must place cards exactly where the native build does: seeded random
// casts are arranged (and their missing cards placed) by both, and every coordinate compared.
// Usage: node wasm_matches_native.cjs <wasm-node/relgraph.cjs> <relgraph_cli>
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath, cli] = process.argv.slice(2);

const num = (t) => (t === 'nan' ? NaN : Number(t));

function parseInput(text) {
  const [head, links, positions] = text.split('\n');
  const [cards, width, height, scale, seed] = head.trim().split(/\s+/).map(Number);
  return {
    cards, width, height, scale, seed,
    links: links.trim() ? links.trim().split(/\s+/).map(Number) : [],
    positions: positions.trim() ? positions.trim().split(/\s+/).map(num) : [],
  };
}

const parseOutput = (text) => text.trim() ? text.trim().split(/\s+/).map(Number) : [];

(async () => {
  const M = await loadEngine(modulePath);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'relgraph-parity-'));
  let failures = 0;
  const cases = [[1, 1, 0], [2, 2, 1], [3, 12, 10], [4, 40, 80], [5, 90, 120], [6, 150, 300], [2024, 300, 600]];
  const views = [[], ['0', '0', '1'], ['1920', '1080', '0.25']];
  for (const [seed, cards, links] of cases) {
    for (const view of views) {
      const name = `seed ${seed}, ${cards} cards, view ${view.join('x') || 'default'}`;
      const file = path.join(dir, 'cast.txt');
      const text = execFileSync(cli, ['gen', String(seed), String(cards), String(links), ...view]).toString();
      fs.writeFileSync(file, text);
      const input = parseInput(text);
      for (const [what, wasm] of [
        ['arrange', () => M.arrange(input.cards, input.links, input.width, input.height, input.scale, input.seed)],
        ['place', () => M.placeMissing(input.positions, input.width, input.height, input.scale, input.seed)],
      ]) {
        const native = parseOutput(execFileSync(cli, [what, file], { maxBuffer: 1 << 26 }).toString());
        const got = Array.from(wasm());
        const same = native.length === got.length && native.every((v, i) => Object.is(v, got[i]));
        if (!same) {
          failures += 1;
          const at = native.findIndex((v, i) => !Object.is(v, got[i]));
          console.error(`FAIL ${what} ${name}: first difference at ${at}: native ${native[at]} wasm ${got[at]}`);
        } else if (got.some((v) => !Number.isFinite(v))) {
          failures += 1;
          console.error(`FAIL ${what} ${name}: a coordinate is not finite`);
        }
      }
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
  if (failures) {
    console.error(`${failures} parity failures`);
    process.exit(1);
  }
  console.log(`ok: ${cases.length * views.length * 2} runs identical`);
})().catch((e) => { console.error(e); process.exit(1); });
