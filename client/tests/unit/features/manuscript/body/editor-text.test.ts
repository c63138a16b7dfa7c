import { describe, expect, it } from 'vitest';
import { formatManuscript, insertIndentedBreak, isIndentingEnter } from '../../../../../src/features/manuscript/body/editor-text';
import {
  countMatches, findNext, findPrevious, replaceAll, replaceAllConfirmText, replaceSelection,
} from '../../../../../src/features/manuscript/body/find-replace';
import { clipMarkers, markerSegments, normaliseMarkers, removeMarkersOverlapping } from '../../../../../src/features/manuscript/body/markers';
import {
  fontSizeSliderValue, lineHeightSliderValue, readEditorPrefs, writeEditorPrefs,
} from '../../../../../src/features/manuscript/body/editor-prefs';
import { caretTarget, glideDurationMs, planTypewriterScroll, readingLineBand } from '../../../../../src/features/manuscript/body/typewriter';

const S = '\u3000\u3000';

describe('Enter', () => {
  it('splits the line and indents with two full-width spaces; Shift+Enter does not indent', () => {
    expect(insertIndentedBreak('甲乙丙', 1, 2)).toEqual({ text: `甲\n${S}丙`, selectionStart: 4, selectionEnd: 4 });
    const key = { key: 'Enter', shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, isComposing: false };
    expect(isIndentingEnter(key)).toBe(true);
    expect(isIndentingEnter({ ...key, shiftKey: true })).toBe(false);
    expect(isIndentingEnter({ ...key, isComposing: true })).toBe(false);
  });
});

describe('one-key formatting', () => {
  it.each([
    ['blank-line paragraphs with ASCII indents', '  第一段\r\n\r\n    第二段\n \u3000 \n', `${S}第一段\n${S}第二段`],
    ['a continuation line stays in its paragraph, unindented', '\u3000\u3000甲\n乙\n\u3000丙', `${S}甲\n乙\n${S}丙`],
    ['zero-width and NBSP edges', '\u200b\ufeff甲\u00a0\n\n\n', `${S}甲`],
    ['empty text stays empty', ' \n\u3000\n', ''],
  ])('%s', (_name, input, output) => {
    expect(formatManuscript(input)).toBe(output);
  });
});

describe('find and replace', () => {
  it('下一个 on abab walks 0–2, 2–4 and wraps with a notice', () => {
    let sel = { start: 0, end: 0 };
    const steps = [0, 1, 2].map(() => {
      const r = findNext('abab', 'ab', sel);
      sel = r.match ?? sel;
      return [r.match, r.status];
    });
    expect(steps).toEqual([
      [{ start: 0, end: 2 }, ''],
      [{ start: 2, end: 4 }, ''],
      [{ start: 0, end: 2 }, '已从头继续查找'],
    ]);
    expect(findNext('abab', 'zz', { start: 1, end: 1 }).status).toBe('未找到');
    expect(findNext('abab', '', { start: 0, end: 0 }).status).toBe('请输入要查找的内容');
  });

  it('上一个 searches before the selection, then from the end', () => {
    expect(findPrevious('abab', 'ab', { start: 2, end: 4 })).toEqual({ match: { start: 0, end: 2 }, status: '' });
    expect(findPrevious('abab', 'ab', { start: 0, end: 2 })).toEqual({ match: { start: 2, end: 4 }, status: '已从文末向前查找' });
  });

  it('inserts replacements literally, one or all', () => {
    expect(replaceSelection('a.b', '.', '$&$1', { start: 1, end: 2 })).toEqual({
      kind: 'replaced', text: 'a$&$1b', caret: 5, status: '已替换一处',
    });
    expect(replaceSelection('a.b', '.', 'x', { start: 0, end: 0 }).kind).toBe('found');
    expect(replaceAll('x.y.z', '.', "$&$'")).toEqual({ text: "x$&$'y$&$'z", count: 2, status: '已替换 2 处' });
    expect(replaceAll('abc', 'zz', 'q')).toMatchObject({ text: 'abc', count: 0, status: '未找到匹配' });
    expect(countMatches('aaaa', 'aa')).toBe(2);
    expect(replaceAllConfirmText(3, '一二三四五六七八九十一二三四五六七八九十多')).toBe(
      '全文共 3 处「一二三四五六七八九十一二三四五六七八九十…」，全部替换为指定内容？',
    );
  });
});

