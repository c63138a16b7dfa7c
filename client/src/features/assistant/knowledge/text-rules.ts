// The regular-expression rules over a question: tokens, intents, the chapter it names, and the
// aliases a character answers to.

import type { Character } from '../../../core/model';
import type { AssistantIntent, QuestionIntent } from './types';

const TOKEN_RE = /[\u4e00-\u9fff]{2,}|[a-z0-9]{2,}/gi;

/** Distinct CJK runs and ASCII words of two or more characters, longest first. */
export function questionTokens(text: string): string[] {
  const q = String(text ?? '').trim().toLowerCase();
  const seen = new Set<string>();
  for (const m of q.matchAll(TOKEN_RE)) seen.add(m[0]);
  // A stable sort keeps first-seen order among tokens of equal length.
  return [...seen].sort((a, b) => b.length - a.length);
}

const MACRO_RE = /全书|整体|主线|前期|后期|贯穿|伏笔|宏观|整部|从头到尾|故事线|情节线|卷/;
const RELATION_RE = /关系|师徒|爱人|敌人|同盟|亲属|谁和谁/;
const WORLD_RE = /世界观|设定|规则|魔法|体系|背景/;
const PLOT_RE = /剧情|发生什么|主线|结局|第\s*[\d零一二两三四五六七八九十百]+\s*章|章节|正文/;
const PLOT_DETAIL_RE = /外貌|描写|穿着|相貌|样貌|长相|着装|写了什么|有没有写|原文|片段/;
const PERSON_RE = /角色|人物|谁|姓名|名字|外号|别名/;
/** Questions about how someone looks. */
export const APPEARANCE_RE = /外貌|描写|穿着|相貌|样貌|长相|着装|装束|形容|什么样子|长什么样/;

export function questionIntent(text: string): QuestionIntent {
  const q = String(text ?? '');
  if (MACRO_RE.test(q)) return 'macro';
  if (RELATION_RE.test(q)) return 'relation';
  if (WORLD_RE.test(q)) return 'world';
  if (PLOT_RE.test(q) || PLOT_DETAIL_RE.test(q)) return 'plot';
  return 'none';
}

/** The assistant's intent: the question intent, else person and appearance questions. Asking to
 * condense the book into entries is a separate decision (`inductionVerb`), never an intent. */
export function assistantIntent(text: string): AssistantIntent {
  const base = questionIntent(text);
  if (base !== 'none') return base;
  const q = String(text ?? '');
  if (PERSON_RE.test(q)) return 'relation';
  if (APPEARANCE_RE.test(q)) return 'plot';
  return 'default';
}

const INDUCTION_VERB_RE = /归纳|整理|提取|提炼|建档|汇总|梳理出|生成(?:角色|人物|设定|大纲|细纲|技能)|录入/;

/**
 * Whether the writer asks to condense material into story-bible entries: only an explicit verb
 * (归纳, 整理, 提取, 建档…) counts; a plain question such as "主角的人物性格？" never does.
 */
export function inductionVerb(text: string): boolean {
  return INDUCTION_VERB_RE.test(String(text ?? ''));
}

const CN_DIGITS: Record<string, number> = { 零: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9 };

/** Value of a Chinese numeral such as 十二, 二十, 一百零五; 0 when it reads as nothing. */
export function chineseNumeral(text: string): number {
  let total = 0;
  let pending = 0;
  for (const ch of text) {
    if (ch in CN_DIGITS) pending = pending * 10 + CN_DIGITS[ch];
    else if (ch === '十') {
      total += (pending || 1) * 10;
      pending = 0;
    } else if (ch === '百') {
      total += (pending || 1) * 100;
      pending = 0;
    }
  }
  return total + pending;
}

/** The 1-based chapter a question asks about: 第N章, 第（中文数字）章, or 开篇 for the first; 0 for none. */
export function namedChapterIndex(question: string): number {
  const q = String(question ?? '');
  const digits = /第\s*(\d+)\s*章/.exec(q);
  if (digits) {
    const n = Number(digits[1]);
    if (n > 0) return n;
  }
  const cn = /第\s*([零一二两三四五六七八九十百]+)\s*章/.exec(q);
  if (cn) {
    const n = chineseNumeral(cn[1]);
    if (n > 0) return n;
  }
  return /开篇|开头|首章/.test(q) ? 1 : 0;
}

const ALIAS_RES = [
  /亦称[「『""]?([^」』""\n，。；]+)/g,
  /外号[「『""]?([^」』""\n，。；]+)/g,
  /昵称[「『""]?([^」』""\n，。；]+)/g,
  /又名[「『""]?([^」』""\n，。；]+)/g,
];

/**
 * The names a character answers to, lower-cased. Every alias is at least two characters long: a
 * one-character name would be found in nearly every question.
 */
export function characterAliases(character: Character): string[] {
  const out = new Set<string>();
  const name = String(character.name ?? '').trim().toLowerCase();
  if (name.length >= 2) out.add(name);
  const text = `${String(character.description ?? '')}\n${String(character.abilities ?? '')}`;
  for (const re of ALIAS_RES) {
    for (const m of text.matchAll(re)) {
      const alias = m[1].trim().toLowerCase();
      if (alias.length >= 2) out.add(alias);
    }
  }
  if (name.length >= 3) {
    out.add(name.slice(-2));
    out.add(name.slice(0, 2));
  }
  return [...out];
}

/** Ids of the characters the question names (by name, alias, or a token inside or around one). */
export function namedCharacterIds(question: string, tokens: readonly string[], characters: readonly Character[]): Set<string> {
  const q = String(question ?? '').toLowerCase();
  const ids = new Set<string>();
  for (const c of characters) {
    if (!c || typeof c.id !== 'string') continue;
    const aliases = characterAliases(c);
    const named = aliases.some((a) => q.includes(a) || tokens.some((t) => t.includes(a) || a.includes(t)));
    if (named) ids.add(c.id);
  }
  return ids;
}
