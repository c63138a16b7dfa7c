/** The one user message of a chapter extraction. */
import type { Character } from '../../../core/model';

export const BODY_LIMIT = 6000;
export const KNOWN_NAMES_LIMIT = 80;

const TEMPLATE = {
  characters: [{ name: '', affiliation: '', abilities: '', description: '' }],
  settings: [{ title: '', content: '', parentTitle: '' }],
  main_outlines: [{ title: '', summary: '' }],
  detail_outlines: [{ title: '', summary: '' }],
  relations: [{ source: '', target: '', label: '' }],
  locations: [{ name: '', description: '' }],
};

const REQUIREMENTS = [
  '1. characters：列出本章出现或被明确提及的全部角色，name 使用正文中通用的完整姓名，尽量完整，不要只列主角。',
  '2. relations（重要）：正文中写明的每一条人物关系都必须列在这里，不能只写进角色描述或细纲；包括青梅竹马、恋人、夫妻、师徒、亲属、朋友、同事、上下级，以及敌对关系（仇人、宿敌、对手、敌对、死敌等）；label 使用正文原词，禁止使用笼统的「关系」。',
  '3. 若 main_outlines 或 detail_outlines 描写了两人交战、冲突、对决或追杀，必须为这两人写一条关系（如「敌对」「仇人」「对手」）。',
  '4. 正文中明确的关系必须输出为对象，例如黎昕是楚铭的青梅竹马：{"source":"黎昕","target":"楚铭","label":"青梅竹马"}。',
  '5. settings、main_outlines、detail_outlines、locations 严格依据正文，不得编造。',
  '6. settings：只有等级或归属的力量、战斗、装备体系条目，用 parentTitle 归组（归入「力量体系」「战力体系」「装备体系」或某个上级条目）。',
];

/** The message: the requirements, the project's known names, the empty template and the body. */
export function buildExtractionPrompt(body: string, cast: readonly Pick<Character, 'name'>[]): string {
  const lines = ['分析小说章节，提取结构化 JSON。只输出一个 JSON 对象，不要 markdown 代码块。', '要求：', ...REQUIREMENTS];
  const names = [...new Set(cast.map((c) => String(c.name ?? '').trim()).filter(Boolean))];
  if (names.length) {
    const shown = names.slice(0, KNOWN_NAMES_LIMIT).join('、');
    lines.push('', '【项目中已有角色名】', `${shown}${names.length > KNOWN_NAMES_LIMIT ? ' 等' : ''}`);
    lines.push('relations 中的 source 与 target 必须与上述姓名或本章 characters 的 name 完全一致。');
  }
  lines.push('', 'JSON 结构：', JSON.stringify(TEMPLATE, null, 2), '', '正文：', body);
  return lines.join('\n');
}
