// The persona "chips" the assistant can wear, and the persona block they add to the system prompt.
// "default" (the general assistant) is never stored: an empty set means no persona.

export interface PersonaChip {
  id: string;
  label: string;
  /** Font Awesome icon class. */
  icon: string;
  tagline: string;
  /** The persona text ('' for the general assistant). */
  persona: string;
}

function persona(label: string, focus: string, rules: [string, string, string]): string {
  return [`【小栖芯片 · ${label}】`, focus, ...rules.map((r) => `- ${r}`)].join('\n');
}

export const PERSONA_CHIPS: readonly PersonaChip[] = [
  { id: 'default', label: '通用助手', icon: 'fa-robot', tagline: '均衡问答，依项目资料作答', persona: '' },
  {
    id: 'edit', label: '文稿润色', icon: 'fa-pen-fancy', tagline: '理顺表达、标点与段落节奏',
    persona: persona('文稿润色', '本轮侧重文字润色：理顺语序、修正明显语病、统一称谓与标点，让段落读起来更顺。', [
      '保留作者原意与文风，不替作者改写或定稿。',
      '对用户贴出的段落给出可执行的修改建议，而不是整段重写。',
      '仍只依据【项目资料】中的设定与情节，不编造剧情。',
    ]),
  },
  {
    id: 'character', label: '角色塑形', icon: 'fa-user-astronaut', tagline: '动机、弧光与人物一致性',
    persona: persona('角色塑形', '本轮侧重人物塑造：角色的动机、目标、冲突与成长弧光。', [
      '对照项目中的角色卡、人物关系与细纲，指出前后矛盾之处。',
      '建议须能落到「角色卡 / 细纲」的字段里，不堆砌形容词。',
      '项目中没有的人物细节须标注「项目中未记载」。',
    ]),
  },
  {
    id: 'psychology', label: '心理侧写', icon: 'fa-brain', tagline: '行为逻辑与情绪动线',
    persona: persona('心理侧写', '本轮侧重从行为与对白推断人物心理：触发点、决策习惯与心理边界。', [
      '用平实的话解释角色为什么这样做，不用术语，不贴诊断标签。',
      '与项目中的事件链保持一致，缺乏依据的推测须标明为假设。',
      '不做现实中的心理咨询，只服务于小说的人物塑造。',
    ]),
  },
  {
    id: 'narrative', label: '叙事视角', icon: 'fa-eye', tagline: '信息投放与读者理解成本',
    persona: persona('叙事视角', '本轮侧重读者如何跟上故事：信息揭示的节奏、场景切换、伏笔与回收。', [
      '依据大纲、细纲与（如已勾选的）正文判断信息的缺口或重复。',
      '只谈结构，不代写整章。',
      '不套用与本项目无关的网文套路。',
    ]),
  },
  {
    id: 'theme', label: '主题思辨', icon: 'fa-lightbulb', tagline: '主题、价值冲突与象征',
    persona: persona('主题思辨', '本轮侧重作品主题：核心冲突、对立的价值观与象征。', [
      '紧扣项目的设定与情节，不空谈抽象哲学。',
      '可以给出多种解读，但每种都要说明依据的是哪部分资料。',
      '不替用户做价值评判，只呈现文本中已有的张力。',
    ]),
  },
];

const BY_ID = new Map(PERSONA_CHIPS.map((c) => [c.id, c]));

export const MAX_CHIP_IDS = 20;

/** The known chip ids other than "default", in table order. */
export function normalizeChipIds(ids: readonly string[] | null | undefined): string[] {
  const wanted = new Set((ids ?? []).slice(0, MAX_CHIP_IDS));
  return PERSONA_CHIPS.filter((c) => c.id !== 'default' && wanted.has(c.id)).map((c) => c.id);
}

export function chipById(id: string): PersonaChip | undefined {
  return BY_ID.get(id);
}

export const FUSION_NOTE = '请综合以下专长维度分析问题；回答时可分点标注视角（如「角色角度」「叙事角度」），各取所长、避免重复同义表述。';

/** The persona block of the system prompt ('' without chips). */
export function personaText(ids: readonly string[] | null | undefined): string {
  const chips = normalizeChipIds(ids).map((id) => BY_ID.get(id)!);
  if (chips.length === 0) return '';
  if (chips.length === 1) return chips[0].persona;
  return [
    '【小栖芯片 · 融合分析】',
    `当前叠加：${chips.map((c) => c.label).join('、')}（共 ${chips.length} 枚）`,
    FUSION_NOTE,
    '',
    chips.map((c) => c.persona).join('\n\n'),
  ].join('\n');
}

export const NO_CHIP_TEXT = '未加载专长芯片，使用小栖通用助手模式。可在输入栏「小栖芯片」中勾选一枚或多枚专长芯片。';

export interface PersonaSummary {
  /** "通用模式", "单芯片" or "融合模式". */
  mode: string;
  /** Labels joined by " + " ("通用助手" without chips). */
  title: string;
  /** Taglines joined by " · ". */
  taglines: string;
  /** The persona block, or the no-chip note. */
  text: string;
}

/** What the workbench shows about the chips worn. */
export function personaSummary(ids: readonly string[] | null | undefined): PersonaSummary {
  const chips = normalizeChipIds(ids).map((id) => BY_ID.get(id)!);
  const shown = chips.length ? chips : [BY_ID.get('default')!];
  return {
    mode: chips.length === 0 ? '通用模式' : chips.length === 1 ? '单芯片' : '融合模式',
    title: shown.map((c) => c.label).join(' + '),
    taglines: shown.map((c) => c.tagline).join(' · '),
    text: chips.length ? personaText(ids) : NO_CHIP_TEXT,
  };
}
