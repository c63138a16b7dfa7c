// Writing setting entries, outline cards and skill nodes through the story-bible operations:
// a matching entry is updated in place, anything else becomes a draft for the writer's review.

import { ensureSettingRoots, isChapterEntry, newEntityId, nowIso, type SettingEntry } from '../../../core/model';
import { store } from '../../../core/store';
import { outlineBoard } from '../../bible/outline';
import { addSettingDraft, updateSetting } from '../../bible/settings';
import { addSkillDraft, draftTargetTree, updateSkillNode } from '../../bible/skill-tree';
import { clearKnowledgeCache } from '../knowledge';
import type { SmartSummaryAction } from '../pipeline';
import { matchSetting, settingSystemKind, SUMMARY_SOURCE, type SystemKind } from '../extraction';
import {
  parseOutlineInduction, parseSettingInduction, parseSkillInduction, skillNodeReady, type SettingInductionEntry,
} from './parse';
import { bestTitleMatch, CARD_TITLE_RULE, looseTitle, pause } from './text';
import type { InductionControl, WriteResult } from './types';

export const SUMMARY_COLUMN_TITLE = '待整理归纳';
const ABORTED = '写入已取消';
const ROOT_OF_KIND: Record<Exclude<SystemKind, null>, string> = { power: 'set_top_power', combat: 'set_top_combat', equipment: 'set_top_equip' };
const EMOJI_OF_ROOT: Record<string, string> = {
  set_top_item: '🛡️', set_top_equip: '🛡️', set_top_org: '🏰', set_top_geo: '🌍', set_top_power: '⚡', set_top_combat: '🗡️',
};
const EMOJI_OF_KIND: Record<string, string> = { equipment: '🛡️', combat: '🗡️', power: '⚡' };

/** Ends a write: the project stamped and saved, the assistant's index forgotten. */
function finish(): void {
  const p = store.currentProject();
  if (p) p.modifiedAt = nowIso();
  store.touchProject();
  clearKnowledgeCache();
}

const countParts = (created: number, updated: number, unit: string) =>
  [created ? `新建 ${created} ${unit}` : '', updated ? `更新 ${updated} ${unit}` : ''].filter(Boolean).join('、');

// ---- settings -------------------------------------------------------------------------------

const settingsOf = (): SettingEntry[] => (Array.isArray(store.currentProject()?.settings) ? store.currentProject()!.settings : []);

/**
 * The order a batch is written in: an entry whose parent title names another entry of the batch
 * comes after that entry, at any depth; a cycle of parent titles is cut where it closes.
 */
export function parentsFirst(entries: readonly SettingInductionEntry[]): SettingInductionEntry[] {
  const index = new Map<string, number>();
  entries.forEach((e, i) => { if (!index.has(looseTitle(e.title))) index.set(looseTitle(e.title), i); });
  const state = new Map<number, 'visiting' | 'done'>();
  const out: SettingInductionEntry[] = [];
  const visit = (i: number) => {
    if (state.has(i)) return;
    state.set(i, 'visiting');
    const p = entries[i].parentTitle ? index.get(looseTitle(entries[i].parentTitle)) : undefined;
    if (p !== undefined && p !== i && !state.has(p)) visit(p);
    state.set(i, 'done');
    out.push(entries[i]);
  };
  entries.forEach((_, i) => visit(i));
  return out;
}

/** The ids below an entry (cycle-safe). */
function descendantsOf(list: readonly SettingEntry[], id: string): Set<string> {
  const out = new Set<string>();
  const stack = [id];
  while (stack.length) {
    const at = stack.pop()!;
    for (const s of list) if (s.parentId === at && !out.has(s.id) && s.id !== id) { out.add(s.id); stack.push(s.id); }
  }
  return out;
}

