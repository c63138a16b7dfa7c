// Parsing a cleaned induction answer into entries: characters, setting entries, outline cards and
// skill nodes. The layouts the prompts ask for ("## 标题" sections of "标签：内容" lines) come first;
// a JSON payload and whole-text fallbacks catch answers that ignored them.

import type { Character } from '../../../core/model';
import {
  cleanName, isJunkName, mergeCharacterBatch, normaliseCharacterEntry, stripLabelSuffix, type CharacterEntry, type RelationCandidate,
} from '../identity';
import {
  cutPayload, firstJsonObject, isRecord, labelValue, shorten, SKIPPED_TITLE, splitSections, str, stripMarkdown, unwrapHeading,
} from './text';

export const AFFILIATION_MAX = 96;
export const ABILITIES_MAX = 120;
export const OUTLINE_SUMMARY_MAX = 220;
export const UNNAMED_CHARACTER = '未命名角色';
export const FALLBACK_SETTING_TITLE = '小栖归纳：世界观设定';
export const FALLBACK_SKILL_NAME = '小栖归纳：技能树';

const NUM = '[\\d一二三四五六七八九十百千零〇两]+';
const CHAPTER_RANGE_TITLE = new RegExp(`^第${NUM}章[^\\n]{0,96}?(?:—|--|-—|–)[ \\t]*第${NUM}章`);
const CHAPTER_TITLE = new RegExp(`^第${NUM}章`);

/** A heading that names a chapter range or a chapter with a dash: never an entry. */
export function isChapterRangeTitle(title: string): boolean {
  const t = title.trim();
  return CHAPTER_RANGE_TITLE.test(t) || (CHAPTER_TITLE.test(t) && /[—–-]/.test(t));
}

/** A character heading reduced to a name: unwrapped, cut at the first colon, label words removed. */
export function characterTitle(heading: string): string {
  return stripLabelSuffix(unwrapHeading(heading).split(/[：:]/)[0]);
}

/** A setting, outline or skill heading: unwrapped; the whole title is kept. */
const entryTitle = (heading: string): string => unwrapHeading(heading).replace(/\s+/g, ' ').trim();

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

// ---- characters -----------------------------------------------------------------------------

export interface CharacterInduction {
  entries: CharacterEntry[];
  relations: RelationCandidate[];
}

const NAME_IN_BODY = /(?:亦称|又名|本名|真名|姓名)[：:\s]+([^\n，。；]{2,24})/;
const AFFILIATION_LABELS = ['归属', '势力', '阵营', '门派', '组织', '身份', '定位', '所属'];
const ABILITY_LABELS = ['能力', '技能', '特长', '能力表现'];
const RELATION_WORDS = ['青梅竹马', '恋人', '夫妻', '师父', '徒弟', '父亲', '母亲', '兄弟', '姐妹', '哥哥', '弟弟', '姐姐', '妹妹', '朋友', '好友', '护卫', '管家', '宿敌', '仇敌', '敌人', '敌对'];

function relationsOfPayload(payload: unknown): RelationCandidate[] {
  if (!isRecord(payload)) return [];
  return listOf(payload.relations)
    .filter(isRecord)
    .map((r) => ({ source: cleanName(r.source), target: cleanName(r.target), label: str(r.label).trim() }))
    .filter((r) => r.source && r.target);
}

function byHeadings(text: string): CharacterEntry[] {
  const out: CharacterEntry[] = [];
  for (const s of splitSections(text)) {
    const raw = unwrapHeading(s.heading);
    if (SKIPPED_TITLE.test(raw) || isChapterRangeTitle(raw)) continue;
    let name = characterTitle(s.heading);
    const body = s.body.trim();
    if (isJunkName(name)) {
      const named = NAME_IN_BODY.exec(body)?.[1]?.trim();
      const first = stripMarkdown(body.split('\n')[0] ?? '').trim();
      if (named && !isJunkName(named)) name = cleanName(named);
      else if (first && first.length <= 24 && !isJunkName(first)) name = cleanName(first);
      else continue;
    }
    if (!body && out.length > 0) continue;
    out.push({ name, description: body || name });
  }
  if (out.length === 1 && out[0].name.startsWith('小栖归纳')) return [];
  return out;
}

function byBoldNames(text: string): CharacterEntry[] {
  const lines = text.split('\n');
  const starts: { at: number; name: string }[] = [];
  lines.forEach((l, i) => {
    const m = /^\s*\*\*([^*\n]{2,40})\*\*/.exec(l);
    if (m) starts.push({ at: i, name: stripLabelSuffix(m[1].split(/[：:]/)[0]) });
  });
  if (starts.length < 2) return [];
  return starts
    .map((s, k) => {
      const end = k + 1 < starts.length ? starts[k + 1].at : lines.length;
      const first = lines[s.at].replace(/^\s*\*\*[^*\n]{2,40}\*\*\s*[：:]?\s*/, '');
      return { name: s.name, description: [first, ...lines.slice(s.at + 1, end)].join('\n').trim() };
    })
    .filter((e) => e.name && !isJunkName(e.name));
}

