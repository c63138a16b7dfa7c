import { describe, expect, it } from 'vitest';
import { analysedRegion, safeCut, textWindows } from '../../../../../src/features/tools/correction/windows';

const joined = (text: string, size?: number) => textWindows(text, size).map((w) => w.text).join('');

describe('the windows of a long chapter', () => {
  it('analyses a chapter of 12000 characters in two windows that cover it whole', () => {
    const text = '字'.repeat(12_000);
    const w = textWindows(text);
    expect(w.map((x) => [x.start, x.end])).toEqual([[0, 10_000], [10_000, 12_000]]);
    expect(joined(text)).toBe(text);
  });

  it('ends a window after a line break in its second half', () => {
    const text = `${'甲'.repeat(70)}\n${'乙'.repeat(70)}`;
    expect(textWindows(text, 100).map((w) => w.end)).toEqual([71, 141]);
  });

  it.each([
    ['a surrogate pair', '𠀀'],
    ['an emoji sequence', '👩‍👩‍👧'],
    ['a letter with combining marks', 'é̂'],
  ])('never splits %s', (_name, ch) => {
    const text = 'a'.repeat(9) + ch.repeat(5);
    for (const w of textWindows(text, 10)) {
      expect(w.text.startsWith(ch) || w.text.startsWith('a')).toBe(true);
      expect(w.text.endsWith(ch) || w.text.endsWith('a')).toBe(true);
    }
    expect(joined(text, 10)).toBe(text);
    expect(safeCut(text, 10)).toBe(9);
  });

  it('leaves out windows of white space only', () => {
    expect(textWindows(`甲${' '.repeat(30)}\n${' '.repeat(30)}`, 20).length).toBe(1);
  });

  it('widens the searched part by the length the chapter gained or lost during the run', () => {
    expect(analysedRegion({ start: 100, end: 200 }, 300, 300)).toEqual({ start: 100, end: 200 });
    expect(analysedRegion({ start: 100, end: 200 }, 300, 310)).toEqual({ start: 90, end: 210 });
    expect(analysedRegion({ start: 0, end: 300 }, 300, 295)).toEqual({ start: 0, end: 295 });
  });
});
