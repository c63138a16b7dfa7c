// The mirror's bookkeeping over an in-memory folder: where files go, when they are written,
// renamed and removed, and when a file read back may replace a chapter's text.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Project } from '../../../../../src/core/model';
import type { FileStat, MirrorFolder } from '../../../../../src/features/tools/mirror/folder';
import { safeName, type MirrorFormat } from '../../../../../src/features/tools/mirror/formats';
import { ChapterMirror } from '../../../../../src/features/tools/mirror/mirror';
import type { MirrorRecords, RecordStore } from '../../../../../src/features/tools/mirror/records';

class MemoryFolder implements MirrorFolder {
  files = new Map<string, { bytes: Uint8Array; mtimeMs: number }>();
  writes: string[] = [];
  clock = 1_000;
  writeDelay = 0;
  ok = true;
  async usable() { return this.ok; }
  async stat(paths: string[]): Promise<(FileStat | null)[]> {
    return paths.map((p) => { const f = this.files.get(p); return f ? { exists: true, size: f.bytes.length, mtimeMs: f.mtimeMs } : null; });
  }
  async read(paths: string[]) { return paths.map((p) => this.files.get(p)?.bytes ?? null); }
  async write(files: { path: string; bytes: Uint8Array }[]) {
    if (this.writeDelay) await new Promise((r) => setTimeout(r, this.writeDelay));
    return files.map(({ path, bytes }) => {
      this.writes.push(path);
      this.put(path, new TextDecoder().decode(bytes));
      return { exists: true, size: bytes.length, mtimeMs: this.clock };
    });
  }
  async remove(paths: string[]) { for (const p of paths) this.files.delete(p); }
  put(path: string, text: string) {
    this.clock += 1_000;
    this.files.set(path, { bytes: new TextEncoder().encode(text), mtimeMs: this.clock });
  }
  text(path: string) { const f = this.files.get(path); return f ? new TextDecoder().decode(f.bytes) : undefined; }
}

function memoryRecords(): RecordStore {
  let saved: MirrorRecords | null = null;
  return { load: () => (saved ? structuredClone(saved) : null), save: (r) => { saved = structuredClone(r); } };
}

function project(name: string, chapters: [id: string, title: string, content: string, volumeId?: string][]): Project {
  return {
    id: `p_${name}_${Math.random()}`, name, modifiedAt: new Date(0).toISOString(),
    volumes: [{ id: 'vol_body', title: '正文部分', order: 1, collapsed: false }, { id: 'v2', title: '第二卷/下', order: 2, collapsed: false }],
    outlines: chapters.map(([id, title, content, volumeId], i) => ({ id, title, content, order: i + 1, novelOnly: true, volumeId: volumeId ?? 'vol_body' })),
  } as unknown as Project;
}

let folder: MemoryFolder;
let format: MirrorFormat;
let mirror: ChapterMirror;
const plain = async (_f: MirrorFormat, text: string) => new TextEncoder().encode(text);
const decode = async (_n: string, bytes: Uint8Array) => new TextDecoder().decode(bytes);

beforeEach(() => {
  folder = new MemoryFolder();
  format = 'txt';
  mirror = new ChapterMirror({
    folder: async () => ((await folder.usable()) ? folder : null), rootId: () => 'root', format: () => format,
    records: memoryRecords(), encode: plain, decode,
  });
});

