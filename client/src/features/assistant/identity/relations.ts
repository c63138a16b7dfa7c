/**
 * Relation candidates from what the assistant extracted: given relations, the "A是B的{词}",
 * "{名}的{词}" and "与{名}{词}" phrases of descriptions, and conflicts in outline lines between
 * names the project knows.
 */
import type { Character } from '../../../core/model';
import { RELATION_WORDS } from '../../bible/characters';
import { cleanName } from './names';

export const ENEMY_WORDS: readonly string[] = ['宿敌', '仇敌', '仇人', '死敌', '劲敌', '对头', '冤家', '对手', '敌人', '敌对'];
const DESCRIPTION_WORDS: readonly string[] = [
  ...RELATION_WORDS.slice(RELATION_WORDS.indexOf('青梅竹马'), RELATION_WORDS.indexOf('主仆') + 1),
  '宿敌', '仇敌', '仇人', '死敌', '劲敌', '对头', '冤家', '对手', '敌人',
].sort((a, b) => b.length - a.length);
const CONFLICT = /对抗|冲突|交战|交手|对决|追杀|伏击|袭击|敌对|为敌|厮杀|大战|宿敌|仇人|死敌|对手|劲敌|仇敌|反目|结仇|对立|挑衅|交锋|恶战|死斗/;
const N = '([\\u4e00-\\u9fa5·]{2,10})';

export interface RelationCandidate { source: string; target: string; label: string }
export interface CandidateEntry { name: string; description?: string }
export interface Extraction { mainOutlines?: { title?: string; summary?: string }[]; detailOutlines?: { title?: string; summary?: string }[] }

/** The enemy label a text gives: its first enemy word, 敌人 written 敌对; 敌对 when none. */
export function enemyLabel(text: string): string {
  const w = ENEMY_WORDS.find((e) => e !== '敌对' && text.includes(e));
  return !w || w === '敌人' ? '敌对' : w;
}

export function relationLabelStrength(label: unknown): number {
  const l = String(label ?? '').trim();
  if (!l || l === '关系' || l === '人物关系' || l === '未知') return 0;
  return (ENEMY_WORDS.includes(l) ? 30 : 10) + Math.min(l.length, 24);
}

function fromDescription(name: string, text: string, push: (s: string, t: string, l: string) => void): void {
  for (const w of DESCRIPTION_WORDS) {
    if (!text.includes(w)) continue;
    const full = new RegExp(`${N}是${N}的${w}`).exec(text);
    if (full) { push(full[1], full[2], w); continue; }
    const of = new RegExp(`${N}的${w}`).exec(text);
    if (of && of[1] !== name) { push(name, of[1], w); continue; }
    const withName = new RegExp(`与${N}(?:是|为)?${w}`).exec(text);
    if (withName) push(name, withName[1], w);
  }
  const hostile = new RegExp(`与${N}敌对`).exec(text);
  if (hostile) { push(name, hostile[1], '敌对'); return; }
  const fight = new RegExp(`与${N}(?:[^。，；]{0,16})(?:交战|对决|大战|厮杀|冲突|交手|对抗|追杀|伏击)`).exec(text)
    ?? new RegExp(`(?:和|跟|同)${N}(?:结仇|反目|为敌|对立)`).exec(text);
  if (fight) push(name, fight[1], enemyLabel(text));
}

/** The relation candidates of an extraction, each pair and label once. */
export function relationCandidates(
  relations: readonly RelationCandidate[], entries: readonly CandidateEntry[], extraction: Extraction = {}, cast: readonly Character[] = [],
): RelationCandidate[] {
  const out: RelationCandidate[] = [];
  const seen = new Set<string>();
  const push = (s: string, t: string, l: string) => {
    const source = cleanName(s);
    const target = cleanName(t);
    const label = l === '敌人' ? '敌对' : l;
    if (!source || !target || source === target) return;
    const key = [source, target].sort().join('\u0000') + `\u0000${label}`;
    if (seen.has(key)) return;
    seen.add(key);
    out.push({ source, target, label });
  };
  for (const r of relations) push(r.source, r.target, String(r.label ?? ''));
  for (const e of entries) fromDescription(cleanName(e.name), String(e.description ?? ''), push);
  const names = [...new Set([...cast.map((c) => cleanName(c.name)), ...entries.map((e) => cleanName(e.name))])]
    .filter((n) => n.length >= 2)
    .sort((a, b) => b.length - a.length);
  if (names.length < 2) return out;
  for (const o of [...(extraction.mainOutlines ?? []), ...(extraction.detailOutlines ?? [])]) {
    const text = `${o.title ?? ''}${o.summary ?? ''}`;
    if (!CONFLICT.test(text)) continue;
    const found = names.filter((n) => text.includes(n));
    const label = enemyLabel(text);
    for (let i = 0; i < found.length; i += 1) for (let j = i + 1; j < found.length; j += 1) push(found[i], found[j], label);
  }
  return out;
}
