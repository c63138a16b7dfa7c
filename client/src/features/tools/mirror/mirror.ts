/**
 * The chapter file mirror: keeps every chapter of a project as a file under the chosen folder
 * and reads edited files back.
 *
 * `sync` brings the folder in line with the project: new and changed texts are written (only
 * when the text or the file's place changed), renamed or moved chapters move their file, removed
 * chapters lose theirs; a changed format writes the new file and leaves the old one. `refresh`
 * reads files back and adopts those changed since the mirror last wrote them. Every folder
 * operation runs in one queue, so a read of a file always comes after its pending write.
 */
import { DEFAULT_VOLUME_ID, isChapterEntry, type OutlineItem, type Project } from '../../../core/model';
import { chapterRewriting } from '../../../core/shell';
import { decodeChapter, encodeChapter } from './codec';
import type { MirrorFolder } from './folder';
import {
  chapterFileBase, extensionOf, formatSpec, normaliseFormat, projectFolderBase, safeName, stripExtension, withSuffix,
  type MirrorFormat,
} from './formats';
import {
  hashBytes, hashText, type ChapterFileRecord, type MirrorRecords, type ProjectFolderRecord, type RecordStore,
} from './records';

export interface MirrorDeps {
  /** The folder when the mirror is on and the folder usable; null otherwise. */
  folder(): Promise<MirrorFolder | null>;
  /** The identity of the chosen folder (records of another folder are dropped). */
  rootId(): string | null;
  format(): MirrorFormat;
  records: RecordStore;
  encode?: (format: MirrorFormat, text: string) => Promise<Uint8Array>;
  decode?: (name: string, bytes: Uint8Array) => Promise<string>;
  now?: () => Date;
}

interface Planned { chapter: OutlineItem; path: string }

const lower = (s: string) => s.toLowerCase();
const dirOf = (path: string) => path.slice(0, path.lastIndexOf('/'));
const nameOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);
const textKey = (format: MirrorFormat, text: string) => hashText(`${format}\u0000${text}`);

/** Takes a chapter's text from its file, announcing the rewrite first when the text changes. */
function adoptText(project: Project, chapter: OutlineItem, text: string): void {
  const before = typeof chapter.content === 'string' ? chapter.content : '';
  if (before !== text) chapterRewriting({ projectId: project.id, chapterId: chapter.id, kind: 'mirror', text: before });
  chapter.content = text;
}

function stemFits(stem: string, base: string): boolean {
  if (stem === base) return true;
  return stem.startsWith(`${base} (`) && /^ \(\d+\)$/.test(stem.slice(base.length));
}

export function chaptersOf(project: Project): OutlineItem[] {
  const order = (e: OutlineItem) => (typeof e.order === 'number' ? e.order : Number.MAX_SAFE_INTEGER);
  return (Array.isArray(project.outlines) ? project.outlines : []).filter(isChapterEntry).sort((a, b) => order(a) - order(b));
}

/** The volume folder of a chapter: its volume's title made safe, "正文部分" for a missing volume. */
export function volumeFolder(project: Project, chapter: OutlineItem): string {
  const id = chapter.volumeId || DEFAULT_VOLUME_ID;
  const volume = (project.volumes ?? []).find((v) => v.id === id);
  return volume ? safeName(volume.title) : '正文部分';
}

export class ChapterMirror {
  private readonly deps: MirrorDeps;
  private queue: Promise<unknown> = Promise.resolve();
  private records: MirrorRecords | null = null;
  /** The text last compared per chapter, so an unchanged chapter costs no hashing. */
  private readonly seen = new Map<string, string>();

  constructor(deps: MirrorDeps) {
    this.deps = deps;
  }

  /** Runs `op` after every operation queued before it. */
  private enqueue<T>(op: () => Promise<T>): Promise<T> {
    const run = this.queue.then(op, op);
    this.queue = run.catch(() => undefined);
    return run;
  }

  /** Resolves when every queued operation is done. */
  idle(): Promise<void> {
    return this.queue.then(() => undefined);
  }

  private state(): MirrorRecords {
    const root = this.deps.rootId() ?? '';
    if (!this.records || this.records.root !== root) {
      const stored = this.deps.records.load();
      this.records = stored && stored.root === root ? stored : { root, projects: {} };
      this.seen.clear();
    }
    return this.records;
  }

  private save(): void {
    if (this.records) this.deps.records.save(this.records);
  }

