// The project's records turned into knowledge entries, the assistant's chapter list with its
// five- and ten-chapter groups, and the one-key entry cache.

import { isChapterEntry, type OutlineItem, type Project } from '../../../core/model';
import type { BodyGroup, ChapterSummaryGroup, KnowledgeEntry, KnowledgeKind, KnowledgeScope, KnowledgeScopeFlags } from './types';

export const BODY_GROUP_SIZE = 5;
export const SUMMARY_GROUP_SIZE = 10;
export const ENTRY_CACHE_MS = 30_000;

const str = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** The chapters the assistant reads: chapter records that are not import overlays, by `order`. */
export function assistantChapters(project: Project | null | undefined): OutlineItem[] {
  if (!project) return [];
  return list<OutlineItem>(project.outlines)
    .filter((o) => o && typeof o === 'object' && isChapterEntry(o) && o.importOverlay !== true)
    .map((o, i) => ({ o, i, order: Number.isFinite(Number(o.order)) ? Number(o.order) : Number.POSITIVE_INFINITY }))
    .sort((a, b) => a.order - b.order || a.i - b.i)
    .map((x) => x.o);
}

function runsOf(chapters: OutlineItem[], size: number): { first: number; last: number; ids: string[] }[] {
  const out = [];
  for (let start = 0; start < chapters.length; start += size) {
    const run = chapters.slice(start, start + size);
    out.push({ first: start + 1, last: start + run.length, ids: run.map((c) => c.id) });
  }
  return out;
}

/** The chapter list cut into runs of five. */
export function bodyGroups(project: Project | null | undefined): BodyGroup[] {
  return runsOf(assistantChapters(project), BODY_GROUP_SIZE).map((r, k) => ({
    id: `body_g${k}`,
    label: `${r.first}~${r.last}章`,
    chapterIds: r.ids,
  }));
}

/** 32-bit multiplicative hash (× 31) over UTF-16 code units, in decimal. */
export function textHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return String(h);
}

/**
 * Per-chapter memo of what is derived from its text (hash, searched text, block), so that a
 * rebuild of the entries after an edit only redoes the chapters that changed. A chapter's text is
 * the same string until it is edited, which makes the comparison cheap.
 */
interface ChapterMemo {
  title: string;
  summary: string;
  content: string;
  hash?: string;
  searchText?: string;
  block?: string;
}
const MEMO_LIMIT = 20_000;
const chapterMemo = new Map<string, ChapterMemo>();

function memoOf(c: OutlineItem): ChapterMemo {
  const title = str(c.title);
  const summary = str(c.summary);
  const content = str(c.content);
  const m = chapterMemo.get(c.id);
  if (m && m.content === content && m.title === title && m.summary === summary) return m;
  if (chapterMemo.size >= MEMO_LIMIT) chapterMemo.clear();
  const fresh: ChapterMemo = { title, summary, content };
  chapterMemo.set(c.id, fresh);
  return fresh;
}

function chapterHash(c: OutlineItem): string {
  const m = memoOf(c);
  return (m.hash ??= textHash(m.content));
}

/**
 * Fingerprint of a ten-chapter group: the hash of "{id}|{title}|{text hash}|{summary}" per chapter.
 * The chapter's text enters by its hash, so an edit that keeps the length still makes the stored
 * summary stale.
 */
export function groupFingerprint(chapters: readonly OutlineItem[]): string {
  const lines = chapters.map((c) => `${c.id}|${str(c.title)}|${chapterHash(c)}|${str(c.summary)}`);
  return textHash(lines.join('\n'));
}

export interface CurrentSummaryGroup {
  id: string;
  label: string;
  chapters: OutlineItem[];
  fingerprint: string;
}

/** The chapter list cut into runs of ten, with their current fingerprints. */
export function currentSummaryGroups(project: Project | null | undefined): CurrentSummaryGroup[] {
  const chapters = assistantChapters(project);
  return runsOf(chapters, SUMMARY_GROUP_SIZE).map((r, k) => {
    const members = chapters.slice(r.first - 1, r.last);
    return { id: `xq_sum_${k}`, label: `${r.first}~${r.last}章`, chapters: members, fingerprint: groupFingerprint(members) };
  });
}

/** The stored summary groups (project `xiaoqi.chapterGroups`), well-formed ones only. */
export function storedSummaryGroups(project: Project | null | undefined): ChapterSummaryGroup[] {
  const groups = project?.xiaoqi && (project.xiaoqi as { chapterGroups?: unknown }).chapterGroups;
  return list<ChapterSummaryGroup>(groups).filter((g) => g && typeof g === 'object' && typeof g.id === 'string');
}

const flag = (scopes: KnowledgeScopeFlags | undefined, name: keyof KnowledgeScopeFlags): boolean =>
  scopes?.[name] !== false;

/** A path of titles from the root down to `id`, stopping at a repeated id (cycle-safe). */
function titlePath<T extends { id: string; parentId?: string | null }>(
  id: string, byId: Map<string, T>, title: (item: T) => string, sep: string,
): string {
  const parts: string[] = [];
  const seen = new Set<string>();
  let cur = byId.get(id);
  while (cur && !seen.has(cur.id)) {
    seen.add(cur.id);
    parts.push(title(cur));
    const parent = cur.parentId;
    cur = parent === null || parent === undefined ? undefined : byId.get(parent);
  }
  return parts.reverse().join(sep);
}

