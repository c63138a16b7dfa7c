import { describe, expect, it } from 'vitest';
import {
  bookCharCount, countChars, createChapter, reconcileImportOverlays, retitleChapter, sortedChapters,
} from '../../../../../src/features/manuscript/body/book';
import { chapter, projectWith } from './fixtures';

const titles = (p: ReturnType<typeof projectWith>) => sortedChapters(p).map((c) => c.title);

describe('counting rule', () => {
  it('counts UTF-16 code units, nothing excluded', () => {
    expect(countChars('　　甲 乙\n😀')).toBe(8);
    const p = projectWith([chapter('第1章', 'ab'), chapter('第2章', '甲乙丙')]);
    p.outlines.push({ id: 'card', novelOnly: false, content: 'xyz' });
    expect(bookCharCount(p)).toBe(8);
  });
});

describe('new chapter', () => {
  it('takes 1 + the largest order of its volume and keeps list positions on ties', () => {
    const p = projectWith([]);
    for (let i = 1; i <= 10; i++) p.outlines.push(chapter(`第${i}章`, '', { order: i }));
    const next = chapter('第11章', '', { order: 11, volumeId: 'vol_derivative' });
    p.outlines.push(next);
    const made = createChapter(p, { volumeId: 'vol_body' });
    expect(made).toMatchObject({ title: '第12章 ', order: 11, volumeId: 'vol_body', novelOnly: true, content: '' });
    const book = sortedChapters(p);
    expect(book.indexOf(next)).toBe(10);
    expect(book.indexOf(made)).toBe(11);
  });

  it('falls back to the open chapter volume, then vol_body', () => {
    const a = chapter('第1章', '', { volumeId: 'vol_derivative' });
    const p = projectWith([a]);
    expect(createChapter(p, { openChapterId: a.id }).volumeId).toBe('vol_derivative');
    expect(createChapter(p).volumeId).toBe('vol_body');
  });
});

describe('retitling renumbers', () => {
  const book = () => projectWith([1, 2, 3, 4, 5, 6].map((n) => chapter(`第${n}章 ${n === 5 ? '甲' : ''}`.trim())));

  it('moves the chapter before the existing chapter of its new number', () => {
    const p = book();
    const fifth = sortedChapters(p)[4];
    const result = retitleChapter(p, fifth.id, '第2章 甲');
    expect(result.renumbered).toBe(true);
    expect(result.before.map((r) => r.title)).toContain('第5章 甲');
    expect(titles(p)).toEqual(['第1章', '第2章 甲', '第2章', '第3章', '第4章', '第6章']);
    expect(sortedChapters(p).map((c) => c.order)).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it('places a number beyond the largest after it, and ties after the last of them', () => {
    const p = book();
    retitleChapter(p, sortedChapters(p)[1].id, '第9章');
    expect(titles(p).at(-1)).toBe('第9章');

    const q = projectWith([chapter('第1章'), chapter('第3章'), chapter('第3章 重复'), chapter('第5章'), chapter('第7章')]);
    retitleChapter(q, sortedChapters(q)[4].id, '第4章');
    expect(titles(q)).toEqual(['第1章', '第3章', '第3章 重复', '第4章', '第5章']);
  });

  it('leaves order alone when only the subtitle changes, and ignores unknown ids', () => {
    const p = book();
    expect(retitleChapter(p, sortedChapters(p)[2].id, '第3章 新名').renumbered).toBe(false);
    expect(retitleChapter(p, 'nope', 'x').changed).toBe(false);
    expect(titles(p)[2]).toBe('第3章 新名');
  });
});

describe('import overlays', () => {
  it('keeps bound overlays and clears orphaned ones', () => {
    const anchor = chapter('第2章');
    const bound = chapter('第2章', '', { importOverlay: true, importOverlayAnchorId: anchor.id, importOverlayBindNum: 2 });
    const byNumber = chapter('第2章 新', '', { importOverlay: true });
    const orphan = chapter('第9章', '', { importOverlay: true, importOverlayAnchorId: 'gone', parentId: 'x' });
    const p = projectWith([anchor, bound, byNumber, orphan]);
    expect(reconcileImportOverlays(p)).toBe(true);
    expect(bound.importOverlay).toBe(true);
    expect(byNumber.importOverlay).toBe(true);
    expect(orphan).not.toHaveProperty('importOverlay');
    expect(orphan.parentId).toBeNull();
    // The anchor renumbered away from the bound number releases the overlay.
    anchor.title = '第3章';
    reconcileImportOverlays(p);
    expect(bound).not.toHaveProperty('importOverlayAnchorId');
  });
});
