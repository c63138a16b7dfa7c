/**
 * 全文查找修改: the guided search of the whole manuscript (find a phrase and say where it is, or
 * suggest modifications), its feature state, its two questions and its detection in a typed
 * question.
 */
import type { BodyTidyAction } from '../pipeline';
import type { ChoiceResults, ChoiceStep } from './choice-prompt';

export type SearchIntent = 'find' | 'modify';
export type ModifyType = 'sentence' | 'replace' | 'other';

export interface FullTextState { featureId: 'findEdit'; intent?: SearchIntent; modifyType?: ModifyType; ready: boolean }

export const FIND_TEMPLATE = '小栖，帮我在全书正文里查找「」，并说明出现在第几章、相关原文片段。';
export const MODIFY_TYPE_LABELS: Record<ModifyType, string> = { sentence: '句式调整', replace: '词句替换', other: '其他修改' };
export const WHOLE_BOOK_ACTIONS: readonly BodyTidyAction[] = ['findEdit', 'fullLocate'];

export function searchSteps(): ChoiceStep[] {
  return [
    { id: 'intent', type: 'pickone', message: '是查找还是修改？', equalOptions: true, options: [{ id: 'find', label: '查找' }, { id: 'modify', label: '修改' }] },
    {
      id: 'modifyType', type: 'pickone', message: '请选择修改类型', equalOptions: true,
      options: [{ id: 'sentence', label: '句式调整' }, { id: 'replace', label: '词句替换' }, { id: 'other', label: '其他' }],
      skipWhen: (r) => (r.intent as { picked?: string } | undefined)?.picked === 'find',
    },
  ];
}

/** The ready state the answers give. */
export function searchStateFrom(results: ChoiceResults): FullTextState {
  const picked = (id: string) => (results[id] as { picked?: string } | undefined)?.picked;
  const intent: SearchIntent = picked('intent') === 'find' ? 'find' : 'modify';
  if (intent === 'find') return { featureId: 'findEdit', intent, ready: true };
  const t = picked('modifyType');
  return { featureId: 'findEdit', intent, modifyType: t === 'sentence' || t === 'replace' ? t : 'other', ready: true };
}

/** The search action a ready state sends with the next question. */
export const searchAction = (s: FullTextState): BodyTidyAction => (s.intent === 'find' ? 'search' : 'findEdit');

/** The pill text: 全文查找修改, then 查找 or 修改 and the modification type once ready. */
export function searchPillLabel(s: FullTextState): string {
  const parts = ['全文查找修改'];
  if (s.ready && s.intent) parts.push(s.intent === 'find' ? '查找' : '修改');
  if (s.ready && s.intent === 'modify' && s.modifyType) parts.push(MODIFY_TYPE_LABELS[s.modifyType]);
  return parts.join(' · ');
}

export function searchHint(s: FullTextState): string {
  if (!s.ready) return '';
  return s.intent === 'modify' ? '请在输入框下方描述要修改的内容和大致需求。' : '请在输入框「」内填入要查找的词句，并补充大致需求。';
}

/** The refusal of a send under a ready search, or null. */
export function searchSendProblem(s: FullTextState, text: string): string | null {
  if (!s.ready) return null;
  if (s.intent === 'modify') return text.trim().length < 2 ? '请先描述要修改的内容和大致需求' : null;
  return text.includes('「」') ? '请先在「」内填入要查找的词句' : null;
}

const SCOPE_WORDS = /正文|章节|章|全书|全部章节|所有章节|整部|全篇/;
const FIND_VERBS = /检索|查找|搜索|找一下|找出|定位|帮我查|帮我找/;
const LOCATE_ASKS = /第几章|哪一章|哪章|出现在.*章/;
/** Modify verbs; a bare 改 (as in 改名) is a word of the story, not a request. */
const MODIFY_VERBS = /修改|改一下|改成|改为|替换|润色|换成|怎么改|建议改/;

/**
 * Whether a typed question asks to search the manuscript ("findEdit"): it must name the text (正文,
 * 章, 全书…) and ask to find, locate or modify something with a verb. "第3章里林玄为什么改名？" asks
 * about the story and stays an ordinary question.
 */
export function detectFullTextSearch(question: string): BodyTidyAction | null {
  const q = question.trim();
  if (!q || !SCOPE_WORDS.test(q)) return null;
  return FIND_VERBS.test(q) || LOCATE_ASKS.test(q) || MODIFY_VERBS.test(q) ? 'findEdit' : null;
}
