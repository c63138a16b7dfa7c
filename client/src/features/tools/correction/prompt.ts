/** The proofreading request: strict instructions, the output format, then the text. */

export const MAX_ISSUES = 25;
export const TEMPERATURE = 0.12;
export const MAX_TOKENS = 12_000;

/** The prompt for one window of a chapter (`part` of `parts`, counted from 1). */
export function correctionPrompt(text: string, part = 1, parts = 1): string {
  const lines = [
    '你是语言文学院科班出身、长期审校网络小说与影视剧本的资深编辑。',
    '你的任务只是审读下方正文、指出其中的错误，不得改写情节，不得编造正文中没有的内容。',
    '只标出确定无疑的错误：明显的错别字、误用或缺失的标点、成分残缺或杂糅等病句与表意不清的句子。专有名词、作者自创的设定词、方言、口语化表达与刻意的文学修辞一律不算错误；拿不准时宁可不标。没有发现错误时返回空列表。',
    '输出格式：只输出一行合法 JSON，不要代码块标记。形如 {"issues":[{"before":"","wrong":"","after":"","reason":"","replacement":"","suggestion":""}]}，字段含义：',
    '- before：wrong 所在行内、紧挨其前的原文（最多8字，不得含换行）',
    '- wrong：必须与正文完全一致的连续原文（不得跨行）',
    '- after：wrong 所在行内、紧挨其后的原文（最多8字，不得含换行）',
    '- reason：简短说明（如：标点/错字/语序）',
    '- replacement：将 wrong 整段替换后写入正文的完整字串（即改完后的内容）',
    '- suggestion：留空',
    '规则：',
    '1. wrong 必须是正文中同一行内的连续子串，before 与 after 必须与 wrong 在同一行且紧挨着它。',
    '2. replacement 必须能直接替换 wrong；suggestion 可以为空。',
    '3. 字符串内的英文双引号必须转义，字符串中不得出现换行符或制表符。',
    `4. issues **最多 ${MAX_ISSUES} 条**，各字段尽量简短。`,
    '5. 不得改写或输出整段正文。',
    '6. 没有明确错误时返回 {"issues":[]}。',
  ];
  if (parts > 1) lines.push('', `（注：正文较长，分段审读，本次为第 ${part}/${parts} 段）`);
  lines.push('', '正文：', text);
  return lines.join('\n');
}
