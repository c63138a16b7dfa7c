/**
 * Characters and relations as records of a project: the cast on the graph and the drafts, new
 * cards, removal with every relation that names the character, the relation between two
 * characters, the label suggested for a pair, and binding relations from profiles. Pure functions
 * over a project; `ops.ts` runs them on the open project and saves.
 */
import { newEntityId, type Character, type Project, type Relation } from '../../../core/model';
import { LabelReader, LabelText, isValidRelationLabel } from './labels';
import { NameMatcher, matchableVariants } from './matcher';

export const NEW_CHARACTER_NAME = '新角色';
export const UNKNOWN_TRAIT = '未知';
export const SKIP_NO_LABEL = '简介中提及但未识别关系标签';

export const isDraft = (c: Character | null | undefined): boolean => c?.status === 'draft';
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function charactersOf(project: Project): Character[] {
  if (!Array.isArray(project.characters)) project.characters = [];
  return project.characters;
}

export function relationsOf(project: Project): Relation[] {
  if (!Array.isArray(project.relations)) project.relations = [];
  return project.relations;
}

/** Characters on the relation graph (not drafts). */
export const graphCharacters = (project: Project): Character[] => charactersOf(project).filter((c) => !isDraft(c));
export const draftCharacters = (project: Project): Character[] => charactersOf(project).filter(isDraft);

export const nameOf = (c: Character | undefined): string => String(c?.name ?? '');

/** A new graph card with the usual starting values. */
export function newCharacter(fields: Partial<Character> = {}): Character {
  return {
    id: newEntityId(), name: NEW_CHARACTER_NAME, affiliation: UNKNOWN_TRAIT, abilities: UNKNOWN_TRAIT, description: '',
    changelog: [], x: 0, y: 0, fontSize: 16, ...fields,
  };
}

/** The first relation between a and b, in either direction. */
export function relationBetween(relations: readonly Relation[], a: string, b: string): Relation | undefined {
  return relations.find((r) => (r.sourceId === a && r.targetId === b) || (r.sourceId === b && r.targetId === a));
}

/** The other end of a relation seen from `id`. */
export const otherEnd = (r: Relation, id: string): string => (r.sourceId === id ? r.targetId : r.sourceId);

/**
 * Removes a character, every relation that names it and every draft binding to it. Returns what
 * was removed, or null for an unknown id.
 */
export function removeCharacter(project: Project, id: string): { character: Character; relations: Relation[] } | null {
  const list = charactersOf(project);
  const index = list.findIndex((c) => c.id === id);
  if (index < 0) return null;
  const [character] = list.splice(index, 1);
  const relations = relationsOf(project).filter((r) => r.sourceId === id || r.targetId === id);
  if (relations.length > 0) project.relations = relationsOf(project).filter((r) => !relations.includes(r));
  for (const c of list) if (c.mergeTargetId === id) delete c.mergeTargetId;
  return { character, relations };
}

// ---- binding relations from profiles ----------------------------------------------------------

export interface BindResult {
  added: number;
  updated: number;
  skipped: { id: string; name: string; reason: string }[];
  /** Characters the profile mentions. */
  matched: number;
}

const emptyResult = (): BindResult => ({ added: 0, updated: 0, skipped: [], matched: 0 });
const pairKey = (a: string, b: string) => (a < b ? `${a}\u0000${b}` : `${b}\u0000${a}`);

/** What one binding run shares: the cast's matcher, the label reader and the pairs already written. */
export class BindRun {
  private readonly matcher: NameMatcher;
  private readonly reader: LabelReader;
  private readonly cast: Map<string, Character>;
  private readonly touched = new Set<string>();

  constructor(private readonly project: Project, extra: Character[] = []) {
    const graph = graphCharacters(project);
    this.cast = new Map(graph.map((c) => [c.id, c]));
    this.matcher = new NameMatcher(graph.map((c) => ({ id: c.id, name: c.name })));
    const names = [...graph, ...extra].flatMap((c) => matchableVariants(c.name));
    this.reader = new LabelReader(names);
  }

  /**
   * Binds what `text` (the profile of `owner`) says about the other graph characters. A pair is
   * written at most once per run; a label the writer typed is kept; a label that another profile
   * gave the pair is kept while it is valid, so the two profiles of a pair never undo each other.
   */
  bind(owner: Character, text: string): BindResult {
    const result = emptyResult();
    if (!text.trim() || !owner.id) return result;
    const own = matchableVariants(owner.name);
    const positions = this.matcher.scan(text);
    const mentioned = this.matcher.mentioned(text, own, positions).filter((id) => id !== owner.id);
    result.matched = mentioned.length;
    const relations = relationsOf(this.project);
    const profile = new LabelText(text);
    for (const id of mentioned) {
      const other = this.cast.get(id)!;
      const label = this.reader.labelFor(profile, nameOf(other), positions);
      if (!label || !isValidRelationLabel(label, other.name)) {
        result.skipped.push({ id, name: nameOf(other), reason: SKIP_NO_LABEL });
        continue;
      }
      const key = pairKey(owner.id, id);
      if (this.touched.has(key)) continue;
      const existing = relationBetween(relations, owner.id, id);
      if (!existing) {
        relations.push({ id: newEntityId(), sourceId: owner.id, targetId: id, label, labelOrigin: 'profile', labelProfileId: owner.id });
        this.touched.add(key);
        result.added += 1;
        continue;
      }
      const stored = String(existing.label ?? '');
      const storedValid = isValidRelationLabel(stored, other.name);
      if (existing.labelOrigin === 'writer' && stored.trim()) continue;
      if (existing.labelOrigin === 'profile' && existing.labelProfileId !== owner.id && storedValid) continue;
      if (stored === label && storedValid) continue;
      existing.label = label;
      existing.labelOrigin = 'profile';
      existing.labelProfileId = owner.id;
      this.touched.add(key);
      result.updated += 1;
    }
    return result;
  }
}