  /** The project's record, its folder chosen: its old folder while it still fits the name. */
  private projectRecord(project: Project): ProjectFolderRecord {
    const all = this.state();
    const base = projectFolderBase(project.name);
    const own = all.projects[project.id] ?? { folder: '', chapters: {} };
    all.projects[project.id] = own;
    if (own.folder && stemFits(own.folder, base)) return own;
    const taken = new Set(Object.entries(all.projects).filter(([id]) => id !== project.id).map(([, r]) => lower(r.folder)));
    let n = 1;
    while (taken.has(lower(withSuffix(base, n)))) n += 1;
    own.folder = withSuffix(base, n);
    return own;
  }

  /** Where each chapter's file goes now: recorded names are kept while they fit the title. */
  plan(project: Project, format: MirrorFormat = normaliseFormat(this.deps.format())): Planned[] {
    const record = this.projectRecord(project);
    const ext = formatSpec(format).extension;
    const claimed = new Set<string>();
    const chapters = chaptersOf(project);
    const paths = new Map<string, string>();
    const wanted = (c: OutlineItem) => ({ dir: `${record.folder}/${volumeFolder(project, c)}`, base: chapterFileBase(c.title) });
    for (const c of chapters) {
      const r = record.chapters[c.id];
      if (!r) continue;
      const { dir, base } = wanted(c);
      const stem = stripExtension(nameOf(r.file));
      const key = lower(`${dir}/${stem}`);
      if (dirOf(r.file) === dir && stemFits(stem, base) && !claimed.has(key)) {
        claimed.add(key);
        paths.set(c.id, `${dir}/${stem}.${ext}`);
      }
    }
    for (const c of chapters) {
      if (paths.has(c.id)) continue;
      const { dir, base } = wanted(c);
      let n = 1;
      while (claimed.has(lower(`${dir}/${withSuffix(base, n)}`))) n += 1;
      claimed.add(lower(`${dir}/${withSuffix(base, n)}`));
      paths.set(c.id, `${dir}/${withSuffix(base, n)}.${ext}`);
    }
    return chapters.map((chapter) => ({ chapter, path: paths.get(chapter.id)! }));
  }

  /**
   * Writes what changed in the project (all chapters with `force`); removes the files of chapters
   * that are gone. Resolves to the ids of chapters whose text was adopted from a moved file
   * (the caller saves the project). Failures are logged and skipped.
   */
  sync(project: Project, opts: { force?: boolean } = {}): Promise<string[]> {
    return this.enqueue(async () => {
      const folder = await this.deps.folder();
      if (!folder) return [];
      const format = normaliseFormat(this.deps.format());
      const record = this.projectRecord(project);
      const planned = this.plan(project, format);
      const adopted: string[] = [];

      // a file that moves (new title, volume or project name) takes along edits made to it outside
      const moving = planned.filter(({ chapter, path }) => {
        const r = record.chapters[chapter.id];
        return r && r.file !== path && stripExtension(r.file) !== stripExtension(path);
      });
      if (moving.length) {
        const found = await this.readChanged(folder, moving.map(({ chapter }) => ({ chapter, file: record.chapters[chapter.id].file })), record);
        for (const { chapter, text } of found) {
          adoptText(project, chapter, text);
          adopted.push(chapter.id);
        }
      }

      const toWrite = planned.filter(({ chapter, path }) => {
        const text = typeof chapter.content === 'string' ? chapter.content : '';
        const r = record.chapters[chapter.id];
        if (opts.force || !r || r.file !== path) return true;
        if (this.seen.get(chapter.id) === text) return false;
        if (r.textHash !== textKey(format, text)) return true;
        this.seen.set(chapter.id, text);
        return false;
      });
      const files: { path: string; bytes: Uint8Array; chapter: OutlineItem; text: string }[] = [];
      for (const { chapter, path } of toWrite) {
        const text = typeof chapter.content === 'string' ? chapter.content : '';
        try {
          files.push({ path, bytes: await (this.deps.encode ?? encodeChapter)(format, text), chapter, text });
        } catch (e) {
          console.warn('[mirror] 生成章节文件失败', chapter.title, e);
        }
      }
      const stats = files.length ? await folder.write(files) : [];
      const stale: string[] = [];
      const now = (this.deps.now?.() ?? new Date()).toISOString();
      files.forEach((f, i) => {
        const st = stats[i];
        if (!st) return;
        const old = record.chapters[f.chapter.id];
        // a format change keeps the old file; a move removes it
        if (old && old.file !== f.path && stripExtension(old.file) !== stripExtension(f.path)) stale.push(old.file);
        record.chapters[f.chapter.id] = {
          file: f.path, bytesHash: hashBytes(f.bytes), size: st.size, mtimeMs: st.mtimeMs, textHash: textKey(format, f.text), writtenAt: now,
        };
        f.chapter.contentFile = nameOf(f.path);
        this.seen.set(f.chapter.id, f.text);
      });

      const live = new Set(planned.map((p) => p.chapter.id));
      for (const [id, r] of Object.entries(record.chapters)) {
        if (live.has(id)) continue;
        stale.push(r.file);
        delete record.chapters[id];
        this.seen.delete(id);
      }
      const keep = new Set(Object.values(record.chapters).map((r) => lower(r.file)));
      const gone = [...new Set(stale)].filter((p) => !keep.has(lower(p)));
      if (gone.length) await folder.remove(gone).catch((e: unknown) => console.warn('[mirror] 删除旧文件失败', e));
      this.save();
      return adopted;
    });
  }

