/** The naming request and the names read from the reply. */
import { dropTrailingCommas, firstBalanced } from '../correction';

export const KINDS = ['人物', '地点', '势力', '招式', '装备', '怪物', '道具'] as const;
export const GENDERS = ['男', '女', '中性'] as const;
export const STYLES = ['中式', '西式'] as const;
export type NameKind = (typeof KINDS)[number];
export type NameGender = (typeof GENDERS)[number];
export type NameStyle = (typeof STYLES)[number];

export const SURNAMES: Readonly<Record<NameStyle, readonly string[]>> = {
  中式: ['李', '王', '张', '刘', '陈', '杨', '赵', '黄', '周', '吴', '徐', '孙', '胡', '朱', '高', '林', '何', '郭', '马', '罗'],
  西式: ['Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Garcia', 'Miller', 'Davis', 'Rodriguez', 'Martinez', 'Wilson', 'Anderson'],
};

export const MAX_NAMES = 10;
export const MSG_FORMAT = 'AI 返回格式异常';
export const MSG_UNPARSABLE = 'AI 返回的名称列表无法解析，请重试';

export interface NamingForm {
  kind: NameKind;
  gender: NameGender;
  style: NameStyle;
  surname: string;
  requirement: string;
}

export const initialForm = (): NamingForm => ({ kind: '人物', gender: '男', style: '中式', surname: '', requirement: '' });

/** The one user message of a request; gender and surname go only with 人物. */
export function namingMessage(f: NamingForm): string {
  let s = `生成10个${f.style}风格的${f.kind}名称`;
  if (f.kind === '人物') {
    s += `，性别${f.gender}`;
    const surname = f.surname.trim();
    if (surname) s += `，姓氏固定为"${surname}"`;
  }
  const requirement = f.requirement.trim();
  if (requirement) s += `，要求：${requirement}`;
  return `${s}。直接返回JSON数组：["名称1","名称2"]`;
}

/**
 * The names of a reply: the first balanced JSON array in it (prose around it, brackets in later
 * prose included, is ignored). Strings are names; an object gives its `name`; anything else is
 * left out. Trimmed, without repeats, at most ten. Throws the message to show when none can be read.
 */
export function namesFromReply(reply: string): string[] {
  const array = firstBalanced(String(reply ?? ''), '[', ']');
  if (array === null) throw new Error(MSG_FORMAT);
  let parsed: unknown;
  try {
    parsed = JSON.parse(dropTrailingCommas(array));
  } catch {
    throw new Error(MSG_UNPARSABLE);
  }
  if (!Array.isArray(parsed)) throw new Error(MSG_FORMAT);
  const names: string[] = [];
  for (const item of parsed) {
    const raw = typeof item === 'string' ? item
      : typeof item === 'object' && item !== null && typeof (item as { name?: unknown }).name === 'string' ? (item as { name: string }).name : '';
    const name = raw.trim();
    if (name && !names.includes(name)) names.push(name);
    if (names.length === MAX_NAMES) break;
  }
  if (names.length === 0) throw new Error(MSG_FORMAT);
  return names;
}

export function randomSurname(style: NameStyle, random: () => number = Math.random): string {
  const list = SURNAMES[style];
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))];
}
