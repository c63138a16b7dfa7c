// Chapter file mirror benchmarks over a real folder on disk (files replaced through a temporary
// file and a rename, as the desktop host does): a 3,000-chapter book built from the novels in
// /work/shared/corpus. Run: npx vitest bench --dir bench mirror
// Goals: mirroring the whole book as txt under 5 s; the pass after one chapter changed (what an
// autosave costs) a few milliseconds; reading the book back when nothing changed well under 1 s.
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { bench, describe } from 'vitest';
import { createProject, type OutlineItem } from '../src/core/model';
import type { FileStat, MirrorFolder } from '../src/features/tools/mirror/folder';
import { ChapterMirror } from '../src/features/tools/mirror/mirror';
import type { MirrorRecords } from '../src/features/tools/mirror/records';

const CORPUS = '/work/shared/corpus';
const CHAPTERS = 3000;
const CHAPTER_CHARS = 1000;

function buildBook() {
  const text = ['三国演义.txt', '水浒传.txt', '西游记.txt']
    .map((f) => readFileSync(`${CORPUS}/${f}`, 'utf8').replace(/^\ufeff/, '')).join('\n');
  const project = createProject('基准作品');
  const outlines: OutlineItem[] = [];
  for (let i = 0; i < CHAPTERS; i++) {
    const from = (i * CHAPTER_CHARS) % (text.length - CHAPTER_CHARS);
    outlines.push({
      id: `c${i}`, title: `第${i + 1}章 标题${i}`, content: text.slice(from, from + CHAPTER_CHARS),
      order: i + 1, novelOnly: true, volumeId: 'vol_body',
    });
  }
  project.outlines = outlines;
  return project;
}

function diskFolder(root: string): MirrorFolder {
  const stat = (p: string): FileStat | null => {
    try {
      const s = statSync(join(root, p));
      return { exists: true, size: s.size, mtimeMs: Math.floor(s.mtimeMs) };
    } catch {
      return null;
    }
  };
  return {
    usable: async () => true,
    stat: async (paths) => paths.map(stat),
    read: async (paths) => paths.map((p) => { try { return new Uint8Array(readFileSync(join(root, p))); } catch { return null; } }),
    write: async (files) => files.map(({ path, bytes }) => {
      const target = join(root, path);
      mkdirSync(dirname(target), { recursive: true });
      writeFileSync(`${target}.part`, bytes);
      renameSync(`${target}.part`, target);
      return stat(path);
    }),
    remove: async (paths) => { for (const p of paths) { try { unlinkSync(join(root, p)); } catch { /* gone */ } } },
  };
}

function setUp() {
  const root = mkdtempSync(join(tmpdir(), 'mirror-bench-'));
  let saved: MirrorRecords | null = null;
  const mirror = new ChapterMirror({
    folder: async () => diskFolder(root), rootId: () => 'bench', format: () => 'txt',
    records: { load: () => saved, save: (r) => { saved = r; } },
  });
  return { root, mirror, project: buildBook() };
}

describe('mirror a 3,000-chapter book as txt', () => {
  let s = setUp();
  bench('first write of every chapter', async () => {
    rmSync(s.root, { recursive: true, force: true });
    s = setUp();
    await s.mirror.sync(s.project);
  }, { iterations: 3, warmupIterations: 0 });
});

describe('after the book is mirrored', () => {
  const s = setUp();
  let n = 0;
  bench('one chapter changed (an autosave)', async () => {
    s.project.outlines[7].content = `${s.project.outlines[7].content}${n++}`;
    await s.mirror.sync(s.project);
  }, { setup: async () => { await s.mirror.sync(s.project); }, iterations: 50 });
  bench('reading the whole book back, nothing changed', async () => {
    await s.mirror.refresh(s.project);
  }, { setup: async () => { await s.mirror.sync(s.project); }, iterations: 10 });
});
