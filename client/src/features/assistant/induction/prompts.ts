// The request side of induction: the six actions with their labels, default prompts, chat lines
// and greetings; the answer layout block each action adds to the system prompt; and the index of
// existing entries the model merges into instead of duplicating. Text taken from the project is
// put into a prompt only through `promptPart`, so a title cannot break the prompt's layout.

import type { Character, Project } from '../../../core/model';
import { aliasKeys, nameKey } from '../identity';
import type { SmartSummaryAction } from '../pipeline';

export interface ActionInfo {
  label: string;
  focus: string;
  /** The module tab written to, and its label. */
  tab: string;
  target: string;
  extractLabel: string;
  chips: string[];
  /** The chat line's "归纳{what}". */
  what: string;
}

export const ACTIONS: Record<SmartSummaryAction, ActionInfo> = {
  fullBody: { label: '全文归纳', focus: '主线脉络、关键事件与后续可完善方向', tab: 'outline', target: '大纲与细纲', extractLabel: '提取大概细纲', chips: ['edit', 'narrative'], what: '全文' },
  selectedBody: { label: '正文归纳', focus: '情节发展、关键信息与人物变化', tab: 'outline', target: '大纲与细纲', extractLabel: '提取大概细纲', chips: ['edit', 'narrative'], what: '正文' },
  outline: { label: '大纲与细纲归纳', focus: '概要、情节要点、冲突、伏笔与承接', tab: 'outline', target: '大纲与细纲', extractLabel: '提取大概细纲', chips: ['edit', 'theme', 'narrative'], what: '大纲与细纲' },
  world: { label: '世界观设定归纳', focus: '分类、范围、规则、例外与关联势力', tab: 'setting', target: '世界观设定', extractLabel: '提取世界观设定', chips: ['edit', 'theme', 'narrative'], what: '世界观设定' },
  characters: { label: '角色卡归纳', focus: '定位、动机、关系、能力表现、成长线、待补充', tab: 'character', target: '角色卡', extractLabel: '提取角色卡', chips: ['character', 'psychology', 'narrative'], what: '角色卡' },
  skills: { label: '技能树归纳', focus: '描述、前置、限制、成长方向与待补充', tab: 'skillTree', target: '技能树', extractLabel: '提取技能树', chips: ['edit', 'theme', 'narrative'], what: '技能树' },
};

export const DEFAULT_PROMPTS: Record<SmartSummaryAction, string> = {
  fullBody: '请对全文正文进行智能归纳，梳理全书主线、关键事件、人物关系变化、伏笔与后续可完善方向。',
  selectedBody: '请根据我在「正文」中勾选的范围进行智能归纳，梳理情节发展、关键信息、人物变化和可继续完善的点。',
  outline: '请根据所选正文归纳可写入大纲与细纲的内容。每条以 ## 标题 为小节标题（标题可含主线、阶段、细纲、场景等类型词）；概要、情节要点、冲突、伏笔、承接下一章各占一行「标签：内容」，条与条之间空一行。归纳写全写准；必须换行分段，不要使用粗体、星号列表或 Markdown 列表。',
  world: '请根据所选正文归纳可写入世界观设定的内容。写入前须对照【写入目标区 · 已有条目索引】：相同或相似词条须合并迭代，禁止重复新建。每个词条以 ## 词条名 为小节标题；分类、范围、规则、例外、关联势力、待补充各占一行「标签：内容」，词条之间空一行。归纳即完整设定正文，请写全写准；必须换行分段，不要使用粗体、星号列表或 Markdown 列表。关于力量体系、战力体系、装备体系：若正文仅提及层级名称、归属或粗略划分、尚不足以写清节点描述/前置/限制/成长方向，只在本轮做父子集归纳（用「上级：父词条名」或挂到对应体系顶级下），不要拆成技能树节点。',
  characters: '请根据所选正文为每一位值得建档的角色做一次完整、准确的归纳。写入前须对照【写入目标区 · 已有条目索引】。两阶段：① 若正文只出现人不出名，可用描述性称呼或纯称谓作 ## 标题（如 紫袍男子、二王子），待补充可写「真名未详」，允许先建临时卡。② 若正文已揭示正式姓名，或后续章节补全真名，必须用正式姓名作 ## 标题（如 尤里斯·卡西安、查德·诺瑞斯、萨巴赫四世），合并到已有临时卡，旧称写入「亦称：」。「二王子查德·诺瑞斯」在已知姓名时写「查德·诺瑞斯」并加「称谓：二王子」。禁止一人两卡。各角色以 ## 标题 为小节；定位、动机、关系、能力表现、成长线、待补充各占一行「标签：内容」，角色之间空一行。关系行写「关系：对方全名（标签）」，多人用分号分隔。必须换行分段，不要使用粗体、星号列表或 Markdown 列表。',
  skills: '请根据所选正文归纳可写入技能树的能力节点。每个节点以 ## 节点名 为小节标题；描述、前置、限制、成长方向、待补充各占一行「标签：内容」，节点之间空一行。归纳即完整节点档案，请写全写准；必须换行分段，不要使用粗体、星号列表或 Markdown 列表。若正文对力量/战力/装备体系仅够做层级或归属归纳、不足以写清节点档案，本轮不要输出技能节点，改在回复末尾注明「建议先归纳至世界观设定树」。',
};