const mapById = <T extends { id: string }>(items: T[]): Map<string, T> => {
  const m = new Map<string, T>();
  for (const it of items) if (it && typeof it.id === 'string' && !m.has(it.id)) m.set(it.id, it);
  return m;
};

interface SkillNodeLike { id: string; name?: unknown; kind?: unknown; parentId?: string | null }

/** Every entry of the project within the scope, in build order. */
export function buildKnowledgeEntries(project: Project | null | undefined, scope: KnowledgeScope = {}): KnowledgeEntry[] {
  if (!project) return [];
  const out: KnowledgeEntry[] = [];
  const push = (e: Omit<KnowledgeEntry, 'order'>) => out.push({ ...e, order: out.length });
  const scopes = scope.scopes;

  if (flag(scopes, 'settings')) {
    const considered = list<Project['settings'][number]>(project.settings).filter(
      (s) => s && typeof s.id === 'string' && (scope.includeDraftSettings === true || s.status !== 'draft'),
    );
    const byId = mapById(considered);
    for (const s of considered) {
      const title = str(s.title);
      const content = str(s.content).trim();
      const path = titlePath(s.id, byId, (x) => str(x.title) || '未命名', ' / ');
      push({
        id: `setting_${s.id}`, kind: 'setting', section: '世界观设定', title: title || '未命名',
        block: `- [设定] ${path}${content ? `\n  ${content}` : ''}`,
        searchText: [path, title, str(s.content)].join(' '), relatedIds: [],
      });
    }
  }

  const characters = list<Project['characters'][number]>(project.characters).filter((c) => c && typeof c.id === 'string');
  const charById = mapById(characters);
  const relations = list<Project['relations'][number]>(project.relations).filter((r) => r && typeof r === 'object');
  const relationId = (r: Project['relations'][number], i: number) => str(r.id) || `${str(r.sourceId)}_${str(r.targetId)}_${i}`;

  if (flag(scopes, 'characters')) {
    for (const c of characters) {
      const name = str(c.name);
      const lines = [`- [角色] ${name || '未命名'}`];
      for (const [label, value] of [['所属', c.affiliation], ['能力', c.abilities], ['简介', c.description]] as const) {
        const v = str(value).trim();
        if (v) lines.push(`  ${label}：${v}`);
      }
      push({
        id: `character_${c.id}`, kind: 'character', section: '角色卡', title: name || '未命名',
        block: lines.join('\n'),
        searchText: [name, str(c.affiliation), str(c.abilities), str(c.description)].join(' '),
        relatedIds: relations.flatMap((r, i) => (r.sourceId === c.id || r.targetId === c.id ? [`relation_${relationId(r, i)}`] : [])),
      });
    }
  }

  if (flag(scopes, 'relations')) {
    relations.forEach((r, i) => {
      const a = charById.get(r.sourceId);
      const b = charById.get(r.targetId);
      const an = a ? str(a.name) : '?';
      const bn = b ? str(b.name) : '?';
      const label = str(r.label).trim() || '关系';
      push({
        id: `relation_${relationId(r, i)}`, kind: 'relation', section: '人物关系', title: `${an} · ${bn}`,
        block: `- [关系] ${an} — ${label} — ${bn}`,
        searchText: [an, bn, str(r.label)].join(' '),
        relatedIds: [a, b].filter((x): x is NonNullable<typeof x> => !!x).map((x) => `character_${x.id}`),
      });
    });
  }

  const outlines = list<OutlineItem>(project.outlines).filter((o) => o && typeof o.id === 'string');
  const outlineById = mapById(outlines);
  for (const [kind, column, tag, section] of [
    ['outlineMain', 'col_outline', '大纲', '大纲'],
    ['outlineDetail', 'col_detail', '细纲', '细纲'],
  ] as const) {
    if (!flag(scopes, kind)) continue;
    for (const o of outlines) {
      if (o.columnId !== column) continue;
      const title = str(o.title);
      const summary = str(o.summary).trim();
      const path = titlePath(o.id, outlineById, (x) => str(x.title) || '未命名', ' / ');
      push({
        id: `${kind}_${o.id}`, kind, section, title: title || '未命名',
        block: `- [${tag}] ${path}${summary ? `\n  ${summary}` : ''}`,
        searchText: [path, title, str(o.summary)].join(' '), relatedIds: [],
      });
    }
  }

  if (flag(scopes, 'locations')) {
    for (const l of list<Project['locations'][number]>(project.locations)) {
      if (!l || typeof l.id !== 'string') continue;
      const name = str(l.name);
      const desc = str(l.description).trim();
      push({
        id: `location_${l.id}`, kind: 'location', section: '疆域地图', title: name || '未命名',
        block: `- [地标] ${name || '未命名'}${desc ? `\n  ${desc}` : ''}`,
        searchText: [name, str(l.description)].join(' '), relatedIds: [],
      });
    }
  }

  if (flag(scopes, 'skillTrees')) {
    for (const tree of list<Project['skillTrees'][number]>(project.skillTrees)) {
      if (!tree || typeof tree !== 'object') continue;
      const label = str(tree.label).trim() || '技能树';
      const nodes = list<SkillNodeLike>(tree.nodes).filter((n) => n && typeof n.id === 'string');
      const byId = mapById(nodes);
      const nodeName = (n: SkillNodeLike) => str(n.name).trim() || (n.kind === 'endpoint' ? '端点' : '支点');
      for (const n of nodes) {
        if (n.kind === 'endpoint') continue;
        const parts: string[] = [];
        const seen = new Set<string>();
        let cur: SkillNodeLike | undefined = n;
        while (cur && !seen.has(cur.id)) {
          seen.add(cur.id);
          parts.push(nodeName(cur));
          const p: unknown = cur.parentId;
          cur = typeof p === 'string' && p ? byId.get(p) : undefined;
        }
        const path = parts.reverse().join(' → ');
        const name = str(n.name).trim();
        push({
          id: `skill_${str(tree.id) || label}_${n.id}`, kind: 'skill', section: '技能树', title: name || path,
          block: `- [${label}] ${path}${name ? `：${name}` : ''}`,
          searchText: [label, path, name].join(' '), relatedIds: [],
        });
      }
    }
  }

  const chosen = new Set(scope.bodyChapterIds ?? []);
  if (chosen.size > 0) {
    for (const c of assistantChapters(project)) {
      if (!chosen.has(c.id)) continue;
      const m = memoOf(c);
      if (m.block === undefined || m.searchText === undefined) {
        const summary = m.summary.trim();
        const body = m.content.trim();
        const lines = [`- [正文] ${m.title || '未命名章节'}`];
        if (summary) lines.push(`  摘要：${summary}`);
        lines.push(body || '  （正文尚未写入）');
        m.block = lines.join('\n');
        m.searchText = [m.title, m.summary, m.content].join(' ');
      }
      push({
        id: `body_${c.id}`, kind: 'body', section: '小说正文', title: m.title || '未命名章节',
        block: m.block, searchText: m.searchText, relatedIds: [],
      });
    }
  }

  const current = new Map(currentSummaryGroups(project).map((g) => [g.id, g.fingerprint]));
  for (const g of storedSummaryGroups(project)) {
    const summary = str(g.summary).trim();
    if (!summary) continue;
    const now = current.get(g.id);
    // A group the book no longer has describes deleted chapters: it is left out.
    if (now === undefined) continue;
    if (str(g.fingerprint) && now !== g.fingerprint) continue;
    const label = str(g.label) || '章节组';
    push({
      id: `chapterSummary_${g.id}`, kind: 'chapterSummary', section: '章节摘要', title: label,
      block: `- [章节摘要] ${label}\n  ${summary}`, searchText: [label, summary].join(' '),
      relatedIds: list<string>(g.chapterIds).map((id) => `body_${id}`),
    });
  }
  return out;
}

