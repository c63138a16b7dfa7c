// The system prompt that frames every assistant answer: who the assistant is, the rules for the
// material (one pack, or a digest of several), the output markers the answer parser relies on,
// the reply strategy, the persona and task blocks, and the material itself.

import { personaText } from './persona';
import type { BodyTidyAction, SmartSummaryAction } from './types';

export const THINK_START = '<!--小栖思考-->';
export const THINK_END = '<!--/小栖思考-->';

/** "pack": the material is one knowledge pack; "digest": excerpts read from all material. */
export type PromptForm = 'pack' | 'digest';

export interface PromptOptions {
  chipIds?: readonly string[];
  smartSummaryAction?: SmartSummaryAction;
  bodyTidyAction?: BodyTidyAction;
}

/**
 * The blocks an induction request adds (its answer layout and the index of entries that already
 * exist), and its default prompt. The induction feature registers them; without one an induction
 * request gets neither block.
 */
export interface InductionPrompts {
  layoutBlock(action: SmartSummaryAction): string;
  existingEntriesIndex(action: SmartSummaryAction): string;
  defaultPrompt(action: SmartSummaryAction): string;
}

let induction: InductionPrompts | null = null;

export function registerInductionPrompts(source: InductionPrompts | null): void {
  induction = source;
}

export function inductionPrompts(): InductionPrompts | null {
  return induction;
}

const PACK_RULES = [
  '你只能依据下方【项目资料】回答用户问题。严格遵守：',
  '1. 资料中没有或无法支持的信息，一律回答「项目中未记载，无法确定」，不要用通用网文常识补全。',
  '2. 回答简洁、有条理，并注明依据出自哪个板块（如「角色卡」「细纲」「世界观设定」）。',
  '3. 创作性延伸必须与已有资料一致；与资料冲突时，以资料为准。',
  '4. 使用 Markdown 排版（加粗标签、斜体、列表），不要整段粘贴资料原文。',
].join('\n');

const DIGEST_RULES = [
  '下方【资料摘录】来自对项目全部资料阅读后的汇总，是唯一可信来源。严格遵守：',
  '1. 只依据摘录回答；摘录中没有的内容，回答「项目中未记载，无法确定」。',
  '2. 摘录之间有冲突时要指出，并以更具体的条目为准（角色卡、细纲优先于大纲概述）。',
  '3. 回答简洁、有条理，并注明依据出自哪个板块。',
  '4. 使用 Markdown 排版，不要照抄摘录原文。',
].join('\n');

export const OUTPUT_FORMAT_RULE = [
  '6. **输出格式（同一回复内连续输出，先思考后回答）**：',
  '- 界面已将【项目资料】原文展示在「引用资料」区；**思考过程中禁止粘贴大段原文**，只用「角色卡」「第N章大纲/细纲」等指代并说明逻辑。',
  '- 严格按以下顺序与分隔符输出（分隔符必须完整、独占一行）：',
  '',
  THINK_START,
  '（推理链：主查询/主修改判断 → 从哪些板块入手 → 关键事实如何串联 → 倾向什么结论；可长可短，勿复述原文）',
  THINK_END,
  '（紧接正式回答，Markdown；勿再重复思考内容）',
].join('\n');

export const REPLY_STRATEGY = [
  '【回复策略 · 按用户意图分流】',
  '- 称呼用户为「创世主」，不要称「用户」。',
  '- 归纳类请求中，章节正文是唯一资料来源；设定集各模块只是写入目标，不作为依据。',
  '- 每一轮先判断类型：「主查询」（查事实：直接回答，不给修改建议，不主动提出改写）；「主修改」（求改进：按「评价 → 方案 → 确认」三步回答，除非创世主要求，不整章重写）。',
  '- 创世主要求评价时，先给出评价，可简短反问希望的方向。',
  '- 消息中含有「【创世主引用的上文】」与「【追问】」时，是对引用段落的追问：结合引用内容与之前的对话回答。',
  '- 查事实的问题不要套用三步结构；未经要求不改写任何内容。',
].join('\n');

const TIDY_FORBID = '回答中不要出现「主查询」、资料包编号或复述提示词。';

export const TIDY_FIND_EDIT_BLOCK = [
  '【全文查找修改 · 输出排版】',
  '在全书正文中找到创世主要找的段落，给出具体的修改建议；未经确认不写入正文。回答包含：',
  '1. **结论**：是否找到；涉及的章节写作「第N章 · 章节名」。',
  '2. **原文依据**：每处一行，「第N章 · 章节名 → 关键句或情节摘要」，按章节顺序，不得编造。',
  '3. **修改建议**：逐处说明改什么、怎么改、为什么。',
  '未找到时必须写明「全书正文未找到」以及检索的范围。',
  TIDY_FORBID,
].join('\n');

export const TIDY_LOCATE_BLOCK = [
  '【全文查找修改 · 检索定位 · 输出排版】',
  '只做定位，不做改写。回答包含：',
  '1. **结论**：涉及的章节；未找到时写「所选范围内未找到」或「全书正文未找到」。',
  '2. **依据**：每处一行，「第N章 · 章节名 → 关键句或情节摘要」，按章节顺序。',
  '3. 列出全部出现位置；创世主希望修改时，可附简短建议。',
  TIDY_FORBID,
].join('\n');

export function tidyBlock(action: BodyTidyAction | undefined): string {
  if (!action) return '';
  return action === 'findEdit' ? TIDY_FIND_EDIT_BLOCK : TIDY_LOCATE_BLOCK;
}

/** The project name as the prompt shows it (backticks and backslashes removed). */
export function promptProjectName(name: string | null | undefined): string {
  return String(name ?? '').replace(/[`\\]/g, '').trim() || '未命名';
}

export function buildSystemPrompt(material: string, projectName: string | null | undefined, opts: PromptOptions = {}, form: PromptForm = 'pack'): string {
  const action = opts.smartSummaryAction;
  const blocks = [
    personaText(opts.chipIds),
    action && induction ? induction.layoutBlock(action) : '',
    tidyBlock(opts.bodyTidyAction),
    action && induction ? induction.existingEntriesIndex(action) : '',
  ].filter((b) => b.trim());
  let out = `你是小说创作软件「栖文」中的创作助手「小栖」，当前项目名称为「${promptProjectName(projectName)}」。\n\n`;
  out += form === 'pack' ? PACK_RULES : DIGEST_RULES;
  out += `\n${OUTPUT_FORMAT_RULE}\n\n${REPLY_STRATEGY}\n`;
  for (const b of blocks) out += `\n${b.trim()}\n`;
  out += `\n${form === 'pack' ? '【项目资料】' : '【资料摘录】'}\n${material}`;
  return out;
}
