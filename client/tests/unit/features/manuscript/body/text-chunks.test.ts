import { describe, expect, it } from 'vitest';
import { planChunks } from '../../../../../src/features/manuscript/body/text-chunks';

/** Applies a plan to the previous blocks. */
function apply(previous: string[], text: string, size: number): { blocks: string[]; kept: number } {
  const plan = planChunks(previous, text, size);
  return { blocks: [...previous.slice(0, plan.keep), ...plan.added], kept: plan.keep };
}

const para = (n: number, ch: string) => ch.repeat(n);

describe('blocks of whole paragraphs before the caret', () => {
  // Each case: the previous blocks, the new text, the blocks expected to stay.
  const cases: [string, string[], string, number][] = [
    ['unchanged text keeps every block', ['aaaa\nbb', 'cccc'], 'aaaa\nbb\ncccc', 2],
    ['a new paragraph after a full block re-cuts only the tail', ['aaaa\nbb', 'cc'], 'aaaa\nbb\ncc\ndd', 1],
    ['a shorter text drops the blocks after the change', ['aaaa\nbb', 'cccc', 'dddd'], 'aaaa\nbb\ncc', 1],
    ['an edit in the first block re-cuts everything', ['aaaa\nbb', 'cccc'], 'aaXa\nbb\ncccc', 0],
    ['a block that is only a prefix of a longer paragraph is not kept', ['aaaa\nbb', 'cccc'], 'aaaa\nbbb\ncccc', 0],
    ['no previous blocks', [], 'aa\nbb', 0],
    ['an empty text is one empty paragraph', [], '', 0],
  ];
  it.each(cases)('%s', (_name, previous, text, kept) => {
    const out = apply(previous, text, 6);
    expect(out.kept).toBe(kept);
    // The blocks hold the text exactly, a boundary standing for one line break.
    expect(out.blocks.join('\n')).toBe(text);
  });

  it('cuts only at line breaks, about the block size each, a long paragraph whole', () => {
    const text = [para(3, 'a'), para(3, 'b'), para(20, 'c'), para(2, 'd'), '', para(4, 'e')].join('\n');
    const { blocks } = apply([], text, 6);
    expect(blocks).toEqual(['aaa\nbbb', 'c'.repeat(20), 'dd\n\neeee']);
  });

  it('keeps blank paragraphs at the end and between blocks', () => {
    for (const text of ['aaaaaa\n', 'aaaaaa\n\n', '\n\naaaaaa', 'aaaaaa\n\nbbbbbb']) {
      expect(apply([], text, 6).blocks.join('\n')).toBe(text);
      // Growing the text paragraph by paragraph gives the same text.
      let blocks: string[] = [];
      for (let i = 0; i <= text.length; i++) if (i === text.length || text[i] === '\n') blocks = apply(blocks, text.slice(0, i), 6).blocks;
      expect(blocks.join('\n')).toBe(text);
    }
  });

  it('typing paragraph after paragraph re-cuts one block at most', () => {
    let blocks: string[] = [];
    let text = '';
    for (let i = 0; i < 40; i++) {
      text += (i ? '\n' : '') + para(1 + (i % 5), String.fromCharCode(97 + (i % 26)));
      const out = apply(blocks, text, 8);
      expect(out.kept).toBeGreaterThanOrEqual(blocks.length - 1);
      expect(out.blocks.join('\n')).toBe(text);
      blocks = out.blocks;
    }
    expect(blocks.length).toBeGreaterThan(5);
    expect(blocks.slice(0, -1).every((b) => b.length >= 8)).toBe(true);
  });
});