  /**
   * Reads the files of the given chapters (all when omitted) and adopts each that changed since
   * the mirror last wrote it; resolves to the ids of the chapters whose text changed.
   */
  refresh(project: Project, chapterIds?: readonly string[]): Promise<string[]> {
    return this.enqueue(async () => {
      const folder = await this.deps.folder();
      if (!folder) return [];
      const record = this.projectRecord(project);
      const wanted = chapterIds ? new Set(chapterIds) : null;
      const planned = this.plan(project).filter((p) => !wanted || wanted.has(p.chapter.id));
      const candidates = planned.map(({ chapter, path }) => {
        const r = record.chapters[chapter.id];
        const named = typeof chapter.contentFile === 'string' && chapter.contentFile ? `${dirOf(path)}/${chapter.contentFile}` : null;
        return { chapter, files: [...new Set([r?.file, named, path].filter((p): p is string => Boolean(p)))] };
      });
      const flat = candidates.flatMap((c) => c.files);
      const stats = await folder.stat(flat);
      let at = 0;
      const pick: { chapter: OutlineItem; file: string }[] = [];
      for (const c of candidates) {
        const found = c.files.findIndex((_, i) => stats[at + i]);
        if (found >= 0) {
          const file = c.files[found];
          const st = stats[at + found]!;
          const r = record.chapters[c.chapter.id];
          const unchanged = r && r.file === file && r.size === st.size && r.mtimeMs === st.mtimeMs;
          const outdated = !r || r.file !== file ? st.mtimeMs <= Date.parse(project.modifiedAt) : false;
          if (!unchanged && !outdated) pick.push({ chapter: c.chapter, file });
        }
        at += c.files.length;
      }
      const changed: string[] = [];
      for (const { chapter, text, file } of await this.readChanged(folder, pick, record)) {
        if (chapter.content !== text) changed.push(chapter.id);
        adoptText(project, chapter, text);
        chapter.contentFile = nameOf(file);
      }
      this.save();
      return changed;
    });
  }

  /** Reads files and returns the decoded text of those whose bytes differ from the record. */
  private async readChanged(folder: MirrorFolder, items: { chapter: OutlineItem; file: string }[], record: ProjectFolderRecord) {
    if (!items.length) return [];
    const [bytesList, stats] = await Promise.all([folder.read(items.map((i) => i.file)), folder.stat(items.map((i) => i.file))]);
    const out: { chapter: OutlineItem; text: string; file: string }[] = [];
    const now = (this.deps.now?.() ?? new Date()).toISOString();
    for (let i = 0; i < items.length; i += 1) {
      const bytes = bytesList[i];
      const st = stats[i];
      if (!bytes || !st) continue;
      const { chapter, file } = items[i];
      const r: ChapterFileRecord | undefined = record.chapters[chapter.id];
      const bytesHash = hashBytes(bytes);
      if (r && r.file === file && r.bytesHash === bytesHash) {
        record.chapters[chapter.id] = { ...r, size: st.size, mtimeMs: st.mtimeMs };
        continue;
      }
      try {
        const text = await (this.deps.decode ?? decodeChapter)(nameOf(file), bytes);
        const format = normaliseFormat(extensionOf(file));
        record.chapters[chapter.id] = { file, bytesHash, size: st.size, mtimeMs: st.mtimeMs, textHash: textKey(format, text), writtenAt: now };
        this.seen.set(chapter.id, text);
        out.push({ chapter, text, file });
      } catch (e) {
        console.warn('[mirror] 读取章节文件失败', file, e);
      }
    }
    return out;
  }
}