/** The scope part of the entry cache key. */
export function scopeKey(scope: KnowledgeScope = {}): string {
  const letters: [keyof KnowledgeScopeFlags, string][] = [
    ['settings', 's'], ['characters', 'c'], ['relations', 'r'], ['outlineMain', 'om'],
    ['outlineDetail', 'od'], ['skillTrees', 'sk'], ['locations', 'l'],
  ];
  const on = letters.filter(([f]) => flag(scope.scopes, f)).map(([, l]) => l).join('');
  const ids = [...(scope.bodyChapterIds ?? [])].sort().join(',');
  return `${on}|${scope.includeDraftSettings === true ? '1' : '0'}|${ids}`;
}

/** "{project id}:{modifiedAt}:{counts}:{scope key}". */
export function entryCacheKey(project: Project, scope: KnowledgeScope = {}): string {
  const counts = [project.settings, project.characters, project.outlines, project.locations, project.skillTrees]
    .map((l) => list(l).length).join('.');
  return `${project.id}:${project.modifiedAt}:${counts}:${scopeKey(scope)}`;
}

let cache: { key: string; at: number; entries: KnowledgeEntry[] } | null = null;

/** The entries, from the one-key cache when its key matches and it is younger than 30 s. */
export function knowledgeEntries(project: Project | null | undefined, scope: KnowledgeScope = {}, now = Date.now()): KnowledgeEntry[] {
  if (!project) return [];
  const key = entryCacheKey(project, scope);
  if (cache && cache.key === key && now - cache.at < ENTRY_CACHE_MS) return cache.entries;
  const entries = buildKnowledgeEntries(project, scope);
  cache = { key, at: now, entries };
  return entries;
}

/** Forgets the cached entries (after writes, summaries, feedback and from 清理缓存). */
export function clearKnowledgeCache(): void {
  cache = null;
}

export const KIND_LABELS: Record<KnowledgeKind, string> = {
  setting: '世界观设定', character: '角色卡', relation: '人物关系', outlineMain: '大纲', outlineDetail: '细纲',
  location: '地标', skill: '技能树', body: '正文', chapterSummary: '章节摘要',
};