describe('highlighter marks', () => {
  it('stay put on edits and are clipped to the text length', () => {
    const marks = normaliseMarkers([{ start: 10, end: 20, colorKey: 'green' }]);
    expect(clipMarkers(marks, 30)).toEqual(marks);
    expect(clipMarkers(marks, 15)).toEqual([{ start: 10, end: 15, colorKey: 'green' }]);
    expect(clipMarkers(marks, 10)).toEqual([]);
  });

  it('normalise drops bad entries and unknown colours read as yellow', () => {
    expect(normaliseMarkers([{ start: 2.7, end: 5, colorKey: 'red' }, { start: '1', end: 3 }, { start: 4, end: 4 }, null]))
      .toEqual([{ start: 2, end: 5, colorKey: 'yellow' }]);
  });

  it('segments take the colour of the last covering mark; clearing removes overlapping marks whole', () => {
    const marks = normaliseMarkers([{ start: 0, end: 4, colorKey: 'pink' }, { start: 2, end: 6, colorKey: 'cyan' }]);
    expect(markerSegments('abcdefg', marks)).toEqual([
      { text: 'ab', color: 'pink' }, { text: 'cdef', color: 'cyan' }, { text: 'g', color: null },
    ]);
    expect(removeMarkersOverlapping(marks, 5, 7)).toEqual({ markers: [marks[0]], removed: 1 });
  });
});

describe('EditorPrefs', () => {
  it('reads defaults over stored values and merges writes', () => {
    localStorage.setItem('vellam_novel_editor_prefs', '{not json');
    expect(readEditorPrefs()).toEqual({ fontSize: 100, fontKey: 'serif', lineHeight: 2.9, readingLineHighlight: true });
    localStorage.setItem('vellam_novel_editor_prefs', JSON.stringify({ fontSize: 150, lineHeight: 9, fontKey: 'comic', extra: 1 }));
    const prefs = readEditorPrefs();
    expect(prefs).toMatchObject({ fontSize: 150, fontKey: 'serif', lineHeight: 3.6 });
    expect(fontSizeSliderValue(prefs.fontSize)).toBe(132);
    expect(lineHeightSliderValue(2.93)).toBe(295);
    writeEditorPrefs({ readingLineHighlight: false });
    expect(JSON.parse(localStorage.getItem('vellam_novel_editor_prefs')!)).toMatchObject({ fontSize: 150, extra: 1, readingLineHighlight: false });
    localStorage.setItem('vellam_novel_editor_prefs', JSON.stringify({ fontSize: 70 }));
    expect(readEditorPrefs().fontSize).toBe(100);
  });

  it.each(['toString', 'constructor', '__proto__', 'hasOwnProperty'])('takes the default font for the inherited name %s', (name) => {
    localStorage.setItem('vellam_novel_editor_prefs', JSON.stringify({ fontKey: name }));
    expect(readEditorPrefs().fontKey).toBe('serif');
  });
});

describe('typewriter geometry', () => {
  it('targets 0.6 of the view plus two lines, and glides for 100–520 ms', () => {
    expect(caretTarget(500, 30)).toBe(360);
    expect(glideDurationMs(1, 30)).toBe(0);
    expect(glideDurationMs(30, 30)).toBe(100);
    expect(glideDurationMs(3000, 30)).toBe(520);
  });

  it('scrolls the caret to the target, grows the bottom padding when needed, and stays while reading back', () => {
    const view = { scrollTop: 0, viewHeight: 500, maxScrollTop: 10000 };
    expect(planTypewriterScroll({ top: 1360, lineHeight: 30 }, view, 0)).toMatchObject({ action: 'scroll', to: 1000, extraPaddingBottom: 0 });
    const short = planTypewriterScroll({ top: 1360, lineHeight: 30 }, { ...view, maxScrollTop: 900 }, 0);
    expect(short).toMatchObject({ action: 'scroll', to: 1000 });
    expect(short.action === 'scroll' && short.extraPaddingBottom).toBeGreaterThanOrEqual(100);
    expect(planTypewriterScroll({ top: 365, lineHeight: 30 }, view, 0)).toEqual({ action: 'none' });
    expect(planTypewriterScroll({ top: 100, lineHeight: 30 }, view, 2000)).toEqual({ action: 'readingLineOnly' });
    expect(readingLineBand(200, 40)).toEqual({ top: 190, height: 60 });
  });
});
