import { beforeEach, describe, expect, it, vi } from 'vitest';
import { bookLength } from '../../../../../src/features/appearance/retreat/book';
import { chooseTarget, goalMet, progressOf, progressText, type RetreatRecord } from '../../../../../src/features/appearance/retreat/goal';
import { DEFAULT_RETREAT_PREFS, readRetreatPrefs, RETREAT_PREFS_KEY, writeRetreatPrefs } from '../../../../../src/features/appearance/retreat/prefs';
import { clearRetreatQuoteCache, DEFAULT_QUOTE, fetchRetreatQuote, QUOTE_PATH } from '../../../../../src/features/appearance/retreat/quote';

beforeEach(() => localStorage.clear());

describe('retreat preferences', () => {
  it.each([
    ['absent', null, DEFAULT_RETREAT_PREFS],
    ['unreadable', '{oops', DEFAULT_RETREAT_PREFS],
    ['partial', '{"goalType":"minutes"}', { goalType: 'minutes', targetChars: 2000, targetMinutes: 60 }],
    ['bad fields', '{"goalType":"pages","targetChars":-5,"targetMinutes":"90"}', DEFAULT_RETREAT_PREFS],
  ])('%s', (_n, raw, want) => {
    if (raw !== null) localStorage.setItem(RETREAT_PREFS_KEY, raw);
    expect(readRetreatPrefs(localStorage)).toEqual(want);
  });

  it('a write merges into the stored record and keeps the other target', () => {
    writeRetreatPrefs({ goalType: 'minutes', targetMinutes: 45 }, localStorage);
    writeRetreatPrefs({ goalType: 'chars', targetChars: 3000 }, localStorage);
    expect(JSON.parse(localStorage.getItem(RETREAT_PREFS_KEY)!)).toEqual({ goalType: 'chars', targetChars: 3000, targetMinutes: 45 });
  });
});

describe('goal target from the dialog', () => {
  const prefs = { goalType: 'chars' as const, targetChars: 2500, targetMinutes: 30 };
  it.each([
    ['chars', '40', 100],
    ['chars', '', 2500],
    ['chars', 'abc', 2500],
    ['chars', '1234.9', 1234],
    ['minutes', '3', 5],
    ['minutes', '', 30],
    ['minutes', '90', 90],
  ] as const)('%s "%s" → %d', (mode, input, want) => expect(chooseTarget(mode, input, prefs)).toBe(want));
});

describe('goal and progress', () => {
  const start = 1_000_000;
  const chars: RetreatRecord = { goalType: 'chars', targetChars: 100, targetMinutes: 60, startedAt: start, bookCharsStart: 500 };
  const minutes: RetreatRecord = { ...chars, goalType: 'minutes', targetMinutes: 10 };
  it.each([
    ['chars half way', chars, start, 550, 50, 50, false, '本书净增字数 50 / 100（含各章正文）'],
    ['chars met', chars, start, 600, 100, 100, true, '目标已达成，可安全退出闭关'],
    ['chars over', chars, start, 900, 400, 100, true, '目标已达成，可安全退出闭关'],
    ['deleted text: negative, empty bar', chars, start, 450, -50, 0, false, '本书净增字数 -50 / 100（含各章正文）'],
    ['minutes, cut down to one decimal', minutes, start + 2.59 * 60000, 0, 2.59, 25.9, false, '时间 2.5 / 10 分钟'],
    ['minutes met exactly', minutes, start + 600000, 0, 10, 100, true, '目标已达成，可安全退出闭关'],
    ['zero target', { ...minutes, targetMinutes: 0 }, start, 0, 0, 0, true, '目标已达成，可安全退出闭关'],
  ] as const)('%s', (_n, rec, now, book, elapsed, percent, met, text) => {
    const p = progressOf(rec, now, book);
    expect(p.elapsed).toBeCloseTo(elapsed, 9);
    expect(p.percent).toBeCloseTo(percent, 9);
    expect(p.met).toBe(met);
    expect(goalMet(rec, now, book)).toBe(met);
    expect(progressText(p)).toBe(text);
  });

  it('without a retreat the goal counts as met', () => expect(goalMet(null, 0, 0)).toBe(true));

  it('book length counts chapter bodies only, in UTF-16 code units', () => {
    expect(bookLength({ outlines: [
      { id: 'a', title: '', content: '专注𠀀', novelOnly: true },
      { id: 'b', title: '', content: '旧项目条目' },
      { id: 'c', title: '', content: '大纲卡片', novelOnly: false },
      { id: 'd', title: '', content: '归纳', novelOnly: true, source: 'ai_extract' },
    ] as never })).toBe(4 + 5);
    expect(bookLength(null)).toBe(0);
  });
});

describe('slogan', () => {
  beforeEach(() => {
    clearRetreatQuoteCache();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('falls back to the last quote, then to the default', async () => {
    expect(await fetchRetreatQuote(null)).toBe(DEFAULT_QUOTE);
    const fetchJson = vi.fn().mockResolvedValueOnce({ quote: '  慢慢写，写得远。 ' });
    expect(await fetchRetreatQuote(fetchJson)).toBe('慢慢写，写得远。');
    expect(fetchJson).toHaveBeenCalledWith(QUOTE_PATH, { headers: { Accept: 'application/json' } });
    expect(await fetchRetreatQuote(vi.fn().mockRejectedValue(new Error('HTTP 503')))).toBe('慢慢写，写得远。');
    expect(await fetchRetreatQuote(vi.fn().mockResolvedValue({ quote: '   ' }))).toBe('慢慢写，写得远。');
    expect(await fetchRetreatQuote(vi.fn().mockResolvedValue('not an object'))).toBe('慢慢写，写得远。');
    clearRetreatQuoteCache();
    expect(await fetchRetreatQuote(vi.fn().mockRejectedValue(new TypeError('Failed to fetch')))).toBe(DEFAULT_QUOTE);
  });
});
