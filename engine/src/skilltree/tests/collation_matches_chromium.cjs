// The engine orders tied routes by their keys with a fixed character table; this checks the
// table, and random key pairs, against `localeCompare(…, 'zh')` in Chromium.
// Usage: node collation_matches_chromium.cjs <wasm-node/skilltree.cjs>   (NODE_PATH must reach playwright-core)
'use strict';
const { chromium } = require('playwright-core');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

function randomKeys(count) {
  let seed = 12345;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const num = () => (rand(3) === 0 ? '-' : '') + String(rand(4) === 0 ? rand(10) : rand(2000) * 17);
  const key = () => Array.from({ length: 2 + rand(3) }, () => `${num()},${num()}`).join('|');
  const pairs = [];
  for (let i = 0; i < count; i++) {
    const a = key();
    // Many pairs share a prefix so the comparison reaches the interesting characters.
    const b = rand(2) ? a.slice(0, rand(a.length)) + key() : key();
    pairs.push([a, b]);
  }
  return pairs;
}

(async () => {
  const M = await loadEngine(process.argv[2]);
  const order = M.collationOrder();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
  const page = await browser.newPage();
  const pairs = randomKeys(3000);
  const result = await page.evaluate(({ order, pairs }) => {
    const chars = [...order];
    const sorted = chars.slice().sort((a, b) => a.localeCompare(b, 'zh')).join('');
    const ties = [];
    for (let i = 1; i < chars.length; i++) if (chars[i - 1].localeCompare(chars[i], 'zh') >= 0) ties.push(chars[i - 1] + chars[i]);
    return { sorted, ties, signs: pairs.map(([a, b]) => Math.sign(a.localeCompare(b, 'zh'))) };
  }, { order, pairs });
  await browser.close();

  let failures = 0;
  if (result.sorted !== order || result.ties.length) {
    console.log(`table ${order} but Chromium orders ${result.sorted} (not strictly ordered: ${result.ties.join(' ')})`);
    failures++;
  }
  pairs.forEach(([a, b], i) => {
    const mine = Math.sign(M.compareRouteKeys(a, b));
    if (mine !== result.signs[i]) {
      if (failures++ < 10) console.log(`"${a}" vs "${b}": engine ${mine}, Chromium ${result.signs[i]}`);
    }
  });
  console.log(failures ? `${failures} mismatches` : `table "${order}" and ${pairs.length} key pairs agree with Chromium`);
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
