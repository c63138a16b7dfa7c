import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject, type Project } from '../../../../../src/core/model';
import { createChapter, retitleChapter, sortedChapters } from '../../../../../src/features/manuscript/body/book';
import { deleteChapter } from '../../../../../src/features/manuscript/body/chapter-ops';
import { EditHistory, HISTORY_LIMIT, type HistoryHost, type TextSnapshot } from '../../../../../src/features/manuscript/body/history';
import { normaliseMarkers } from '../../../../../src/features/manuscript/body/markers';
import { chapter, projectWith } from './fixtures';

/** A text area over the open chapter: typing changes the area; autosave is immediate here. */
class FakeEditor implements HistoryHost {
  openId: string | null = null;
  text = '';
  touches = 0;
  history = new EditHistory(this);
  constructor(public current: Project) {}

  project() { return this.current; }
  chapter() { return this.current.outlines.find((c) => c.id === this.openId); }
  snapshot(): TextSnapshot {
    return { chapterId: this.openId, content: this.text, markers: normaliseMarkers(this.chapter()?.novelMarkers) };
  }
  restore(s: TextSnapshot) {
    this.text = s.content;
    const ch = this.chapter();
    if (ch) { ch.content = s.content; ch.novelMarkers = s.markers; }
  }
  openChapter(id: string | null) {
    this.openId = id;
    this.text = String(this.chapter()?.content ?? '');
    this.history.resetForChapter();
  }
  touch() { this.touches++; }
  effect() {}

  type(more: string) {
    this.text += more;
    const ch = this.chapter();
    if (ch) ch.content = this.text;
    this.history.scheduleCheckpoint();
  }
  switchProject(p: Project) {
    this.current = p;
    this.openChapter(sortedChapters(p)[0]?.id ?? null);
  }
}

let editor: FakeEditor;
beforeEach(() => {
  vi.useFakeTimers();
  const [a, b] = [chapter('第1章', ''), chapter('第2章', '乙章')];
  editor = new FakeEditor(projectWith([a, b]));
  editor.openChapter(a.id);
});
afterEach(() => vi.useRealTimers());

describe('text checkpoints', () => {
  it('typing, a pause, typing again: two undos return to the start, redo replays', () => {
    editor.type('甲');
    vi.advanceTimersByTime(1000);
    editor.type('乙');
    expect(editor.history.undo()).toBe(true);
    expect(editor.text).toBe('甲');
    expect(editor.history.undo()).toBe(true);
    expect(editor.text).toBe('');
    expect(editor.history.undo()).toBe(false);
    expect(editor.history.redo()).toBe(true);
    expect(editor.history.redo()).toBe(true);
    expect(editor.text).toBe('甲乙');
  });

  it('the first undo in a fresh chapter undoes pending typing (before the 420 ms checkpoint)', () => {
    editor.type('刚打的字');
    expect(editor.history.undo()).toBe(true);
    expect(editor.text).toBe('');
  });

  it('keeps the newest 120 entries', () => {
    for (let i = 0; i <= HISTORY_LIMIT; i++) {
      editor.type(String(i % 10));
      vi.advanceTimersByTime(500);
    }
    expect(editor.history.undoDepth).toBe(HISTORY_LIMIT);
    const oldest = editor.history.entries().undo[0] as TextSnapshot;
    expect(oldest.content).toBe('0');
  });
});

describe('program-made edits', () => {
  it('undoing a replace-all restores text typed just before it, marks included, in one step', () => {
    editor.type('猫猫');
    vi.advanceTimersByTime(1000);
    editor.type('狗');
    // Replace-all while the 420 ms checkpoint of "狗" is still pending.
    editor.history.programEdit(() => {
      editor.text = editor.text.split('猫').join('虎');
      editor.chapter()!.novelMarkers = [{ start: 0, end: 1, colorKey: 'cyan' }];
    });
    expect(editor.text).toBe('虎虎狗');
    editor.history.undo();
    expect(editor.text).toBe('猫猫狗');
    expect(editor.chapter()!.novelMarkers).toEqual([]);
    editor.history.undo();
    expect(editor.text).toBe('猫猫');
  });

  it('an edit that changes nothing leaves no empty step', () => {
    editor.type('甲');
    vi.advanceTimersByTime(500);
    const depth = editor.history.undoDepth;
    editor.history.programEdit(() => {});
    expect(editor.history.undoDepth).toBe(depth);
  });
});

