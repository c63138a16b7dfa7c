/**
 * Writes a chapter analysis into the open project: characters onto the relation graph, settings
 * into the tree, main-line cards into "col_outline", the chapter's detail cards under one card in
 * "col_detail", relations between known characters and location drafts on the current map. Every
 * change goes through the story-bible modules' operations; odd data is skipped, never thrown.
 */
import { ensureSettingRoots, isChapterEntry, type OutlineItem, type SettingEntry } from '../../../core/model';
import { openList, store } from '../../../core/store';
import { changeCast } from '../../bible/characters';
import { addDraftLocation, addMap, currentMapRecord } from '../../bible/maps';
import { outlineBoard } from '../../bible/outline';
import { addSetting, updateSetting } from '../../bible/settings';
import {
  applyCharacterStep, EXTRACT_SOURCE, type ChapterRef, type CharacterStepOptions, type CharacterStepReport, type NamedCharacter,
} from './characters';
import type { ExtractedOutline, ExtractionData } from './data';
import { extractedSettingEmoji, isSkippedSetting, matchSetting, settingSystemKind, SYSTEM_ROOTS } from './setting-rules';

export const MAIN_COLUMN = 'col_outline';
export const DETAIL_COLUMN = 'col_detail';
export const CARD_SOURCE = 'ai_extract';

export interface ExtractionReport extends CharacterStepReport {
  chapterTitle: string;
  charactersNew: NamedCharacter[];
  settingsNew: { title: string; emoji: string }[];
  settingsUpdated: { title: string }[];
  mainOutlines: ExtractedOutline[];
  detailOutlines: ExtractedOutline[];
  locationsAdded: { name: string; description: string }[];
}

const emptyReport = (chapterTitle: string): ExtractionReport => ({
  chapterTitle, charactersNew: [], charactersUpdated: [], settingsNew: [], settingsUpdated: [], mainOutlines: [], detailOutlines: [],
  relationsAdded: [], relationsUpdated: [], relationsSkipped: [], locationsAdded: [],
});

function writeSettings(data: ExtractionData, report: ExtractionReport): void {
  const project = store.currentProject();
  if (!project) return;
  ensureSettingRoots(project);
  const list = (): SettingEntry[] => openList(store, 'settings');
  const updated = new Set<string>();
  for (const s of data.settings) {
    if (isSkippedSetting(s.title)) continue;
    const kind = settingSystemKind(s.title, s.content);
    const named = s.parentTitle ? list().filter((x) => x.title === s.parentTitle) : [];
    const parent = named.find((x) => x.status !== 'draft') ?? named[0]
      ?? (kind && list().some((x) => x.id === SYSTEM_ROOTS[kind]) ? list().find((x) => x.id === SYSTEM_ROOTS[kind]) : undefined);
    const parentId = parent?.id ?? null;
    const emoji = extractedSettingEmoji(s.title, parentId);
    const match = matchSetting(s.title, list());
    if (match) {
      updateSetting(match.id, { content: s.content, emoji });
      // a parent that is the entry itself or below it is refused by the tree; the content stays written
      if (parentId && parentId !== match.id) updateSetting(match.id, { parentId });
      if (!updated.has(match.id)) {
        updated.add(match.id);
        report.settingsUpdated.push({ title: String(match.title ?? s.title) });
      }
      continue;
    }
    const added = addSetting({ title: s.title, content: s.content, parentId, emoji });
    if (added) report.settingsNew.push({ title: added.title, emoji: added.emoji || '📄' });
  }
}

const rootCards = (columnId: string): OutlineItem[] =>
  openList(store, 'outlines').filter((o) => o.columnId === columnId && !o.parentId && !isChapterEntry(o));

function ensureColumn(id: string, title: string): void {
  if (!outlineBoard.columns().some((c) => c.id === id)) outlineBoard.addColumn(title, id);
}

function writeOutlines(data: ExtractionData, chapter: ChapterRef, report: ExtractionReport): void {
  if (data.main_outlines.length) ensureColumn(MAIN_COLUMN, '大纲列表');
  for (const item of data.main_outlines) {
    const title = item.title || item.summary.slice(0, 24);
    // a main line extracted again is the same card: its summary is renewed, no second card is added
    const same = rootCards(MAIN_COLUMN).find((o) => String(o.title ?? '').trim() === title);
    if (same) outlineBoard.updateCard(same.id, { summary: item.summary });
    else outlineBoard.addCard(MAIN_COLUMN, { title, summary: item.summary, source: CARD_SOURCE });
    report.mainOutlines.push({ title, summary: item.summary });
  }
  if (!data.detail_outlines.length) return;
  ensureColumn(DETAIL_COLUMN, '细纲列表');
  const chapterTitle = chapter.title || '本章';
  const root = rootCards(DETAIL_COLUMN).find((o) => o.title === chapterTitle && o.source === CARD_SOURCE)
    ?? outlineBoard.addCard(DETAIL_COLUMN, { title: chapterTitle, summary: '', source: CARD_SOURCE });
  if (!root) return;
  for (const item of data.detail_outlines) {
    const title = item.title || item.summary.slice(0, 24);
    const same = openList(store, 'outlines').find((o) => o.parentId === root.id && String(o.title ?? '').trim() === title);
    if (same) outlineBoard.updateCard(same.id, { summary: item.summary });
    else outlineBoard.addChildCard(root.id, { title, summary: item.summary, source: CARD_SOURCE });
    report.detailOutlines.push({ title, summary: item.summary });
  }
}

function writeLocations(data: ExtractionData, report: ExtractionReport): void {
  const known = new Set(openList(store, 'locations').map((l) => String(l.name ?? '').trim()));
  for (const l of data.locations) {
    const name = l.name.trim();
    if (!name || known.has(name)) continue;
    // drafts wait on the current map; a project without maps gets one first
    if (!currentMapRecord()) addMap();
    if (addDraftLocation(name, l.description)) {
      known.add(name);
      report.locationsAdded.push({ name, description: l.description });
    }
  }
}

/** Writes the analysis of one chapter; returns the report (empty without an open project). */
export function applyExtraction(data: ExtractionData, chapter: ChapterRef, options: CharacterStepOptions = {}): ExtractionReport {
  const report = emptyReport(chapter.title);
  if (!store.currentProject()) return report;
  const step = changeCast((project) => applyCharacterStep(
    project,
    data.characters,
    data.relations,
    chapter,
    { placement: 'graph', source: EXTRACT_SOURCE, ...options },
    { mainOutlines: data.main_outlines, detailOutlines: data.detail_outlines },
  ));
  if (step) Object.assign(report, step);
  writeSettings(data, report);
  writeOutlines(data, chapter, report);
  writeLocations(data, report);
  store.touchProject();
  return report;
}
