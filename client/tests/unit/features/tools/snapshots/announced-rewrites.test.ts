// Operations outside the editor that rewrite a chapter wholesale announce it, with the text they
// replace, before they change it; the snapshot feature keeps that text.
import { afterEach, describe, expect, it } from 'vitest';
import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';
import { onChapterRewrite, type ChapterRewrite } from '../../../../../src/core/shell';
import { mergeChapters } from '../../../../../src/features/manuscript/body/chapter-ops';
import { placeIntoProject } from '../../../../../src/features/tools/import/placement';
import type { MirrorFolder } from '../../../../../src/features/tools/mirror/folder';
import { ChapterMirror } from '../../../../../src/features/tools/mirror/mirror';
import { snapshotBeforeRewrite } from '../../../../../src/features/tools/snapshots';
import { MemoryBackend, SnapshotStore } from '../../../../../src/features/tools/snapshots/snapshot-store';

function book(...texts: [title: string, content: string][]): Project {
  const p = createProject('作品');
  p.outlines = texts.map(([title, content], i): OutlineItem => ({
    id: `c${i + 1}`, title, content, summary: '', order: i + 1, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
  }));
  return p;
}

let heard: ChapterRewrite[] = [];
let stop = onChapterRewrite((r) => heard.push(r));
afterEach(() => { heard = []; });

const seen = () => heard.map((r) => [r.kind, r.chapterId, r.text]);

describe('announced before the rewrite', () => {
  it('merging chapters: the target with its text before the merge', () => {
    const p = book(['第1章', '甲'], ['第2章', '乙']);
    let textWhenHeard = '';
    const off = onChapterRewrite(() => { textWhenHeard = String(p.outlines[0].content); });
    mergeChapters(p, ['c1', 'c2']);
    off();
    expect(seen()).toEqual([['merge', 'c1', '甲']]);
    expect(textWhenHeard).toBe('甲');
  });

  it('an import overlay: the chapter of that number, once however many chapters overlay it', () => {
    const p = book(['第1章 起', '旧一'], ['第2章 承', '旧二']);
    placeIntoProject(p, [{ title: '第2章 承', content: '新二' }, { title: '第2章 承（续）', content: '新二续' }, { title: '第9章', content: '新九' }]);
    expect(seen()).toEqual([['importOverlay', 'c2', '旧二']]);
  });

  it('a file read back from the mirror: only when it changes the text', async () => {
    const files = new Map<string, Uint8Array>();
    let clock = 1000;
    const stamp = new Map<string, number>();
    const folder: MirrorFolder = {
      usable: async () => true,
      stat: async (paths) => paths.map((p) => (files.has(p) ? { exists: true, size: files.get(p)!.length, mtimeMs: stamp.get(p)! } : null)),
      read: async (paths) => paths.map((p) => files.get(p) ?? null),
      write: async (list) => list.map(({ path, bytes }) => { files.set(path, bytes); stamp.set(path, clock); return { exists: true, size: bytes.length, mtimeMs: clock }; }),
      remove: async (paths) => { for (const p of paths) files.delete(p); },
    } as MirrorFolder;
    let saved: unknown = null;
    const mirror = new ChapterMirror({
      folder: async () => folder, rootId: () => 'root', format: () => 'txt',
      records: { load: () => structuredClone(saved) as never, save: (r) => { saved = structuredClone(r); } },
      encode: async (_f, text) => new TextEncoder().encode(text), decode: async (_n, b) => new TextDecoder().decode(b),
    });
    const p = book(['甲', '一']);
    p.modifiedAt = new Date(0).toISOString();
    await mirror.sync(p);
    const [path] = [...files.keys()];
    clock += 5000;
    files.set(path, new TextEncoder().encode('一（外部编辑）'));
    stamp.set(path, clock);
    await mirror.refresh(p);
    expect(p.outlines[0].content).toBe('一（外部编辑）');
    expect(seen()).toEqual([['mirror', 'c1', '一']]);
  });

  it('the snapshot kept for an announcement holds the text before, named by the operation; an empty text is not kept', async () => {
    stop();
    const snapshots = new SnapshotStore(async () => new MemoryBackend());
    await snapshotBeforeRewrite(snapshots, { projectId: 'p', chapterId: 'c', kind: 'correction', text: '原文' });
    await snapshotBeforeRewrite(snapshots, { projectId: 'p', chapterId: 'c', kind: 'merge', text: '' });
    expect((await snapshots.list('p', 'c')).map((s) => [s.name, s.kind, s.text])).toEqual([['应用校对前', 'correction', '原文']]);
    stop = onChapterRewrite((r) => heard.push(r));
  });
});
