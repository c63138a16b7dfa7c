// Cleaning an induction answer before it is parsed or shown: leaked thinking, quoted material,
// planning paragraphs and chapter-range headings go; and the check that refuses a reply which is
// no induction at all (a refusal, an error text, a non-answer), so that it never becomes a draft.

import {
  cleanAnswer, stripMeta, MSG_SOURCES_ONLY, REPLY_BODY_NOT_FOUND, REPLY_SUGGEST_BODY,
} from '../pipeline';

const NUM = '[\\d一二三四五六七八九十百千零〇两]+';
const DASH = '(?:—|--|-—|–)';

const THINKING_LEAD = /^【思考过程】[\s\S]*?(?=\n\n【引用资料】|\n\n##\s|\n\n---|\n##\s|$)/;
const SOURCES_LEAD = /^【引用资料】[\s\S]*?(?=\n\n(?!【)|\n##\s|\n---\n|$)/;
const ANALYSIS_LEAD = /^关键角色分析[：:][\s\S]*?(?=\n##\s|\n---\n|$)/;
/** A heading line naming a chapter range ("## 第1章 — 第3章"): the line only, never the text below it. */
const CHAPTER_RANGE_HEADING = new RegExp(`^#{2,3}[ \\t]+第${NUM}章[^\\n]*?${DASH}[ \\t]*第${NUM}章[^\\n]*(?:\\n+|$)`, 'gm');

/** A planning paragraph the model should not have written into the answer. */
function isPlanningParagraph(p: string): boolean {
  const t = p.trim();
  if (/^本次归纳范围[：:]/.test(t) || /^按两阶段规则[：:]/.test(t)) return true;
  if (t.startsWith('需对照【写入目标区') || t.startsWith('关系行需用项目中真实姓名') || t.startsWith('本轮为角色卡归纳')) return true;
  if (t.startsWith('注意：') && /索引|合并|新建|关联/.test(t)) return true;
  return /^\d+\.\s+\*\*[^*]+\*\*[：:]/m.test(t) && /索引|新建|合并|正式姓名/.test(t);
}

const paragraphs = (t: string): string[] => t.split(/\n[ \t]*\n/).filter((p) => p.trim());

export function cleanInductionReply(reply: string): string {
  let t = String(reply ?? '').replace(/\r\n?/g, '\n').trim();
  t = t.replace(THINKING_LEAD, '').trim();
  t = t.replace(SOURCES_LEAD, '').trim();
  t = t.replace(ANALYSIS_LEAD, '').trim();
  t = paragraphs(t).filter((p) => !isPlanningParagraph(p)).join('\n\n');
  t = t.replace(CHAPTER_RANGE_HEADING, '');
  return t.trim();
}

const META_PATTERNS = [
  /资料包\s*\d/, /查证[+＋]整理/, /角色卡归纳格式/, /内部(?:提示|排版)/, /归纳格式输出/, /优先采用.*资料包/, /合并冲突条目/, /不向创世主展示/, /本地写入包/,
];

/** Whether a paragraph is the model talking about its task instead of answering. */
export function isMetaParagraph(p: string): boolean {
  const t = p.trim();
  if (!t) return false;
  if (/^(?:主查询|主修改|推理链)/.test(t) || /^【?(?:思考|回复策略|角色卡归纳|输出排版)/.test(t)) return true;
  if (t.startsWith('用户要求') && /归纳|建档|整理/.test(t)) return true;
  if (/^(?:关键角色分析|本轮为角色卡归纳|需对照【写入目标区)/.test(t) || /^本次归纳范围[：:]/.test(t)) return true;
  const hits = META_PATTERNS.filter((re) => re.test(t)).length;
  return hits >= 2 || (hits === 1 && t.length > 80 && !/^#{1,6}\s/.test(t));
}

/** The answer as shown: leading planning paragraphs dropped, code fences and trailing JSON removed. */
export function inductionDisplay(reply: string): string {
  const list = paragraphs(String(reply ?? '').replace(/\r\n?/g, '\n').trim());
  while (list.length > 1 && isMetaParagraph(list[0])) list.shift();
  if (list.length === 1 && isMetaParagraph(list[0])) {
    const at = list[0].search(/^#{1,6}\s/m);
    list[0] = at >= 0 ? list[0].slice(at) : '';
  }
  if (list.length && /^(?:主查询|主修改)\s*[：:]/.test(list[0].trim())) list.shift();
  return cleanAnswer(list.join('\n\n'));
}

/** The cleaning a reply gets before it is parsed for writing. */
export function prepareInductionReply(reply: string): string {
  return cleanInductionReply(stripMeta(String(reply ?? '')));
}

export const MSG_UNUSABLE = '小栖的这次回复无法用作归纳结果（{reason}），未写入任何待编辑条目。请点击「重新生成」或调整勾选的正文后再试。';

const REFUSAL_START = /^(?:很?抱歉|对不起|不好意思|Sorry|I'?m sorry|I cannot|I can'?t)[^\n]{0,40}?(?:无法|不能|没法|不便|暂时不能|unable|cannot|can'?t)/i;
const REFUSAL_ANY = /(?:作为|身为)(?:一[个名])?(?:AI|人工智能|语言模型|大模型)|无法(?:协助|提供帮助|完成(?:此|这个|该)?(?:请求|任务))|(?:违反|不符合)(?:相关)?(?:政策|规定|安全)/i;
const PIPELINE_NON_ANSWERS = [REPLY_SUGGEST_BODY, REPLY_BODY_NOT_FOUND, MSG_SOURCES_ONLY, '（回答校验返回异常，请重新生成。）'];
const MEANINGFUL = /[\u4e00-\u9fa5A-Za-z]/g;

/**
 * Why a cleaned reply cannot be an induction result, or null when it can be parsed: a refusal,
 * an error or non-answer text of the pipeline, or too little text. An answer with "## " sections
 * is always parsed (a polite aside in it is not a refusal).
 */
export function unusableReason(cleaned: string): string | null {
  const t = cleaned.trim();
  if (/^#{2,3}\s+\S/m.test(t)) return null;
  if (PIPELINE_NON_ANSWERS.some((n) => t.startsWith(n))) return '未读到可归纳的正文';
  if (t.startsWith('⚠') || /项目中未记载，无法确定/.test(t) && t.length < 60) return '回复是错误提示或未找到资料的说明';
  if (REFUSAL_START.test(t) || REFUSAL_ANY.test(t.slice(0, 200))) return '回复拒绝了归纳请求';
  if ((t.match(MEANINGFUL) ?? []).length < 6) return '回复内容过少或无法识别';
  return null;
}

export function unusableMessage(reason: string): string {
  return MSG_UNUSABLE.replace('{reason}', reason);
}
