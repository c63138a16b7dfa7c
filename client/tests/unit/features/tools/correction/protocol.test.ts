import { describe, expect, it } from 'vitest';
import { readMainMessage, readToolMessage } from '../../../../../src/features/tools/correction/protocol';

const issue = { start: 3, end: 5, wrong: '他门', fix: '他们' };

describe('messages from the tool window', () => {
  it.each([
    ['an apply naming its list and finding', { type: 'apply', index: 1, generation: 4, issue }, { type: 'apply', index: 1, generation: 4, issue }],
    ['an apply without the generation', { type: 'apply', index: 1, issue }, null],
    ['an apply without the finding', { type: 'apply', index: 1, generation: 4 }, null],
    ['an apply with a reversed range', { type: 'apply', index: 1, generation: 4, issue: { ...issue, start: 6 } }, null],
    ['a locate', { type: 'locate', start: 2, end: 4, extra: '<b>' }, { type: 'locate', start: 2, end: 4 }],
    ['a run, forced only by true', { type: 'runAnalysis', force: 'yes' }, { type: 'runAnalysis', force: false }],
    ['an unknown type', { type: 'applyAll' }, null],
  ])('%s', (_name, data, expected) => {
    expect(readToolMessage(data)).toEqual(expected);
  });
});

describe('the state from the main window', () => {
  it('keeps well-formed findings and the status as plain data, dropping malformed ones', () => {
    const good = {
      start: 0, end: 1, reason: '标点', wrong: ',', suggestion: '', replacement: '，', applied: false,
      snippet: { before: '', wrong: ',', after: '他', cutBefore: false, cutAfter: true },
    };
    const m = readMainMessage({
      type: 'state',
      payload: {
        chapterId: 'c1', chapterTitle: '山门', analysisInFlight: false, lastHit: { start: 0, end: 1 },
        status: { text: '<img src=x>', tone: 'error' },
        pack: { generation: 2, reported: 3, unlocated: 1, issues: [good, { ...good, snippet: null }, { ...good, end: -1 }] },
      },
    });
    expect(m?.payload.pack).toEqual({ issues: [good], generation: 2, reported: 3, unlocated: 1 });
    expect(m?.payload.status).toEqual({ text: '<img src=x>', tone: 'error' });
    expect(readMainMessage({ type: 'state', payload: { status: { text: 'x', tone: 'html' } } })?.payload.status).toBeNull();
  });
});