/** Whether `parentId` may become the parent of `entry`: never itself or one of its descendants; a tree entry never under a draft. */
function parentAllowed(list: readonly SettingEntry[], entry: SettingEntry, parentId: string | null): boolean {
  if (parentId === null) return true;
  if (parentId === entry.id || descendantsOf(list, entry.id).has(parentId)) return false;
  const parent = list.find((s) => s.id === parentId);
  return !!parent && (entry.status === 'draft' || parent.status !== 'draft');
}

function resolveParent(list: readonly SettingEntry[], e: SettingInductionEntry, kind: SystemKind): string | null {
  const wanted = e.parentTitle.trim();
  if (wanted) {
    const named = list.filter((s) => String(s.title ?? '').trim() === wanted);
    const parent = named.find((s) => s.status !== 'draft') ?? named[0];
    if (parent) return parent.id;
  }
  if (kind && list.some((s) => s.id === ROOT_OF_KIND[kind])) return ROOT_OF_KIND[kind];
  return null;
}

interface SettingsOutcome extends WriteResult { parts: string }

async function writeSettings(entries: readonly SettingInductionEntry[], ctl: InductionControl): Promise<SettingsOutcome> {
  const project = store.currentProject();
  if (!project) return { ok: false, message: '未打开项目', parts: '' };
  if (ensureSettingRoots(project)) store.touchProject();
  const ordered = parentsFirst(entries);
  let created = 0;
  let updated = 0;
  for (let i = 0; i < ordered.length; i++) {
    const e = ordered[i];
    if (ctl.signal?.aborted) {
      finish();
      return { ok: false, message: `${ABORTED}（已新建 ${created} 条、更新 ${updated} 条）`, parts: '' };
    }
    const list = settingsOf();
    const kind = settingSystemKind(e.title, e.content);
    const match = matchSetting(e.title, list);
    const parentId = resolveParent(list, e, kind);
    const emoji = (parentId && EMOJI_OF_ROOT[parentId]) || (kind ? EMOJI_OF_KIND[kind] : '📄');
    if (match) {
      if (match.status === 'draft' && !match.source) match.source = SUMMARY_SOURCE;
      const keepParent = !parentAllowed(list, match, parentId);
      const ok = updateSetting(match.id, keepParent ? { content: e.content, emoji } : { content: e.content, parentId, emoji });
      if (ok || updateSetting(match.id, { content: e.content, emoji })) updated++;
    } else {
      const parent = parentId ? list.find((s) => s.id === parentId) : undefined;
      if (addSettingDraft({ title: e.title, content: e.content, parentId: parent ? parentId : null, emoji, source: SUMMARY_SOURCE })) created++;
    }
    ctl.onItem?.({ current: i + 1, total: ordered.length, label: e.title, area: 'world' });
    await pause(20);
  }
  finish();
  if (!created && !updated) return { ok: false, message: '未能写入世界观设定', parts: '' };
  const parts = countParts(created, updated, '条') || `${created + updated} 条预制卡`;
  return { ok: true, message: `已写入世界观设定待编辑区：${parts}`, parts };
}

export async function writeSettingInduction(reply: string, ctl: InductionControl): Promise<WriteResult> {
  const entries = parseSettingInduction(reply);
  if (!entries.length) return { ok: false, message: '未能从归纳结果中识别设定词条' };
  const { ok, message } = await writeSettings(entries, ctl);
  return { ok, message };
}

// ---- outline cards --------------------------------------------------------------------------

const FALLBACK_TITLES: Partial<Record<SmartSummaryAction, string>> = {
  selectedBody: '小栖归纳：所选正文', fullBody: '小栖归纳：全文正文', outline: '小栖归纳：大纲与细纲',
};

function summaryColumn(): string | null {
  const found = outlineBoard.columns().find((c) => c.title === SUMMARY_COLUMN_TITLE);
  if (found) return found.id;
  return outlineBoard.addColumn(SUMMARY_COLUMN_TITLE, `col_xq_summary_${newEntityId()}`)?.id ?? null;
}