describe('structural entries', () => {
  it('chapter creation: undo removes it and reopens the previous chapter, redo brings it back', () => {
    const before = editor.openId;
    const made = createChapter(editor.current, { openChapterId: before });
    editor.history.record({ kind: 'chapterCreate', chapter: structuredClone(made), prevChapterId: before });
    editor.openChapter(made.id);
    editor.history.undo();
    expect(editor.current.outlines.some((c) => c.id === made.id)).toBe(false);
    expect(editor.openId).toBe(before);
    editor.history.redo();
    expect(editor.openId).toBe(made.id);
    expect(editor.current.outlines.filter((c) => c.id === made.id)).toHaveLength(1);
  });

  it('chapter deletion restores the chapter at its index; redo deletes it again', () => {
    const [first, second] = sortedChapters(editor.current);
    const result = deleteChapter(editor.current, second.id, first.id)!;
    editor.history.record({ kind: 'chapterDelete', ...structuredClone(result) });
    editor.history.undo();
    expect(editor.current.outlines.map((c) => c.id)).toEqual([first.id, second.id]);
    expect(editor.openId).toBe(first.id);
    editor.history.redo();
    expect(editor.current.outlines.map((c) => c.id)).toEqual([first.id]);
  });

  it('retitling with renumbering is undone as a whole', () => {
    const [first, second] = sortedChapters(editor.current);
    const result = retitleChapter(editor.current, second.id, '第1章 新');
    editor.history.record({ kind: 'outlineBookTitleOrder', snapshot: result.before });
    expect(sortedChapters(editor.current)[0].id).toBe(second.id);
    editor.history.undo();
    expect(sortedChapters(editor.current).map((c) => [c.id, c.title])).toEqual([[first.id, '第1章'], [second.id, '第2章']]);
    editor.history.redo();
    expect(sortedChapters(editor.current)[0].title).toBe('第1章 新');
  });

  it('a character draft is removed on undo and appended once on redo', () => {
    editor.current.characters.push({ id: 'c1', name: '新角色' });
    editor.history.record({ kind: 'characterAdd', char: { id: 'c1', name: '新角色' } });
    editor.history.undo();
    expect(editor.current.characters).toEqual([]);
    editor.history.redo();
    editor.history.undo();
    editor.history.redo();
    expect(editor.current.characters).toEqual([{ id: 'c1', name: '新角色' }]);
  });

  it('undoing a character draft takes its relations with it, and redo gives them back', () => {
    editor.current.characters.push({ id: 'c1', name: '林青' }, { id: 'c2', name: '苏瑶' }, { id: 'c3', name: '白石' });
    editor.history.record({ kind: 'characterAdd', char: { id: 'c1', name: '林青' } });
    const toC1 = { id: 'r1', sourceId: 'c2', targetId: 'c1', label: '师徒' };
    const fromC1 = { id: 'r2', sourceId: 'c1', targetId: 'c3', label: '宿敌' };
    const others = { id: 'r3', sourceId: 'c2', targetId: 'c3', label: '同门' };
    editor.current.relations.push(toC1, others, fromC1);
    editor.history.undo();
    expect(editor.current.characters.map((c) => c.id)).toEqual(['c2', 'c3']);
    expect(editor.current.relations).toEqual([others]);
    editor.history.redo();
    expect(editor.current.relations.map((r) => r.id).sort()).toEqual(['r1', 'r2', 'r3']);
    editor.history.undo();
    expect(editor.current.relations).toEqual([others]);
    // A character deleted meanwhile: redo gives back only the relations whose ends both exist.
    editor.current.characters = editor.current.characters.filter((c) => c.id !== 'c3');
    editor.current.relations = [];
    editor.history.redo();
    expect(editor.current.relations).toEqual([toC1]);
  });

  it('after switching chapters, undo skips the other chapter’s text but still undoes structure', () => {
    editor.type('一');
    vi.advanceTimersByTime(500);
    editor.current.settings.push({ id: 's1', title: 't', content: '', parentId: null, order: 7, emoji: '📦' });
    editor.history.record({ kind: 'settingAdd', setting: { id: 's1' } });
    const [, second] = sortedChapters(editor.current);
    editor.openChapter(second.id);
    editor.history.undo();
    expect(editor.current.settings.some((s) => s.id === 's1')).toBe(false);
    expect(editor.history.undo()).toBe(false);
    expect(sortedChapters(editor.current)[0].content).toBe('一');
  });
});

describe('projects', () => {
  it('opening another project empties the stacks, so nothing is written across projects', () => {
    editor.type('甲');
    editor.history.checkpointNow();
    editor.history.record({ kind: 'locationAdd', loc: { id: 'l1' } });
    const other = createProject('另一部');
    other.outlines = [chapter('第1章', '别的书')];
    other.locations.push({ id: 'l1', name: '同号地点' });
    editor.switchProject(other);
    expect(editor.history.undo()).toBe(false);
    expect(other.locations).toHaveLength(1);
  });
});
