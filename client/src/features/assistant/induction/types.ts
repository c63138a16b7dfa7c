// The shapes shared by the induction writers and runs.
import type { RequestOptions, SmartSummaryAction } from '../pipeline';

export type InductionArea = 'characters' | 'world' | 'outline' | 'skills';

export interface ItemProgress {
  current: number;
  total: number;
  label: string;
  area: InductionArea;
}

/** What a writer gets besides the reply: the request's options, the abort signal and the per-item report. */
export interface InductionControl {
  action?: SmartSummaryAction;
  options: RequestOptions;
  signal?: AbortSignal;
  onItem?: (p: ItemProgress) => void;
}

/** Writers never throw for bad model output: they say what happened. */
export interface WriteResult {
  ok: boolean;
  message: string;
}
