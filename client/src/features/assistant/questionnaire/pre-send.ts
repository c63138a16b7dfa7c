/**
 * The questions asked before an induction request goes out: the one-time skill-tree introduction,
 * writing straight into an empty module, the persona chips that suit the flow, and deep read for
 * a large character induction. `planPreSend` gives the steps and reads their answers.
 */
import { isChapterEntry, type Project } from '../../../core/model';
import { PERSONA_CHIPS, type SmartSummaryAction } from '../pipeline';
import type { ChoiceResults, ChoiceStep, MessagePart } from './choice-prompt';

export const SPARSE_LIMIT = 96;
const CHAPTER_AS_OUTLINE_MAX = 120;
export const TURBO_READ_LIMIT = 6000;
export const TURBO_MIN_CHARS = 4000;
export const TURBO_MIN_CHAPTERS = 3;
export const NEED_BODY_TOAST = '请先在「正文」中勾选归纳来源';
export const SKILL_TREE_DECLINED_TOAST = '已跳过技能树归纳。可先归纳世界观设定、补充设定集，或与小栖聊天后再单独归纳技能树。';

export type BibleModule = 'outline' | 'settings' | 'characters';

export const MODULE_LABELS: Record<BibleModule, string> = { outline: '大纲与细纲', settings: '世界观设定', characters: '角色卡' };
const MODULE_ACTION: Record<BibleModule, SmartSummaryAction> = { outline: 'outline', settings: 'world', characters: 'characters' };
const ACTION_MODULE: Partial<Record<SmartSummaryAction, BibleModule>> = { outline: 'outline', world: 'settings', characters: 'characters' };
const MODULE_PATTERNS: [BibleModule, RegExp][] = [
  ['outline', /大纲|细纲|剧情|主线|结局|故事线|章节结构/],
  ['settings', /世界观|设定|规则|魔法|体系|势力|地理/],
  ['characters', /角色卡|人物|角色|人设|关系|师徒|同盟/],
];

export const ACTION_LABELS: Record<SmartSummaryAction, string> = {
  fullBody: '全文归纳', selectedBody: '正文归纳', outline: '大纲与细纲归纳', world: '世界观设定归纳', characters: '角色卡归纳', skills: '技能树归纳',
};
export const RECOMMENDED_CHIPS: Record<SmartSummaryAction, string[]> = {
  fullBody: ['edit', 'narrative'], selectedBody: ['edit', 'narrative'], outline: ['edit', 'theme', 'narrative'],
  world: ['edit', 'theme', 'narrative'], characters: ['character', 'psychology', 'narrative'], skills: ['edit', 'theme', 'narrative'],
};

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const count = (parts: unknown[]) => parts.map(str).join('').replace(/\s/g, '').length;

/** The text a module holds, counted without whitespace. */
export function moduleTextLength(project: Project | null, module: BibleModule): number {
  if (!project) return 0;
  if (module === 'outline') {
    const records = (project.outlines ?? []).filter((o) => o && o.importOverlay !== true
      && !(isChapterEntry(o) && str(o.content).length > CHAPTER_AS_OUTLINE_MAX));
    return count(records.flatMap((o) => [o.title, o.summary, o.content]));
  }
  if (module === 'settings') return count((project.settings ?? []).flatMap((s) => [s.title, s.content]));
  return count((project.characters ?? []).flatMap((c) => [
    c.name, c.affiliation, c.abilities, c.description,
    ...(Array.isArray(c.changelog) ? c.changelog.flatMap((e) => [e?.summary, e?.description, e?.chapterTitle]) : []),
  ]));
}

export const isSparse = (project: Project | null, module: BibleModule): boolean => moduleTextLength(project, module) < SPARSE_LIMIT;

/** The modules an answer could be written into directly: the action's own when empty, else empty ones the question names. */
export function directWriteTargets(project: Project | null, action: SmartSummaryAction | null, question: string): BibleModule[] {
  const own = action ? ACTION_MODULE[action] : undefined;
  if (own) return isSparse(project, own) ? [own] : [];
  return MODULE_PATTERNS.filter(([m, re]) => re.test(question) && isSparse(project, m)).map(([m]) => m);
}

/** The flow the chips are recommended for: the action, a body action narrowed by the question's module. */
export function chipFlow(action: SmartSummaryAction, question: string): SmartSummaryAction {
  if (action !== 'selectedBody' && action !== 'fullBody') return action;
  if (/角色卡|人物|角色/.test(question)) return 'characters';
  if (/大纲|细纲/.test(question)) return 'outline';
  if (/世界观|设定/.test(question)) return 'world';
  if (/技能树|技能/.test(question)) return 'skills';
  return action;
}

const chipLabel = (id: string) => PERSONA_CHIPS.find((c) => c.id === id)?.label ?? id;

/** "【{title}】", LF, the trimmed body and a blank line per chapter, up to 6000 characters. */
export function selectedBodyText(project: Project | null, chapterIds: readonly string[]): { text: string; cut: boolean } {
  const byId = new Map((project?.outlines ?? []).map((o) => [o.id, o]));
  let text = '';
  for (const id of chapterIds) {
    const ch = byId.get(id);
    if (!ch) continue;
    const block = `【${str(ch.title).trim() || '章节'}】\n${str(ch.content).trim()}\n\n`;
    if (text.length + block.length > TURBO_READ_LIMIT) return { text: (text + block).slice(0, TURBO_READ_LIMIT), cut: true };
    text += block;
  }
  return { text, cut: false };
}

