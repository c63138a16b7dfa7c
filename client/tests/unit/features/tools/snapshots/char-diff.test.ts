import { describe, expect, it } from 'vitest';
import { diffChars, diffStats, type DiffPart } from '../../../../../src/features/tools/snapshots/char-diff';

const oldText = (parts: DiffPart[]) => parts.filter((p) => p.op <= 0).map((p) => p.text).join('');
const newText = (parts: DiffPart[]) => parts.filter((p) => p.op >= 0).map((p) => p.text).join('');

/** Length of a longest common subsequence by code point (the reference for minimal diffs). */
function lcs(a: string, b: string): number {
  const x = [...a], y = [...b];
  const row = new Array<number>(y.length + 1).fill(0);
  for (const cx of x) {
    let diag = 0;
    for (let j = 1; j <= y.length; j++) {
      const up = row[j];
      row[j] = cx === y[j - 1] ? diag + 1 : Math.max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return row[y.length];
}

describe('character diff', () => {
  it.each([
    ['', '', []],
    ['', '新', [{ op: 1, text: '新' }]],
    ['旧', '', [{ op: -1, text: '旧' }]],
    ['他走了。', '他跑了。', [{ op: 0, text: '他' }, { op: -1, text: '走' }, { op: 1, text: '跑' }, { op: 0, text: '了。' }]],
    // Chinese has no spaces: a word-level diff would mark the whole sentence
    ['春风又绿江南岸', '春风又到江南岸', [{ op: 0, text: '春风又' }, { op: -1, text: '绿' }, { op: 1, text: '到' }, { op: 0, text: '江南岸' }]],
    // a character outside the basic plane is one unit of change, never half of one
    ['甲𠀀乙', '甲𠀁乙', [{ op: 0, text: '甲' }, { op: -1, text: '𠀀' }, { op: 1, text: '𠀁' }, { op: 0, text: '乙' }]],
  ] as [string, string, DiffPart[]][])('%s → %s', (a, b, expected) => {
    expect(diffChars(a, b)).toEqual(expected);
  });

  it('rebuilds both texts and changes no more than needed (random texts against the LCS)', () => {
    let seed = 7;
    const rand = (n: number) => { seed = (seed * 1103515245 + 12345) % 2 ** 31; return seed % n; };
    const alphabet = ['天', '地', '人', '和', '，', '\n', '𠀀'];
    const text = (n: number) => Array.from({ length: n }, () => alphabet[rand(alphabet.length)]).join('');
    for (let i = 0; i < 300; i++) {
      const a = text(rand(30));
      const b = rand(2) ? text(rand(30)) : a.slice(0, rand(a.length + 1)) + text(rand(4)) + a.slice(rand(a.length + 1));
      const parts = diffChars(a, b);
      expect(oldText(parts)).toBe(a);
      expect(newText(parts)).toBe(b);
      const kept = parts.filter((p) => p.op === 0).reduce((n, p) => n + [...p.text].length, 0);
      expect(kept).toBe(lcs(a, b));
    }
  });

  it('finds a few scattered edits in a 100k-character chapter exactly', () => {
    const para = '夜色渐深，山间的雾气慢慢漫上来，他握紧了手中的剑。\n';
    const before = para.repeat(4000);
    const after = before.slice(0, 1000) + '忽然' + before.slice(1000, 60_000) + before.slice(60_010, 99_000) + '【完】';
    const parts = diffChars(before, after);
    expect(oldText(parts)).toBe(before);
    expect(newText(parts)).toBe(after);
    // 忽然 and 【完】 added; ten characters and the tail after 99 000 removed
    expect(diffStats(parts)).toEqual({ added: 5, removed: 10 + (before.length - 99_000) });
  });

  it('gives a part with too many edits as deleted and inserted whole, still exact', () => {
    const parts = diffChars('甲乙丙丁戊己庚辛', '辛庚己戊丁丙乙甲', { maxEdits: 1 });
    expect(oldText(parts)).toBe('甲乙丙丁戊己庚辛');
    expect(newText(parts)).toBe('辛庚己戊丁丙乙甲');
  });
});
