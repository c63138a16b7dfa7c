/**
 * The turbo retry offer: a short dissatisfied follow-up to an answer that was read in saving mode
 * or in several segments offers to switch deep read (超频模式) on and regenerate that answer.
 */
import type { ChoiceStep, MessagePart } from './choice-prompt';

export const DISSATISFIED_MAX = 240;

/**
 * Words of a dissatisfied follow-up. "不好" is not counted in 不好意思 (an apology), nor "漏" in 漏洞
 * (a plot hole is a question about the story, not about the answer).
 */
const DISSATISFIED = /(?:不太|不够|不(?:太)?(?:对|准|满意|完整|全|好(?!意思)|行)|遗漏|缺失|少了|漏(?:了|掉)?(?!洞)|没(?:有)?提到|没找到|对不上|有误|错了|偏差|失真|存疑|怀疑|重新(?:生成|归纳|来|做)|再(?:来一次|试一次|归纳|生成)|质量(?:不|太)|答非所问|引用不准|不行|不靠谱|胡编)/;

export const isDissatisfied = (text: string): boolean => {
  const t = text.trim();
  return t.length > 0 && t.length <= DISSATISFIED_MAX && DISSATISFIED.test(t);
};

export interface OfferedMessage {
  assistMeta?: { savingMode?: boolean; segmented?: boolean };
  smartSummary?: { action?: string } | null;
}

/** Whether an answer was read economically enough that deep read could do better. */
export const qualifiesForRetry = (m: OfferedMessage | undefined): boolean =>
  Boolean(m?.assistMeta?.savingMode || m?.assistMeta?.segmented);

export function retryOfferMessage(m: OfferedMessage): MessagePart[] {
  const kind = m.smartSummary?.action ? '归纳' : '回答';
  const reason = m.assistMeta?.segmented ? '上次正文较多，小栖分几次整理，前后连贯可能略弱' : '上次为常规模式，阅读范围可能不如超频全面';
  return [`看起来您对上一条${kind}不太满意。${reason}。\n\n是否开启`, { bold: '超频模式' }, '并重新生成？'];
}

/** The offer as a one-step questionnaire. */
export function retryOfferStep(m: OfferedMessage): ChoiceStep {
  return { id: 'turboRetry', message: retryOfferMessage(m), yesLabel: '开启超频模式（推荐选择）', noLabel: '暂不，继续提问' };
}