export async function writeOutlineInduction(reply: string, ctl: InductionControl): Promise<WriteResult> {
  const entries = parseOutlineInduction(reply);
  if (!entries.length) return { ok: false, message: '未能从归纳结果中识别大纲内容' };
  if (!store.currentProject()) return { ok: false, message: '未打开项目' };
  const columnId = summaryColumn();
  if (!columnId) return { ok: false, message: '未打开项目' };
  const fallbackTitle = (ctl.action && FALLBACK_TITLES[ctl.action]) || '小栖归纳';
  let created = 0;
  let updated = 0;
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    if (ctl.signal?.aborted) {
      finish();
      return { ok: false, message: ABORTED };
    }
    const title = e.isFallback ? fallbackTitle : e.title || fallbackTitle;
    const cards = outlineBoard.view().find((c) => c.column.id === columnId)?.roots.map((n) => n.card).filter((c) => !isChapterEntry(c)) ?? [];
    const match = e.isFallback ? null : bestTitleMatch(title, cards, (c) => String(c.title ?? ''), CARD_TITLE_RULE);
    if (match) {
      outlineBoard.setCardText(match.id, { summary: e.summary, content: e.content, source: SUMMARY_SOURCE });
      updated++;
    } else {
      const card = outlineBoard.addCard(columnId, { title, summary: e.summary, source: SUMMARY_SOURCE });
      if (card) {
        outlineBoard.setCardText(card.id, { content: e.content || reply });
        created++;
      }
    }
    ctl.onItem?.({ current: i + 1, total: entries.length, label: title, area: 'outline' });
    await pause(20);
  }
  finish();
  return { ok: true, message: `已写入「${SUMMARY_COLUMN_TITLE}」列：${countParts(created, updated, '条') || `${created + updated} 条预制细纲`}` };
}

// ---- skill nodes ----------------------------------------------------------------------------

export async function writeSkillInduction(reply: string, ctl: InductionControl): Promise<WriteResult> {
  const entries = parseSkillInduction(reply);
  if (!entries.length) return { ok: false, message: '未能从归纳结果中识别技能节点' };
  if (!store.currentProject()) return { ok: false, message: '未打开项目' };
  const toSettings = entries.filter((e) => settingSystemKind(e.name, e.description) && !skillNodeReady(e.description));
  const skills = entries.filter((e) => !toSettings.includes(e));
  let settingsMessage = '';
  if (toSettings.length) {
    const r = await writeSettings(toSettings.map((e) => ({ title: e.name, content: e.description, parentTitle: '' })), ctl);
    if (!r.ok) return r;
    settingsMessage = `已按父子归纳写入世界观设定：${r.parts || `${toSettings.length} 条`}`;
  }
  if (!skills.length) return settingsMessage ? { ok: true, message: settingsMessage } : { ok: false, message: '未能从归纳结果中识别技能节点' };
  const tree = draftTargetTree();
  if (!tree) return { ok: false, message: '未打开项目' };
  let created = 0;
  let updated = 0;
  for (let i = 0; i < skills.length; i++) {
    const e = skills[i];
    if (ctl.signal?.aborted) {
      finish();
      return { ok: false, message: ABORTED };
    }
    const nodes = (tree.nodes ?? []).filter((n) => n && n.status !== 'removed' && n.kind !== 'endpoint');
    const match = bestTitleMatch(e.name, nodes, (n) => String(n.name ?? ''), CARD_TITLE_RULE);
    if (match) {
      updateSkillNode(tree.id, match.id, { description: e.description, ...(match.status === 'draft' ? { source: SUMMARY_SOURCE } : {}) });
      updated++;
    } else if (addSkillDraft(tree.id, { name: e.name, description: e.description, source: SUMMARY_SOURCE })) {
      created++;
    }
    ctl.onItem?.({ current: i + 1, total: skills.length, label: e.name, area: 'skills' });
    await pause(20);
  }
  finish();
  const message = `已写入技能树待编辑区：${countParts(created, updated, '张') || `${created + updated} 张预制卡`}`;
  return { ok: true, message: settingsMessage ? `${settingsMessage}；${message}` : message };
}
