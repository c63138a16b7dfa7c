/**
 * Rules for setting entries that the assistant writes: the system an entry belongs to (power,
 * combat, equipment), how well a title matches an existing entry, which extracted entries are
 * story events rather than settings, and the emoji a new entry gets.
 */
import type { SettingEntry } from '../../../core/model';

export type SystemKind = 'power' | 'combat' | 'equipment' | null;

export const SYSTEM_ROOTS: Record<Exclude<SystemKind, null>, string> = {
  power: 'set_top_power', combat: 'set_top_combat', equipment: 'set_top_equip',
};

const EQUIP_FULL = /装备体系|武器体系|防具体系|法宝体系|神器体系|装备等级|品阶体系|装备划分/;
const COMBAT_FULL = /战力体系|战斗体系|实战评级|战斗等级|斗气体系|战力划分|战斗层次/;
const POWER_FULL = /力量体系|修炼体系|境界体系|灵力体系|功法体系|等级体系|异能体系|境界划分|修炼等级/;

/** The system an entry belongs to, judged on its title and content. */
export function settingSystemKind(title: string, content = ''): SystemKind {
  const text = `${title}\n${content}`;
  if (EQUIP_FULL.test(text)) return 'equipment';
  if (COMBAT_FULL.test(text)) return 'combat';
  if (POWER_FULL.test(text)) return 'power';
  if (/装备|法宝|神器|防具|武器/.test(title) && /体系|等级|品阶|层次|划分/.test(text)) return 'equipment';
  if (/战力|战斗|斗气|实战/.test(title) && /体系|等级|层次|划分|评级/.test(text)) return 'combat';
  if (/力量|修炼|境界|灵力|功法|异能|法力|魔力/.test(title) && /体系|等级|层次|划分/.test(text)) return 'power';
  return null;
}

const EVENT_WORDS = /事件|经过|战斗|冲突|剧情|发生/;

/**
 * Whether an extracted setting is skipped: a title under 2 characters, or a title naming a story
 * event. Only the title is judged (a description may well mention a battle), and titles of a
 * combat or other system (战斗等级, 战斗体系) are kept, since the request asks for them.
 */
export function isSkippedSetting(title: string): boolean {
  const t = title.trim();
  if (t.length < 2) return true;
  return EVENT_WORDS.test(t) && settingSystemKind(t) === null;
}

const normTitle = (t: unknown) => String(t ?? '').replace(/[\s()（）【】「」『』《》[\]]/g, '').toLowerCase();

function bigrams(s: string): Set<string> {
  const out = new Set<string>();
  for (let i = 0; i < s.length - 1; i += 1) out.add(s.slice(i, i + 2));
  if (s.length === 1) out.add(s);
  return out;
}

/** Bigram Jaccard index of two normalised titles. */
export function jaccard(a: string, b: string): number {
  const x = bigrams(a);
  const y = bigrams(b);
  if (!x.size || !y.size) return 0;
  let both = 0;
  for (const g of x) if (y.has(g)) both += 1;
  return both / (x.size + y.size - both);
}

/** How well two titles match: 1000 for equal normalised titles, containment, then bigram likeness. */
export function titleMatchScore(a: string, b: string): number {
  const x = normTitle(a);
  const y = normTitle(b);
  if (!x || !y) return 0;
  if (x === y) return 1000;
  if (x.includes(y) || y.includes(x)) return 700 - 20 * Math.abs(x.length - y.length);
  const j = jaccard(x, y);
  return j >= 0.62 ? Math.round(j * 600) : 0;
}

const SETTING_MATCH_MIN = 520;

/** The existing entry a title names: drafts first, then all entries; an equal title always matches. */
export function matchSetting(title: string, list: readonly SettingEntry[]): SettingEntry | null {
  const best = (pool: readonly SettingEntry[]) => {
    let found: SettingEntry | null = null;
    let score = 0;
    for (const s of pool) {
      const sc = titleMatchScore(title, String(s.title ?? ''));
      if (sc > score) { found = s; score = sc; }
    }
    return found && score >= SETTING_MATCH_MIN ? found : null;
  };
  return best(list.filter((s) => s.status === 'draft')) ?? best(list) ?? list.find((s) => s.title === title) ?? null;
}

const ROOT_EMOJI: Record<string, string> = {
  set_top_item: '📦', set_top_org: '🏰', set_top_geo: '🌍', set_top_power: '⚡', set_top_combat: '🗡️', set_top_equip: '🛡️',
};

/** The emoji of an extracted entry: by its system root parent, else by the words of its title. */
export function extractedSettingEmoji(title: string, parentId: string | null): string {
  if (parentId && ROOT_EMOJI[parentId]) return ROOT_EMOJI[parentId];
  const t = title.toLowerCase();
  if (/物|装备|武器|道具|材料|药|石|剑|刀|甲|饰|卷|符/.test(t)) return '⚔️';
  if (/组织|势力|门派|帮|会|阁|庄|宫|教|盟|军|国/.test(t)) return '🏛️';
  if (/地理|地点|区域|镇|城|国|山|河|林|原|岛|域|界/.test(t)) return '🗺️';
  return '📄';
}