function byJson(text: string): CharacterEntry[] {
  const value = firstJsonObject(text)?.value;
  let list: unknown[] = [];
  if (Array.isArray(value)) list = value;
  else if (isRecord(value)) list = listOf(value.characters ?? value.character);
  const out: CharacterEntry[] = [];
  for (const raw of list.filter(isRecord)) {
    const description = str(raw.description) || str(raw.content) || str(raw.summary);
    let name = cleanName(raw.name);
    if (isJunkName(name)) {
      const trimmed = name.replace(/待补充$/, '').trim();
      const revealed = NAME_IN_BODY.exec(description)?.[1]?.trim() ?? '';
      name = !isJunkName(trimmed) ? trimmed : cleanName(revealed);
    }
    if (!name || name.length > 48 || isChapterRangeTitle(name) || isJunkName(name)) continue;
    out.push({ name, affiliation: str(raw.affiliation) || undefined, abilities: str(raw.abilities) || undefined, description });
  }
  return out;
}

function byFirstHeading(text: string): CharacterEntry[] {
  const m = /^#{1,3}\s+(.+)$/m.exec(text);
  if (!m) return [];
  const name = cleanName(unwrapHeading(m[1]).split(/[：:]/)[0]);
  if (!name || isJunkName(name)) return [];
  return [{ name, description: text.slice(m.index + m[0].length).trim() }];
}

interface Pair { name: string; label: string }

/** The pairs a "关系：" line names, plus those of the JSON relations; the entry itself never. */
function relationPairs(name: string, description: string, relations: readonly RelationCandidate[]): Pair[] {
  const pairs: Pair[] = [];
  const add = (n: string, label: string) => {
    const who = cleanName(n);
    if (!who || who === name || !label.trim() || pairs.some((p) => p.name === who)) return;
    pairs.push({ name: who, label: label.trim() });
  };
  const line = /^\s*关系[：:]\s*(.*)$/m.exec(description)?.[1] ?? '';
  for (const item of line.split(/[；;。、，,]/).map((x) => x.trim()).filter(Boolean)) {
    const m = /^(.+?)[（(]([^（）()]+)[）)]$/.exec(item);
    if (m) {
      add(m[1], m[2]);
      continue;
    }
    const word = RELATION_WORDS.find((w) => item.startsWith(w) && item.length > w.length);
    if (word) add(item.slice(word.length), word);
  }
  for (const r of relations) {
    if (cleanName(r.source) === name) add(r.target, r.label);
    else if (cleanName(r.target) === name) add(r.source, r.label);
  }
  return pairs;
}

/** Rebuilds (or inserts) the "关系：" line of a description from its pairs. */
export function rebuildRelationLine(name: string, description: string, relations: readonly RelationCandidate[]): string {
  const pairs = relationPairs(name, description, relations);
  if (!pairs.length) return description;
  const line = `关系：${pairs.map((p) => `${p.name}（${p.label}）`).join('；')}`;
  const lines = description.split('\n');
  const at = lines.findIndex((l) => /^\s*关系[：:]/.test(l));
  if (at >= 0) {
    lines[at] = line;
    return lines.join('\n');
  }
  const growth = lines.findIndex((l) => /^\s*成长线/.test(l));
  if (growth >= 0) {
    lines.splice(growth, 0, line, '');
    return lines.join('\n');
  }
  const ability = lines.findIndex((l) => l.includes('能力'));
  if (ability >= 0) {
    lines.splice(ability + 1, 0, line);
    return lines.join('\n');
  }
  return [...lines, line].join('\n');
}

function completeCharacter(e: CharacterEntry, relations: readonly RelationCandidate[]): CharacterEntry {
  let description = stripMarkdown(e.description ?? '');
  if (relations.length || /^\s*关系[：:]/m.test(description)) description = rebuildRelationLine(e.name, description, relations);
  const affiliation = shorten(e.affiliation?.trim() || labelValue(description, AFFILIATION_LABELS), AFFILIATION_MAX);
  const abilities = shorten(e.abilities?.trim() || labelValue(description, ABILITY_LABELS), ABILITIES_MAX);
  return {
    ...e,
    description,
    ...(affiliation ? { affiliation } : { affiliation: undefined }),
    ...(abilities ? { abilities } : { abilities: undefined }),
  };
}