export interface PreSendContext {
  question: string;
  action: SmartSummaryAction;
  project: Project | null;
  selectedChapterIds: string[];
  chipIds: string[];
  deepRead: boolean;
  skillTreeIntroSeen: boolean;
  /** Called when the direct write is refused for want of a chapter selection (after the toast). */
  onNeedBody?: () => void;
  toast?: (text: string) => void;
}

export interface PreSendResults {
  directWrite: boolean;
  /** The direct write was offered and declined: the answer is only shown, not written. */
  directWriteDeclined: boolean;
  writeAction?: SmartSummaryAction;
  fromSmartSummary: boolean;
  turboEnabled: boolean;
  applyChipIds?: string[];
  skillTreeIntroAccepted: boolean;
  skillTreeIntroDeclined: boolean;
}

export interface PreSendPlan {
  steps: ChoiceStep[];
  read(results: ChoiceResults): PreSendResults;
}

const SKILL_TREE_INTRO: MessagePart[] = [
  '小栖可以把正文中的能力、境界与装备整理成「技能树」。',
  '\n\n若正文对力量 / 战力 / 装备体系着墨不多，建议先不构建技能树，而是在世界观设定中归组这些体系，之后再归纳。',
  '\n\n你也可以继续和小栖聊天，或先补全设定。',
  '\n\n', { bold: '本次是否要尝试构建技能树？' },
];

export function planPreSend(ctx: PreSendContext): PreSendPlan {
  const steps: ChoiceStep[] = [];
  if (!ctx.skillTreeIntroSeen) {
    steps.push({ id: 'skillTreeIntro', message: SKILL_TREE_INTRO, yesLabel: '是，尝试构建技能树', noLabel: '暂不构建，以后再说（推荐选择）' });
  }
  const targets = directWriteTargets(ctx.project, ctx.action, ctx.question);
  const writeAction = targets.length ? (ACTION_MODULE[ctx.action] ? ctx.action : MODULE_ACTION[targets[0]]) : undefined;
  if (targets.length) {
    steps.push({
      id: 'directWrite',
      message: `检测到${targets.map((m) => `「${MODULE_LABELS[m]}」`).join('、')}功能区没有项目文本，是否直接将结果写入？`,
      yesLabel: '是的，直接写入（推荐选择）', noLabel: '不用了，仅在对话中说明',
      beforeYes: () => {
        if (ctx.selectedChapterIds.length || !writeAction || !ACTION_MODULE[writeAction]) return true;
        ctx.toast?.(NEED_BODY_TOAST);
        ctx.onNeedBody?.();
        return false;
      },
    });
  }
  const flow = chipFlow(ctx.action, ctx.question);
  const recommended = RECOMMENDED_CHIPS[flow] ?? [];
  const enabled = recommended.filter((id) => ctx.chipIds.includes(id));
  const missing = recommended.filter((id) => !ctx.chipIds.includes(id));
  if (missing.length) {
    const label = ACTION_LABELS[flow] ?? '智能归纳';
    const names = (ids: string[]) => ({ bold: ids.map(chipLabel).join('、') });
    steps.push({
      id: 'chips', type: 'checkbox',
      message: enabled.length
        ? ['你已启用', names(enabled), `。本次${label}还可补充`, names(missing), '，要启用吗？']
        : [`本次${label}建议启用：`, names(missing), '。请勾选要补充的专长：'],
      options: missing.map((id) => {
        const chip = PERSONA_CHIPS.find((c) => c.id === id);
        return { id, label: chip?.label ?? id, tagline: chip?.tagline, checked: true };
      }),
      confirmLabel: '应用所选芯片（推荐选择）', skipLabel: '保持当前芯片',
    });
  }
  const charactersTarget = ctx.action === 'characters' || targets.includes('characters');
  if (charactersTarget && !ctx.deepRead) {
    const body = selectedBodyText(ctx.project, ctx.selectedChapterIds);
    if (body.cut || body.text.length >= TURBO_MIN_CHARS || ctx.selectedChapterIds.length >= TURBO_MIN_CHAPTERS) {
      steps.push({
        id: 'turbo',
        message: ['本次勾选的正文较多，高精度的角色卡归纳建议开启', { bold: '超频模式' }, '，阅读更细致、合并更可靠。是否开启？'],
        yesLabel: '开启超频模式（推荐选择）', noLabel: '保持标准模式',
        // a characters write target that came from the question applies only when the direct write was chosen
        skipWhen: ctx.action === 'characters' ? undefined : (r) => r.directWrite !== true,
      });
    }
  }
  if (ctx.action === 'skills') {
    // declining the skill tree ends a skills request: nothing after it needs an answer
    for (const step of steps.slice(steps[0]?.id === 'skillTreeIntro' ? 1 : 0)) {
      const own = step.skipWhen;
      step.skipWhen = (r) => r.skillTreeIntro === false || Boolean(own?.(r));
    }
  }
  return {
    steps,
    read(results) {
      const chips = results.chips;
      return {
        directWrite: results.directWrite === true,
        directWriteDeclined: results.directWrite === false,
        writeAction: results.directWrite === true ? writeAction : undefined,
        fromSmartSummary: true,
        turboEnabled: results.turbo === true,
        applyChipIds: chips && typeof chips === 'object' && 'applied' in chips && chips.applied ? chips.chipIds : undefined,
        skillTreeIntroAccepted: results.skillTreeIntro === true,
        skillTreeIntroDeclined: results.skillTreeIntro === false,
      };
    },
  };
}
