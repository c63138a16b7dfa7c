// Property test: the WebAssembly kernel lower-cases, strips whitespace and scores exactly as the
// page's JavaScript does (String.prototype.toLowerCase, /\s+/g, and the page's score rule written
// out below), on random text drawn from ASCII, Latin, Greek, Cyrillic, CJK, whitespace of every
// kind, case-ignorable marks, astral letters and lone surrogates.
// Usage: node text_matches_page.cjs <wasm-node/knowledge.cjs>
'use strict';
const assert = require('assert');
const { loadEngine } = require('../../common/tests/wasm_module.cjs');

const [modulePath] = process.argv.slice(2);

let seed = 0x9e3779b9;
function rnd() {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 0x100000000;
}
const pick = (list) => list[Math.floor(rnd() * list.length)];
const range = (a, b) => String.fromCodePoint(a + Math.floor(rnd() * (b - a + 1)));
const POOLS = [
  () => range(0x20, 0x7e),
  () => range(0xc0, 0x24f),
  () => range(0x370, 0x3ff),
  () => pick(['Σ', 'σ', 'ς', 'Α', "'", '\u0301', '.', ' ']),
  () => range(0x400, 0x4ff),
  () => range(0x1e00, 0x1fff),
  () => range(0x2c00, 0x2d2f),
  () => range(0xa640, 0xa7ff),
  () => range(0xff00, 0xff5e),
  () => range(0x4e00, 0x9fff),
  () => pick(['\t', '\n', '\v', '\f', '\r', ' ', '\u00a0', '\u1680', '\u2000', '\u200a', '\u2028', '\u2029', '\u202f', '\u205f', '\u3000', '\ufeff', '\u200b', '\u180e', '\u0085']),
  () => range(0x10400, 0x1044f),
  () => range(0x1e900, 0x1e94b),
  () => pick(['\ud801', '\udc00', 'İ', 'ẞ', 'Ω', 'K', 'Å']),
  () => range(0x0, 0xffff),
];
function randomText(max) {
  const n = Math.floor(rnd() * max);
  let s = '';
  for (let i = 0; i < n; i++) s += pick(POOLS)();
  return s;
}

// The page's score rule (client/src/features/assistant/knowledge/scoring.ts).
function bigramSet(t) {
  const set = new Set();
  for (let i = 0; i + 1 < t.length; i++) set.add(t.charCodeAt(i) * 65536 + t.charCodeAt(i + 1));
  return set;
}
function pageScore(question, tokens, title, text) {
  if (tokens.length === 0) return 0;
  const lt = title.toLowerCase();
  const hay = `${title} ${text}`.toLowerCase();
  let k = 0;
  for (const t of tokens) {
    if (lt === t) k += 100;
    else if (lt.includes(t)) k += 50;
    if (hay.includes(t)) k += 12;
  }
  const q = bigramSet(question.trim().toLowerCase().replace(/\s+/g, ''));
  const h = bigramSet(hay.replace(/\s+/g, ''));
  let common = 0;
  for (const x of q) if (h.has(x)) common++;
  const union = q.size + h.size - common;
  return 0.4 * k + 0.6 * Math.round((union === 0 ? 0 : common / union) * 80);
}
const tokensOf = (q) => [...new Set(q.trim().toLowerCase().match(/[\u4e00-\u9fff]{2,}|[a-z0-9]{2,}/gi) ?? [])];

(async () => {
  const M = await loadEngine(modulePath);
  const text = (units) => {
    let s = '';
    for (let i = 0; i < units.length; i += 8192) s += String.fromCharCode(...units.subarray(i, i + 8192));
    return s;
  };
  const lower = (s) => text(M.lowerCase(s));
  const strip = (s) => text(M.stripSpace(s));
  // Every code point alone, then random strings.
  for (let cp = 0; cp < 0x110000; cp++) {
    const s = String.fromCodePoint(cp);
    if (lower(s) !== s.toLowerCase()) assert.fail(`lowerCase U+${cp.toString(16)}`);
  }
  for (let i = 0; i < 20000; i++) {
    const s = randomText(24);
    assert.strictEqual(lower(s), s.toLowerCase(), `lowerCase ${JSON.stringify(s)}`);
    assert.strictEqual(strip(s), s.replace(/\s+/g, ''), `stripSpace ${JSON.stringify(s)}`);
  }
  // Scores: random entries with text taken from a small vocabulary so that tokens do match.
  const words = ['宋江', '李逵', '梁山', '豹子头', 'Alpha', 'TEAM', 'ΟΔΥΣΣΕΥΣ', 'σοφία', 'hello', '第三章', ' ', '\u3000', '\n'];
  const phrase = (n) => Array.from({ length: 1 + Math.floor(rnd() * n) }, () => (rnd() < 0.2 ? randomText(4) : pick(words))).join(pick(['', ' ', '，']));
  const index = new M.KnowledgeIndex();
  for (let round = 0; round < 300; round++) {
    const entries = Array.from({ length: 8 }, () => ({ title: phrase(2), text: phrase(12) }));
    entries.forEach((e, i) => index.put(i, e.title, e.text));
    const q = phrase(4);
    const tokens = tokensOf(q);
    const got = index.score(q, tokens.join('\n'), entries.map((_, i) => i));
    entries.forEach((e, i) => {
      const want = pageScore(q, tokens, e.title, e.text);
      assert.strictEqual(got[i], want, `score ${JSON.stringify({ q, e })}`);
    });
    // The page's path: the scope set, question and tokens written as code units into the input area.
    const joined = tokens.join('\n');
    index.setScope(entries.map((_, i) => i));
    const input = index.inputArea(q.length + joined.length);
    for (let i = 0; i < q.length + joined.length; i++) input[i] = (q + joined).charCodeAt(i);
    assert.strictEqual(index.scoreInput(q.length, joined.length), entries.length);
    assert.deepStrictEqual(index.scores(), got, `scoped ${JSON.stringify(q)}`);
  }
  // Lengths beyond the input area are refused.
  assert.strictEqual(index.scoreInput(-1, 0), -1);
  assert.strictEqual(index.scoreInput(index.inputArea(0).length, 1), -1);
  index.delete();
  console.log('knowledge text rules match the page');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
