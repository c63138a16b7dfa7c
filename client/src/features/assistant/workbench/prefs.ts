/** The induction preferences (`vellam_xiaoqi_smart_summary_prefs`), read with defaults merged. */
import { isRecord, readJson, writeKey } from '../../../core/storage';

export const SMART_SUMMARY_PREFS_KEY = 'vellam_xiaoqi_smart_summary_prefs';

export interface SmartSummaryPrefs { skillTreeIntroSeen: boolean; skillTreeDeferred: boolean }

const DEFAULTS: SmartSummaryPrefs = { skillTreeIntroSeen: false, skillTreeDeferred: false };

export function readSmartSummaryPrefs(): SmartSummaryPrefs {
  const raw = readJson(SMART_SUMMARY_PREFS_KEY);
  const out = { ...DEFAULTS };
  if (isRecord(raw)) for (const k of Object.keys(DEFAULTS) as (keyof SmartSummaryPrefs)[]) if (typeof raw[k] === 'boolean') out[k] = raw[k] as boolean;
  return out;
}

export function writeSmartSummaryPrefs(patch: Partial<SmartSummaryPrefs>): SmartSummaryPrefs {
  const next = { ...readSmartSummaryPrefs(), ...patch };
  writeKey(SMART_SUMMARY_PREFS_KEY, JSON.stringify(next));
  return next;
}
