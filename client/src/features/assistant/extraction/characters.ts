/**
 * The character step shared by chapter extraction and induction write-back: each entry updates the
 * character it names or becomes a new one (a graph card at a free point, or a draft), then the
 * relation candidates are related by name. Works on a project's lists in place; the caller saves.
 */
import { newEntityId, summariseChangelogText, type Character, type ChangelogEntry, type Project } from '../../../core/model';
import { bookChapters, growthEntries, relationBetween } from '../../bible/characters';
import {
  applyCharacterFields, applyRevealedName, classifyCharacterEntry, matchCharacter, normaliseCharacterEntry, relationCandidates,
  relationLabelStrength, type CharacterEntry, type Extraction, type RelationCandidate,
} from '../identity';

export const EXTRACT_SOURCE = 'xiaoqi_body_extract';
export const SUMMARY_SOURCE = 'xiaoqi_summary';
const MATCH_MIN = 680;

export interface CharacterStepOptions {
  placement?: 'graph' | 'mergeExisting';
  source?: string;
  changelogTitle?: string;
  changelogSummary?: string;
  defaultChapterTitle?: string;
}

export interface NamedCharacter { name: string; affiliation: string }
export interface NamedRelation { source: string; target: string; label: string }
export interface SkippedRelation extends NamedRelation { reason: string }

export interface CharacterStepReport {
  charactersNew: NamedCharacter[];
  charactersUpdated: NamedCharacter[];
  relationsAdded: NamedRelation[];
  relationsUpdated: NamedRelation[];
  relationsSkipped: SkippedRelation[];
}

export interface ChapterRef { id: string; title: string }

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/** A point in [300, 700)² at least 180 across or 80 down from every card (ten tries, else the last one). */
export function freePoint(cast: readonly Character[], random: () => number = Math.random): { x: number; y: number } {
  let at = { x: 0, y: 0 };
  for (let i = 0; i < 10; i += 1) {
    at = { x: 300 + Math.floor(random() * 400), y: 300 + Math.floor(random() * 400) };
    const crowded = cast.some((c) => typeof c.x === 'number' && typeof c.y === 'number' && Math.abs(c.x - at.x) < 180 && Math.abs(c.y - at.y) < 80);
    if (!crowded) break;
  }
  return at;
}

function update(c: Character, entry: CharacterEntry, project: Project, chapter: ChapterRef, o: CharacterStepOptions): void {
  if (text(entry.affiliation)) c.affiliation = text(entry.affiliation);
  if (text(entry.abilities)) c.abilities = text(entry.abilities);
  const desc = text(entry.description);
  if (!desc) return;
  const summary = o.changelogSummary || summariseChangelogText(desc);
  if (o.source === SUMMARY_SOURCE) {
    const chapters = bookChapters(project.outlines);
    applyCharacterFields(c, { affiliation: entry.affiliation || undefined, abilities: entry.abilities || undefined, description: desc }, chapters, o.defaultChapterTitle);
    if (growthEntries(desc, chapters, o.defaultChapterTitle).length === 0) {
      const title = o.changelogTitle || '小栖归纳';
      const item: ChangelogEntry = { chapterId: chapter.id, chapterTitle: title, summary, description: desc };
      const log: ChangelogEntry[] = Array.isArray(c.changelog) ? c.changelog : (c.changelog = []);
      const same = log.findIndex((e) => e.chapterTitle === title);
      if (same >= 0) log[same] = item;
      else log.unshift(item);
    }
    c.description = desc;
    return;
  }
  const log: ChangelogEntry[] = Array.isArray(c.changelog) ? c.changelog : (c.changelog = []);
  log.unshift({ chapterId: chapter.id, chapterTitle: o.changelogTitle || chapter.title || '本章', summary, description: desc });
  c.description = desc;
}

/**
 * Applies character entries and relations to a project's cast. Returns what was created, updated,
 * related and skipped, by name.
 */
export function applyCharacterStep(
  project: Project, entries: readonly CharacterEntry[], relations: readonly RelationCandidate[], chapter: ChapterRef,
  options: CharacterStepOptions = {}, extraction: Extraction = {},
): CharacterStepReport {
  const o = { placement: 'graph' as const, source: EXTRACT_SOURCE, ...options };
  if (!Array.isArray(project.characters)) project.characters = [];
  if (!Array.isArray(project.relations)) project.relations = [];
  const cast = project.characters;
  const report: CharacterStepReport = { charactersNew: [], charactersUpdated: [], relationsAdded: [], relationsUpdated: [], relationsSkipped: [] };
  const written: CharacterEntry[] = [];
  for (const raw of entries) {
    if (!text(raw?.name)) continue;
    const entry = normaliseCharacterEntry(raw, cast);
    written.push(entry);
    let found: Character | null = null;
    if (o.placement === 'mergeExisting') {
      const k = classifyCharacterEntry(entry, cast);
      found = k.kind === 'new' ? null : k.character;
    } else {
      for (const n of [entry.name, ...(entry._previousNames ?? [])]) {
        found = matchCharacter(n, cast, { minScore: MATCH_MIN });
        if (found) break;
      }
    }
    if (found) {
      applyRevealedName(found, entry);
      update(found, entry, project, chapter, o);
      report.charactersUpdated.push({ name: String(found.name ?? ''), affiliation: String(found.affiliation ?? '') });
      continue;
    }
    const base: Character = {
      id: newEntityId(), name: entry.name, affiliation: text(entry.affiliation), abilities: text(entry.abilities),
      description: text(entry.description), changelog: [], fontSize: 16, source: o.source,
    };
    if (o.placement === 'mergeExisting') {
      Object.assign(base, { x: 0, y: 0, status: 'draft' });
      applyCharacterFields(base, { description: base.description }, bookChapters(project.outlines), o.defaultChapterTitle);
    } else {
      Object.assign(base, freePoint(cast));
    }
    cast.push(base);
    report.charactersNew.push({ name: entry.name, affiliation: String(base.affiliation ?? '') });
  }
  const candidates = relationCandidates(relations, written.map((e) => ({ name: e.name, description: e.description })), extraction, cast);
  for (const r of candidates) {
    const s = matchCharacter(r.source, cast, { minScore: MATCH_MIN });
    const t = matchCharacter(r.target, cast, { minScore: MATCH_MIN });
    if (!s || !t) {
      const reason = !s && !t ? '未找到双方角色卡' : !t ? `未找到角色「${r.target}」` : `未找到角色「${r.source}」`;
      report.relationsSkipped.push({ ...r, reason });
      continue;
    }
    if (s.id === t.id) continue;
    const named = { source: String(s.name ?? r.source), target: String(t.name ?? r.target), label: r.label };
    const existing = relationBetween(project.relations, s.id, t.id);
    if (existing) {
      if (relationLabelStrength(r.label) > relationLabelStrength(existing.label)) {
        existing.label = r.label;
        report.relationsUpdated.push(named);
      }
      continue;
    }
    project.relations.push({ id: newEntityId(), sourceId: s.id, targetId: t.id, label: r.label });
    report.relationsAdded.push(named);
  }
  return report;
}
