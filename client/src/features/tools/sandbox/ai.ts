// The two AI tool cards: one request each through the assistant's transport (its gate and the
// feature switch included), the pasted text cut to its first 4000 characters.

import { aiChat } from '../../assistant/transport';

export const MAX_INPUT = 4000;

export interface AiTool {
  feature: 'ai.extract' | 'ai.correct';
  system: string;
  placeholder: string;
  button: string;
  failed: string;
}

export const AI_TOOLS: Readonly<Record<'ai-extract' | 'ai-correct', AiTool>> = {
  'ai-extract': {
    feature: 'ai.extract',
    system: '从文本中提取人物、地点、事件，JSON 数组输出。',
    placeholder: '粘贴待提取文本…',
    button: 'AI 提取',
    failed: '提取失败',
  },
  'ai-correct': {
    feature: 'ai.correct',
    system: '纠正错别字与语病，直接返回修正后的全文。',
    placeholder: '粘贴待纠错文本…',
    button: 'AI 纠错',
    failed: '纠错失败',
  },
};

/** The first `max` UTF-16 units of a text, one fewer when the cut would split a surrogate pair. */
export function headOf(text: string, max = MAX_INPUT): string {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

/** The reply for the pasted text, or the text the output area shows for a failure; null when the
 * text is blank and nothing is asked. */
export async function runAiTool(tool: AiTool, pasted: string): Promise<string | null> {
  const text = pasted.trim();
  if (!text) return null;
  try {
    return await aiChat(
      [{ role: 'system', content: tool.system }, { role: 'user', content: headOf(text) }],
      { feature: tool.feature },
    );
  } catch (e) {
    const message = e instanceof Error ? e.message.trim() : '';
    return message || tool.failed;
  }
}
