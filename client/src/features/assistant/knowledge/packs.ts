// The retrieved entries as a document, cut into packs of at most 40000 characters, and the
// quoted material ("引用资料") an answer rests on.

import type { Project } from '../../../core/model';
import { store } from '../../../core/store';
import { entryCacheKey } from './entries';
import { limitsFor, tieredRetrieve } from './retrieval';
import { questionTokens } from './text-rules';
import type { KnowledgeDocument, KnowledgeEntry, KnowledgePacks, KnowledgeScope, KnowledgeSection, KnowledgeStats } from './types';

export const PACK_LIMIT = 40_000;
export const MAX_PACKS = 75;
export const MIN_PIECE = 2_000;
export const SOURCES_CAP = 12_000;

const SECTION_ORDER = ['世界观设定', '角色卡', '人物关系', '细纲', '大纲', '章节摘要', '技能树', '疆域地图', '小说正文'];

export const NO_PROJECT = '（未打开项目）';
export const SOURCES_SUGGEST_BODY = '（已在角色卡、大纲与细纲等知识库中检索，未找到足够相关内容；未勾选正文，未继续检索正文）';
export const SOURCES_BODY_NOT_FOUND = '（知识库未命中后已在所选正文章节中检索，未找到相关内容）';
const LEAD_BODY_FALLBACK = '（知识库未充分命中，已改从所选正文章节检索）';
const LEAD_INDEXED = '（以下为相关项目资料摘录）';
const LEAD_FALLBACK_FULL = '（未命中关键词，已纳入当前勾选范围内的资料）';
const SOURCES_EMPTY = '（勾选资料中未检索到条目）';
const SOURCES_CUT = '（引用内容过长，以上为部分摘录）';
const EXCERPT_CUT = '（本地摘录已截断，仅上传部分命中资料）';
const EXCERPT_NORMAL_MODE = '（当前为常规模式：若答案不够完整，可开启「超频模式」后重试。）';

const current = (): Project | null => store.currentProject();

function countKinds(entries: readonly KnowledgeEntry[]) {
  const n = (kind: KnowledgeEntry['kind']) => entries.filter((e) => e.kind === kind).length;
  return {
    settings: n('setting'), characters: n('character'), relations: n('relation'), outlineMain: n('outlineMain'),
    outlineDetail: n('outlineDetail'), skillTrees: n('skill'), locations: n('location'), bodyChapters: n('body'),
    chapterSummaries: n('chapterSummary'),
  };
}

/** The project's retrieved material for a question, grouped into sections. */
export function buildKnowledgeDocument(question: string, scope: KnowledgeScope = {}, project: Project | null = current()): KnowledgeDocument {
  if (!project) return { header: NO_PROJECT, sections: [], stats: null, retrieval: null };
  const header = `# 项目：${project.name || '未命名'}\n更新时间：${project.modifiedAt || '未知'}`;
  const r = tieredRetrieve(question, project, scope);
  const stats: KnowledgeStats = {
    ...countKinds(r.entries),
    indexHits: r.entries.length,
    retrievalMode: r.mode,
    retrievalIntent: r.intent,
    retrievalEntryIds: r.entries.map((e) => e.id),
    retrievalKinds: [...new Set(r.entries.map((e) => e.kind))],
    filtered: questionTokens(question).length > 0,
    retrievalTier: r.tier,
    bodyFallback: r.bodyFallback,
  };
  if (r.suggestBody) stats.suggestBody = true;
  if (r.bodyNotFound) stats.bodyNotFound = true;
  if (r.suggestBody || r.bodyNotFound) return { header, sections: [], stats, retrieval: r };
  const sections: KnowledgeSection[] = [];
  for (const title of SECTION_ORDER) {
    const blocks = r.entries.filter((e) => e.section === title).map((e) => e.block);
    if (blocks.length > 0) sections.push({ title, blocks });
  }
  return { header, sections, stats, retrieval: r };
}

/** Cuts sections into packs of at most `limit` characters, each starting with the header. */
export function splitIntoPacks(sections: readonly KnowledgeSection[], header: string, limit = PACK_LIMIT): { packs: string[]; truncated: boolean } {
  const fresh = `${header}\n`;
  const packs: string[] = [];
  let pack = fresh;
  const close = () => {
    if (pack.trim().length > header.trim().length) packs.push(pack);
    pack = fresh;
  };
  const add = (text: string) => {
    if (pack.length + text.length > limit && pack !== fresh) close();
    pack += text;
  };
  const piece = Math.max(MIN_PIECE, limit - header.length - 16);
  for (const section of sections) {
    add(`\n## ${section.title}\n`);
    for (const raw of section.blocks) {
      const block = raw.trim();
      if (!block) continue;
      const text = `${block}\n`;
      if (fresh.length + text.length <= limit) {
        add(text);
        continue;
      }
      // Longer than a fresh pack: its pieces are packs of their own.
      close();
      for (let at = 0, n = 1; at < block.length; at += piece, n++) {
        pack = `${fresh}${n > 1 ? `（条目续 ${n}）\n` : ''}${block.slice(at, at + piece)}`;
        close();
      }
    }
  }
  close();
  if (packs.length === 0) packs.push(header);
  const truncated = packs.length > MAX_PACKS;
  return { packs: truncated ? packs.slice(0, MAX_PACKS) : packs, truncated };
}

export function buildKnowledgePacks(question: string, scope: KnowledgeScope = {}, project: Project | null = current()): KnowledgePacks {
  const doc = buildKnowledgeDocument(question, scope, project);
  const indexCacheKey = project ? entryCacheKey(project, scope) : '';
  const stats = doc.stats ?? {};
  if (doc.stats?.suggestBody || doc.stats?.bodyNotFound) {
    return { packs: [], stats: { ...stats, packCount: 0, totalChars: 0, truncated: false, multiPack: false, indexCacheKey } };
  }
  const { packs, truncated } = splitIntoPacks(doc.sections, doc.header);
  return {
    packs,
    stats: {
      ...stats, packCount: packs.length, totalChars: packs.reduce((n, p) => n + p.length, 0), truncated,
      multiPack: packs.length > 1, indexCacheKey,
    },
  };
}

/** The quoted material of an answer. */
export function buildSourcesText(question: string, scope: KnowledgeScope = {}, project: Project | null = current()): string {
  if (!project) return NO_PROJECT;
  const r = tieredRetrieve(question, project, scope);
  if (r.suggestBody) return SOURCES_SUGGEST_BODY;
  if (r.bodyNotFound) return SOURCES_BODY_NOT_FOUND;
  const lead = r.bodyFallback ? LEAD_BODY_FALLBACK : r.mode === 'indexed' ? LEAD_INDEXED : r.mode === 'fallback_full' ? LEAD_FALLBACK_FULL : '';
  let text = lead ? `${lead}\n\n` : '';
  for (const e of r.entries) text += `${e.block.trim()}\n\n`;
  text = text.trim();
  if (!text) return SOURCES_EMPTY;
  if (text.length > SOURCES_CAP) text = `${text.slice(0, SOURCES_CAP)}\n\n${SOURCES_CUT}`;
  return text;
}

/** The quoted material cut to the local-excerpt limit, for the digest route. */
export function buildLocalExcerpt(question: string, scope: KnowledgeScope = {}, project: Project | null = current()): string {
  const limit = limitsFor(scope).excerpt;
  let text = buildSourcesText(question, scope, project);
  if (text.length > limit) text = `${text.slice(0, limit)}\n\n${EXCERPT_CUT}`;
  if (!scope.deepRead) text += `\n\n${EXCERPT_NORMAL_MODE}`;
  return text;
}