/** Binds from one character's profile text (not necessarily saved yet). */
export function bindRelationsFromDescription(project: Project, owner: Character, text: string): BindResult {
  if (!text.trim() || !owner.id) return emptyResult();
  return new BindRun(project, [owner]).bind(owner, text);
}

export interface BindAllResult extends BindResult {
  /** Graph characters, and those among them with a profile. */
  characters: number;
  withProfile: number;
}

/** Binds from the saved profile of every graph character, adding up the counts. */
export function bindAllRelations(project: Project): BindAllResult {
  const graph = graphCharacters(project);
  const total: BindAllResult = { ...emptyResult(), characters: graph.length, withProfile: 0 };
  const run = new BindRun(project);
  for (const c of graph) {
    const text = String(c.description ?? '');
    if (!text.trim()) continue;
    total.withProfile += 1;
    const r = run.bind(c, text);
    total.added += r.added;
    total.updated += r.updated;
    total.matched += r.matched;
    total.skipped.push(...r.skipped);
  }
  return total;
}

function countsText(r: BindResult): string {
  const parts = [];
  if (r.added > 0) parts.push(`新建 ${r.added} 条`);
  if (r.updated > 0) parts.push(`更新 ${r.updated} 条`);
  return `已根据简介绑定关系：${parts.join('，')}`;
}

/** The toast after binding from one profile. */
export function bindMessage(text: string, r: BindResult): string {
  if (!text.trim()) return '简介为空，无法从简介绑定关系';
  if (r.added + r.updated > 0) return countsText(r);
  if (r.matched === 0) return '简介中未提及关系网里已有的角色';
  if (r.skipped.length > 0 && r.skipped.length >= r.matched) return `提及 ${r.matched} 人，但未识别关系标签（请检查简介写法）`;
  return '关系已是最新，无需变更';
}

/** The toast after binding from every profile. */
export function bindAllMessage(r: BindAllResult): string {
  if (r.characters === 0) return '关系网上暂无角色卡';
  if (r.withProfile === 0) return '角色简介均为空，无法绑定关系';
  if (r.added + r.updated === 0) return '未从简介中识别到可绑定的新关系';
  return countsText(r);
}

// ---- the label suggested for a pair -----------------------------------------------------------

/** Everything a character's card says: profile, affiliation, abilities and growth records. */
export function cardText(c: Character): string {
  const parts = [c.description, c.affiliation, c.abilities];
  for (const e of Array.isArray(c.changelog) ? c.changelog : []) parts.push(e?.summary, e?.description);
  return parts.map((p) => (typeof p === 'string' ? p : '')).filter((p) => p.trim()).join('\n');
}

/** The label to prefill for a new relation between a and b: the existing one, else what either card says. */
export function suggestRelationLabel(project: Project, aId: string, bId: string): string {
  const list = charactersOf(project);
  const a = list.find((c) => c.id === aId);
  const b = list.find((c) => c.id === bId);
  if (!a || !b || a === b) return '';
  const existing = relationBetween(relationsOf(project), aId, bId);
  if (existing && String(existing.label ?? '').trim()) return String(existing.label).trim();
  const reader = new LabelReader(list.flatMap((c) => matchableVariants(c.name)));
  for (const [from, to] of [[a, b], [b, a]]) {
    const label = reader.labelFor(cardText(from), nameOf(to));
    if (label && isValidRelationLabel(label, to.name)) return label;
  }
  return '';
}

// ---- load repair ---------------------------------------------------------------------------

/**
 * Gives every character and relation an id, drops relations whose ends are missing and draft
 * bindings to missing or draft characters. True when anything changed.
 */
export function repairCast(project: Project): boolean {
  let changed = false;
  const list = Array.isArray(project.characters) ? project.characters : [];
  const kept = list.filter(isRecord) as Character[];
  if (kept.length !== list.length || !Array.isArray(project.characters)) changed = true;
  project.characters = kept;
  for (const c of kept) {
    if (typeof c.id !== 'string' || !c.id) {
      c.id = newEntityId();
      changed = true;
    }
  }
  const byId = new Map(kept.map((c) => [c.id, c]));
  for (const c of kept) {
    if (c.mergeTargetId === undefined) continue;
    const target = byId.get(String(c.mergeTargetId));
    if (!target || isDraft(target) || !isDraft(c)) {
      delete c.mergeTargetId;
      changed = true;
    }
  }
  const relations = Array.isArray(project.relations) ? project.relations : [];
  const live = relations.filter((r) => isRecord(r) && byId.has(r.sourceId) && byId.has(r.targetId));
  if (live.length !== relations.length || !Array.isArray(project.relations)) changed = true;
  project.relations = live;
  for (const r of live) {
    if (typeof r.id !== 'string' || !r.id) {
      r.id = newEntityId();
      changed = true;
    }
    if (typeof r.label !== 'string') {
      r.label = r.label === undefined || r.label === null ? '' : String(r.label);
      changed = true;
    }
  }
  return changed;
}

/** The same repair for a project from a file, saying what it dropped. */
export function repairImportedCast(project: Project): string[] {
  const before = Array.isArray(project.relations) ? project.relations.length : 0;
  repairCast(project);
  const dropped = before - project.relations.length;
  return dropped > 0 ? [`已移除 ${dropped} 条指向不存在角色的关系`] : [];
}