/** The characters of an answer, completed, normalised and merged (one entry per person). */
export function parseCharacterInduction(reply: string, cast: readonly Character[] = []): CharacterInduction {
  const text = String(reply ?? '').trim();
  const payload = firstJsonObject(text)?.value;
  const relations = relationsOfPayload(payload);
  const withoutTail = text.replace(/\{[^{}]*?"?characters"?[\s\S]*$/, '').trim();
  let entries = byHeadings(withoutTail);
  if (!entries.length) entries = byBoldNames(withoutTail);
  if (!entries.length) entries = byJson(text);
  if (!entries.length) entries = byFirstHeading(text);
  if (!entries.length && text) entries = [{ name: UNNAMED_CHARACTER, description: text }];
  const completed = entries.map((e) => normaliseCharacterEntry(completeCharacter(e, relations), cast));
  return { entries: mergeCharacterBatch(completed, cast), relations };
}

// ---- settings, outlines, skills -------------------------------------------------------------

/** The answer without its JSON payload, the payload, and an entry per "## " section (title and plain body). */
function readSections<T>(reply: string, make: (title: string, body: string) => T) {
  const { text, payload } = cutPayload(String(reply ?? '').trim());
  const entries = splitSections(text).map((s) => make(entryTitle(s.heading), stripMarkdown(s.body)));
  return { text, payload, entries, sectioned: entries.length > 0 };
}

const kept = (title: string) => Boolean(title) && !SKIPPED_TITLE.test(title);

export interface SettingInductionEntry {
  title: string;
  content: string;
  parentTitle: string;
}

const PARENT_LINE = /^(?:上级|父级|所属体系|所属|父节点)[：:]\s*(.+)$/m;

export function parseSettingInduction(reply: string): SettingInductionEntry[] {
  const { text, payload, entries, sectioned } = readSections(reply, (title, content) => ({
    title, content, parentTitle: (PARENT_LINE.exec(content)?.[1] ?? '').trim(),
  }));
  if (sectioned) return entries.filter((e) => kept(e.title) && e.content);
  const listed = listOf(payload?.settings).filter(isRecord).map((r) => ({
    title: (str(r.title) || str(r.name)).trim(),
    content: stripMarkdown(str(r.content) || str(r.description)),
    parentTitle: (str(r.parentTitle) || str(r.parent)).trim(),
  })).filter((e) => e.title && e.content);
  if (listed.length) return listed;
  const whole = stripMarkdown(text);
  return whole ? [{ title: FALLBACK_SETTING_TITLE, content: whole, parentTitle: '' }] : [];
}

// ---- outlines -------------------------------------------------------------------------------

export interface OutlineInductionEntry {
  title: string;
  summary: string;
  content: string;
  isFallback: boolean;
}

const outlineSummary = (content: string): string =>
  shorten(labelValue(content, ['概要', '摘要', '要点']) || content.replace(/\n+/g, ' '), OUTLINE_SUMMARY_MAX);

export function parseOutlineInduction(reply: string): OutlineInductionEntry[] {
  const { text, payload, entries, sectioned } = readSections(reply, (title, content) => ({
    title, summary: outlineSummary(content), content, isFallback: false,
  }));
  if (sectioned) return entries.filter((e) => kept(e.title) && e.content);
  const fromList = (list: unknown, requireBoth: boolean) => listOf(list).filter(isRecord).map((r) => {
    const content = stripMarkdown(str(r.content) || str(r.summary));
    return { title: str(r.title).trim(), summary: outlineSummary(content), content, isFallback: false };
  }).filter((e) => e.title && (!requireBoth || e.content));
  if (payload) {
    const main = [...fromList(payload.main_outlines, true), ...fromList(payload.detail_outlines, true)];
    const listed = main.length ? main : fromList(payload.outlines, false);
    if (listed.length) return listed;
  }
  const whole = stripMarkdown(text);
  return whole ? [{ title: '', summary: outlineSummary(whole), content: whole, isFallback: true }] : [];
}

// ---- skills ---------------------------------------------------------------------------------

export interface SkillInductionEntry {
  name: string;
  description: string;
}

export function parseSkillInduction(reply: string): SkillInductionEntry[] {
  const { text, payload, entries, sectioned } = readSections(reply, (name, body) => ({ name, description: body || name }));
  if (sectioned) return entries.filter((e) => kept(e.name));
  const listed = listOf(payload?.skills).filter(isRecord).map((r) => ({
    name: (str(r.name) || str(r.title)).trim(),
    description: stripMarkdown(str(r.description) || str(r.content)),
  })).filter((e) => e.name);
  if (listed.length) return listed;
  const whole = stripMarkdown(text);
  return whole ? [{ name: FALLBACK_SKILL_NAME, description: whole }] : [];
}

// ---- readiness -----------------------------------------------------------------------------

const READY_LABELS = ['描述', '说明', '前置', '限制', '成长方向', '效果', '条件', '消耗', '升级', '突破'];
const PLACEHOLDER = /^(?:待补充|暂无|未知|无|—|-|\.\.\.|略|TBD)$/i;

/** Whether a skill entry says enough to be a node (else it belongs in the setting tree). */
export function skillNodeReady(description: string): boolean {
  let count = 0;
  let described = false;
  for (const m of description.matchAll(/^([^：:\n]+)[：:]\s*(.+)$/gm)) {
    const label = m[1].trim();
    const value = m[2].trim();
    if (!READY_LABELS.includes(label) || PLACEHOLDER.test(value)) continue;
    count++;
    if ((label === '描述' || label === '说明') && !/^(?:待补充|暂无|未知)/.test(value)) described = true;
  }
  return (described && count >= 2) || count >= 3;
}