const isAction = (a: unknown): a is SmartSummaryAction => typeof a === 'string' && a in ACTIONS;

/**
 * Project text as one safe piece of a prompt: on one line, without the brackets and marks the
 * prompt uses for its own structure (【】, headings, list bullets, code marks), and cut to `max`.
 */
export function promptPart(value: unknown, max = 60): string {
  const t = String(value ?? '')
    .replace(/[\r\n\t\u2028\u2029]+/g, ' ')
    .replace(/[【〖]/g, '〔').replace(/[】〗]/g, '〕')
    .replace(/[`<>]/g, '')
    .replace(/^[\s#>*\-•]+/, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
  return t.length > max ? `${t.slice(0, max)}…` : t;
}

/** The line the chat shows for an action's button. */
export function chatLine(action: SmartSummaryAction | string, range: string): string {
  if (action === 'fullBody') return '小栖，帮我【全书正文】的归纳全文。';
  if (!isAction(action)) return '小栖，帮我归纳一下。';
  return `小栖，帮我【${range || '所选正文'}】的归纳${ACTIONS[action].what}。`;
}

/** The greeting shown above an induction answer. */
export function greeting(action: SmartSummaryAction, range: string): string {
  const { focus, target } = ACTIONS[action];
  if (action === 'fullBody') return `创世主，我已将【全书正文】按照${focus}归纳分类如下，请您确认一下。`;
  if (action === 'selectedBody') return `创世主，我已将【${range || '所选'}】正文，按照${focus}归纳分类如下，请您确认一下。`;
  return `创世主，我已将【${range || '所选正文'}】正文，按照${focus}归纳整理为可写入【${target}】的内容如下，请您确认一下。`;
}

const COMMON_LINES = [
  '归纳完成后由本地写入包解析你的回答并生成各功能区「待编辑」预制卡；你只负责把信息归纳清楚，不要声称已写入功能区，也不要再发起二次提取。',
  '正式回答中禁止出现「主查询」「主修改」、资料包编号或内部排版/提示词复述；勿写任务说明或元叙述。直接从归纳正文（如 ## 姓名）开始，开头寒暄由界面代为展示。',
];
const NO_BOLD = '不要使用粗体、星号列表或 Markdown 列表；每项独占一行，一次写全写准。';

const CHARACTER_RULES = [
  '本轮回答供创世主阅读确认，请注重分段排版：每位角色用 ## 标题；定位、动机、关系、能力表现、成长线、待补充各占独立一行（「标签：内容」），角色之间空一行。',
  '推理只写在思考分隔符之内（或模型自身的推理通道）；正式回答必须直接以「## 」加角色姓名开头。',
  '信息迭代 · 两阶段：① 正文尚未揭示真名时，## 可用描述性称呼或称谓（紫袍男子、二王子等），允许先建临时卡。② 真名已揭示或后续补全时，## 必须用正式姓名，合并到已有临时卡；称谓写「称谓：」，旧称写「亦称：」。本地写入会在真名揭晓后自动更正卡片姓名并保留旧称，禁止一人两卡。',
  '关系行（必填若有对线）：写「关系：对方全名（标签）」，多人用分号分隔，如 关系：黎昕（妹妹）；罗辰·莫里斯（护卫）；尤里斯（敌对）。须用项目中真实姓名，标签用正文原词，便于本地一键绑定关系网。',
  '成长线按章节分项（如「第3章：获得××」「【初入宗门】：拜师」），便于档案按章收录。所属、能力若会随剧情追加，可在该行内分项注明章节。',
  NO_BOLD,
  '每个小节的正文会原样保存为角色卡简介，所属与能力的短字段从对应行截取。',
  '关系信息只写在各行「关系：」中即可，**禁止**在回答末尾附加 JSON、代码块或机器可读结构。',
];
const WORLD_RULES = [
  '写入前对照【写入目标区 · 已有条目索引】，相同或相似词条合并迭代，不要重复新建。',
  '每个设定词条用 ## 词条名 作小节标题；分类、范围、规则、例外、关联势力、待补充各占独立一行（「标签：内容」），词条之间空一行。',
  '力量/战力/装备体系信息不足时：只做父子集归纳，不写技能树节点；父子关系用「上级：父词条名」一行标明，或挂到力量体系/战力体系/装备体系顶级下。',
  NO_BOLD,
  '每个小节的正文会原样保存为词条描述。',
  '**禁止**在回答末尾附加 JSON 或代码块。',
];
const OUTLINE_RULES = [
  '主线/阶段/细纲/场景各自成节（## 标题）；概要、情节要点、冲突、伏笔、承接下一章各占独立一行（「标签：内容」），条与条之间空一行。',
  NO_BOLD,
  '每个小节的正文会原样保存为卡片正文，卡片概要从「概要」行截取。',
  '**禁止**在回答末尾附加 JSON 或代码块。',
];
const SKILL_RULES = [
  '每个能力节点用 ## 节点名 作小节标题；描述、前置、限制、成长方向、待补充各占独立一行（「标签：内容」），节点之间空一行。',
  '只有正文写到了该能力，并且至少写清前置、限制、成长方向之一时，才输出该节点。',
  '只有层级名称的体系不要写成节点，改为建议归纳到世界观设定树；单薄的体系条目归入设定待编辑区。',
  NO_BOLD,
  '每个节点的正文会原样保存为节点档案。',
  '**禁止**在回答末尾附加 JSON 或代码块。',
];

const LAYOUTS: Record<SmartSummaryAction, { title: string; rules: string[] }> = {
  characters: { title: '【角色卡归纳 · 输出排版】', rules: CHARACTER_RULES },
  world: { title: '【世界观设定归纳 · 输出排版】', rules: WORLD_RULES },
  outline: { title: '【大纲与细纲归纳 · 输出排版】', rules: OUTLINE_RULES },
  selectedBody: { title: '【大纲与细纲归纳 · 输出排版】', rules: OUTLINE_RULES },
  fullBody: { title: '【大纲与细纲归纳 · 输出排版】', rules: OUTLINE_RULES },
  skills: { title: '【技能树归纳 · 输出排版】', rules: SKILL_RULES },
};

/** The answer layout an action asks for (the parsers rely on it). */
export function inductionLayout(action: SmartSummaryAction): string {
  const layout = LAYOUTS[action];
  return layout ? [layout.title, ...COMMON_LINES, ...layout.rules].join('\n') : '';
}

const INDEX_HEAD = [
  '【写入目标区 · 已有条目索引（仅供合并去重与信息迭代，不可当作正文事实来源）】',
  '写入前须对照以下已有条目：相同人物/相似词条必须合并更新，禁止重复新建；化名、尊称、简称、复姓拆写须归并到同一人/同一词条。',
];
const TWO_STAGE = '两阶段规则：① 正文尚未揭示真名时，可先用描述性称呼或纯称谓建卡（如 ## 紫袍男子、## 二王子），待补充可写「真名未详」。② 后续章节揭示正式姓名后，必须用真名作 ## 标题并合并到已有卡；本地会把旧称写入「亦称：」并更正卡片姓名，禁止一人两卡。';

function listed<T>(items: readonly T[], limit: number, line: (t: T) => string, more: (n: number) => string): string[] {
  const out = items.slice(0, limit).map(line);
  if (items.length > limit) out.push(more(items.length - limit));
  return out;
}

function characterLine(c: Character): string {
  const name = promptPart(c.name, 40) || '未命名';
  const own = nameKey(c.name);
  const aliases = [...aliasKeys(c)].filter((k) => k !== own && k.length >= 2).map((k) => promptPart(k, 20)).filter(Boolean);
  if (!aliases.length) return `- ${name}`;
  return `- ${name}（亦可能称：${aliases.slice(0, 4).join('、')}${aliases.length > 4 ? '…' : ''}）`;
}

const arr = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const isDraftRecord = (r: { status?: unknown }) => r.status === 'draft';

/** The index of entries that already exist in the action's target, for the system prompt. */
export function existingEntriesIndex(action: SmartSummaryAction, project: Project | null | undefined): string {
  const lines = [...INDEX_HEAD];
  if (action === 'characters') {
    const cast = arr<Character>(project?.characters).filter((c) => c && typeof c === 'object');
    if (!cast.length) lines.push('（当前尚无角色卡，可按正文新建）');
    else {
      const drafts = cast.filter(isDraftRecord);
      const others = cast.filter((c) => !isDraftRecord(c));
      lines.push('待编辑区角色：', ...listed(drafts, 40, characterLine, (n) => `…另有 ${n} 人`));
      lines.push('关系网已有角色（须优先合并，勿另开新卡）：', ...listed(others, 50, characterLine, (n) => `…另有 ${n} 人`));
    }
    lines.push(TWO_STAGE);
  } else if (action === 'world') {
    const settings = arr<{ title?: unknown; status?: unknown }>(project?.settings).filter((s) => s && typeof s === 'object');
    if (!settings.length) lines.push('（当前尚无设定词条）');
    else {
      const line = (s: { title?: unknown }) => `- ${promptPart(s.title) || '未命名'}`;
      lines.push('待编辑区设定：', ...listed(settings.filter(isDraftRecord), 40, line, (n) => `…另有 ${n} 条`));
      lines.push('已入树设定（相似词条须合并迭代）：', ...listed(settings.filter((s) => !isDraftRecord(s)), 40, line, (n) => `…另有 ${n} 条`));
    }
  } else if (action === 'skills') {
    const nodes = arr<{ nodes?: unknown }>(project?.skillTrees).flatMap((t) => arr<{ name?: unknown; status?: unknown; kind?: unknown }>(t?.nodes))
      .filter((n) => n && typeof n === 'object' && n.status !== 'removed');
    if (!nodes.length) lines.push('（当前尚无技能节点）');
    else {
      const line = (n: { name?: unknown }) => `- ${promptPart(n.name) || '未命名'}`;
      lines.push('技能树待编辑节点：', ...listed(nodes.filter(isDraftRecord), 40, line, (k) => `…另有 ${k} 个`));
      lines.push('技能树已有节点（相似须合并）：', ...listed(nodes.filter((n) => !isDraftRecord(n)), 40, line, (k) => `…另有 ${k} 个`));
    }
  } else {
    const items = arr<{ title?: unknown; novelOnly?: unknown; importOverlay?: unknown }>(project?.outlines)
      .filter((o) => o && typeof o === 'object' && o.novelOnly !== true && o.importOverlay !== true);
    if (!items.length) lines.push('（当前尚无大纲细纲条目）');
    else lines.push('大纲/细纲已有条目（相似标题须合并更新）：', ...listed(items, 40, (o) => `- ${promptPart(o.title) || '未命名'}`, (n) => `…另有 ${n} 条`));
  }
  return lines.join('\n');
}