describe('writing', () => {
  it('lays files out by project, volume and title, and writes only changed text', async () => {
    const p = project('书', [['c1', '第1章 甲', '正文'], ['c2', 'a/b:c?', '二', 'v2'], ['c3', '', '三', 'gone']]);
    await mirror.sync(p);
    // a missing volume is 正文部分; a title's slash becomes "_"
    expect([...folder.files.keys()].sort()).toEqual(['书/正文部分/未命名章节.txt', '书/正文部分/第1章 甲.txt', '书/第二卷_下/a_b_c_.txt']);
    expect(p.outlines[0].contentFile).toBe('第1章 甲.txt');

    folder.writes = [];
    await mirror.sync(p);
    expect(folder.writes).toEqual([]);
    p.outlines[0].content = '改过';
    await mirror.sync(p);
    expect(folder.writes).toEqual(['书/正文部分/第1章 甲.txt']);
    expect(folder.text('书/正文部分/第1章 甲.txt')).toBe('改过');
  });

  it('never lets two chapters or two projects share a file', async () => {
    const a = project('书', [['c1', '同名', '一'], ['c2', '同名', '二']]);
    const b = project('书', [['d1', '同名', '三']]);
    await mirror.sync(a);
    await mirror.sync(b);
    expect(folder.text('书/正文部分/同名.txt')).toBe('一');
    expect(folder.text('书/正文部分/同名 (2).txt')).toBe('二');
    expect(folder.text('书 (2)/正文部分/同名.txt')).toBe('三');
    // names stay put on later writes, whichever chapter changes
    a.outlines[1].content = '二改';
    await mirror.sync(a);
    expect(folder.text('书/正文部分/同名 (2).txt')).toBe('二改');
  });

  it('follows renames and deletions, keeping files of an earlier format', async () => {
    const p = project('书', [['c1', '甲', '一'], ['c2', '乙', '二']]);
    await mirror.sync(p);
    format = 'md';
    p.outlines[0].content = '一改';
    await mirror.sync(p);
    expect(folder.text('书/正文部分/甲.md')).toBe('一改');
    expect(folder.text('书/正文部分/甲.txt')).toBe('一'); // the old format stays
    expect(p.outlines[0].contentFile).toBe('甲.md');

    p.outlines[1].title = '乙新';
    await mirror.sync(p);
    expect(folder.text('书/正文部分/乙新.md')).toBe('二');
    expect(folder.text('书/正文部分/乙.md')).toBeUndefined();
    expect(folder.text('书/正文部分/乙.txt')).toBe('二'); // a file of the earlier format is left alone

    p.outlines.splice(0, 1);
    await mirror.sync(p);
    expect(folder.text('书/正文部分/甲.md')).toBeUndefined();
  });

  it('carries an outside edit of a file along when its chapter is renamed', async () => {
    const p = project('书', [['c1', '甲', '一']]);
    await mirror.sync(p);
    folder.put('书/正文部分/甲.txt', '外面改的');
    p.outlines[0].title = '甲二';
    expect(await mirror.sync(p)).toEqual(['c1']);
    expect(p.outlines[0].content).toBe('外面改的');
    expect(folder.text('书/正文部分/甲二.txt')).toBe('外面改的');
  });
});

describe('reading back', () => {
  it('adopts only files changed since the mirror wrote them', async () => {
    const p = project('书', [['c1', '甲', '一'], ['c2', '乙', '二']]);
    await mirror.sync(p);
    expect(await mirror.refresh(p)).toEqual([]);
    folder.put('书/正文部分/乙.txt', '二（外部编辑）');
    expect(await mirror.refresh(p)).toEqual(['c2']);
    expect(p.outlines[1].content).toBe('二（外部编辑）');
    folder.writes = [];
    await mirror.sync(p); // the adopted text is what the file holds: nothing to write
    expect(folder.writes).toEqual([]);
  });

  it('keeps newer text over a file the mirror never wrote that is older than the project', async () => {
    const p = project('书', [['c1', '甲', '新的正文']]);
    folder.put('书/正文部分/甲.txt', '很久以前');
    p.modifiedAt = new Date(folder.clock + 5_000).toISOString();
    expect(await mirror.refresh(p)).toEqual([]);
    expect(p.outlines[0].content).toBe('新的正文');
    folder.put('书/正文部分/甲.txt', '刚刚写的');
    folder.files.get('书/正文部分/甲.txt')!.mtimeMs = Date.parse(p.modifiedAt) + 1;
    expect(await mirror.refresh(p)).toEqual(['c1']);
  });

  it('finds a file of the earlier format through the chapter record', async () => {
    const p = project('书', [['c1', '甲', '一']]);
    await mirror.sync(p);
    format = 'md';
    folder.put('书/正文部分/甲.txt', '在 txt 里改的');
    expect(await mirror.refresh(p)).toEqual(['c1']);
    expect(p.outlines[0].contentFile).toBe('甲.txt');
  });

  it('reads a file only after its pending write', async () => {
    const p = project('书', [['c1', '甲', '一']]);
    await mirror.sync(p);
    folder.writeDelay = 30;
    p.outlines[0].content = '二';
    const writing = mirror.sync(p);
    const reading = mirror.refresh(p);
    await Promise.all([writing, reading]);
    expect(p.outlines[0].content).toBe('二');
  });

  it('does nothing while the folder is unusable', async () => {
    folder.ok = false;
    const p = project('书', [['c1', '甲', '一']]);
    await mirror.sync(p);
    expect(folder.files.size).toBe(0);
  });
});

it('makes names safe', () => {
  const cases: [string, string][] = [
    ['  a  b \u3000 c ', 'a b c'], ['a\tb', 'a_b'], ['<>:"/\\|?*', '_________'], ['\u0001x', '_x'], ['..', '未命名'], ['', '未命名'],
    ['字'.repeat(130), '字'.repeat(66)],
  ];
  for (const [raw, safe] of cases) expect(safeName(raw)).toBe(safe);
});
