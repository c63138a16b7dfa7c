// Retreat preferences, local-storage key `vellam_retreat_prefs`: read with defaults merged over the
// stored object (an unreadable value reads as the defaults), written back whole.

export type GoalType = 'chars' | 'minutes';

export interface RetreatPrefs {
  goalType: GoalType;
  targetChars: number;
  targetMinutes: number;
}

export const RETREAT_PREFS_KEY = 'vellam_retreat_prefs';
export const DEFAULT_RETREAT_PREFS: Readonly<RetreatPrefs> = { goalType: 'chars', targetChars: 2000, targetMinutes: 60 };

export type PrefsStorage = Pick<Storage, 'getItem' | 'setItem'>;

function pageStorage(): PrefsStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const positiveInt = (v: unknown, fallback: number) =>
  typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : fallback;

export function readRetreatPrefs(s: PrefsStorage | null = pageStorage()): RetreatPrefs {
  let stored: unknown = null;
  try { stored = JSON.parse(s?.getItem(RETREAT_PREFS_KEY) ?? 'null'); } catch { stored = null; }
  const o = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    goalType: o.goalType === 'minutes' || o.goalType === 'chars' ? o.goalType : DEFAULT_RETREAT_PREFS.goalType,
    targetChars: positiveInt(o.targetChars, DEFAULT_RETREAT_PREFS.targetChars),
    targetMinutes: positiveInt(o.targetMinutes, DEFAULT_RETREAT_PREFS.targetMinutes),
  };
}

/** Merges `patch` over the stored record and writes the whole record; returns it. */
export function writeRetreatPrefs(patch: Partial<RetreatPrefs>, s: PrefsStorage | null = pageStorage()): RetreatPrefs {
  const next = { ...readRetreatPrefs(s), ...patch };
  try {
    s?.setItem(RETREAT_PREFS_KEY, JSON.stringify(next));
  } catch (e) {
    console.warn('[retreat] 保存闭关偏好失败', e);
  }
  return next;
}
