// The remote configuration the service publishes, as the client reads it, and its normalisation.
// A configuration is usable when it carries both a `features` and an `ai` object.

import { isRecord } from '../../core/storage';

export interface FeatureSwitch { enabled: boolean; label?: string }

export interface RemoteConfig {
  version?: number;
  features?: Record<string, FeatureSwitch>;
  ai?: Record<string, unknown>;
  maintenance?: { enabled: boolean; message?: string };
  announcement?: string;
  auth?: Record<string, unknown>;
  [key: string]: unknown;
}

/** Per-user assistant usage the service may send; blanked while nobody is signed in. */
export const AI_USER_FIELDS = ['usage', 'quota'] as const;

export function isUsable(c: RemoteConfig | null | undefined): boolean {
  return !!c && isRecord(c.features) && isRecord(c.ai);
}

function featureSwitches(raw: unknown): Record<string, FeatureSwitch> | undefined {
  if (!isRecord(raw)) return undefined;
  const out: Record<string, FeatureSwitch> = {};
  for (const [key, value] of Object.entries(raw)) {
    if (!isRecord(value)) continue;
    const label = typeof value.label === 'string' && value.label.trim() ? value.label.trim() : undefined;
    out[key] = { ...value, enabled: value.enabled === true, ...(label ? { label } : {}) };
  }
  return out;
}

/**
 * A configuration fit to use and cache, or null when the value is not a configuration at all.
 * Drops the assistant's `requireLogin` / `requireUserKey`, and per-user usage when signed out.
 */
export function normalizeConfig(raw: unknown, signedIn: boolean): RemoteConfig | null {
  if (!isRecord(raw)) return null;
  const c: RemoteConfig = { ...raw };
  if ('features' in raw) c.features = featureSwitches(raw.features);
  if (isRecord(raw.ai)) {
    const ai: Record<string, unknown> = { ...raw.ai };
    delete ai.requireLogin;
    delete ai.requireUserKey;
    if (!signedIn) for (const f of AI_USER_FIELDS) delete ai[f];
    c.ai = ai;
  } else {
    delete c.ai;
  }
  if (isRecord(raw.maintenance)) {
    c.maintenance = { enabled: raw.maintenance.enabled === true, message: typeof raw.maintenance.message === 'string' ? raw.maintenance.message : '' };
  } else {
    delete c.maintenance;
  }
  if (typeof raw.announcement !== 'string') delete c.announcement;
  if (!isRecord(raw.auth)) delete c.auth;
  if (typeof raw.version !== 'number') delete c.version;
  for (const k of Object.keys(c)) if (c[k] === undefined) delete c[k];
  return c;
}
