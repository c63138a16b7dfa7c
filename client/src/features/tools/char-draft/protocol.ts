/**
 * The messages between the draft tool window and the window that opened it, over the broadcast
 * channel "vellam-char-draft-tool-v1". The state is data (rows), never markup: the tool renders
 * it with its own escaping templates. Main-window messages carry `from`, the sending window's id;
 * the tool addresses its requests `to` the window that answers it, so no other window acts on them.
 */
import type { DraftRow } from './drafts';

export const CHANNEL = 'vellam-char-draft-tool-v1';
export const STATE_POLL_MS = 2000;

export interface DraftState {
  rows: DraftRow[];
  mergeDisabled: boolean;
  mergeCount: number;
  draftCount: number;
  selectedDraftIds: string[];
}

export type ToolMessage =
  | { type: 'requestState'; to?: string; orphan?: boolean }
  | { type: 'edit' | 'place' | 'delete'; to: string; id: string }
  | { type: 'mergeAll'; to: string }
  | { type: 'batchPlace'; to: string; ids: string[] }
  | { type: 'batchDelete'; to: string; ids: string[]; confirmed: boolean }
  | { type: 'draftDragBegin'; to: string; draftId: string; screenX: number; screenY: number }
  | { type: 'draftDragMove'; to: string; screenX: number; screenY: number }
  | { type: 'draftDragEnd'; to: string; draftId: string; screenX: number; screenY: number }
  | { type: 'closed'; userInitiated: boolean; to?: string };

type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;
/** A request for the answering window, before it is addressed. */
export type ToolAction = DistributiveOmit<Exclude<ToolMessage, { type: 'requestState' | 'closed' }>, 'to'>;

export type MainMessage =
  | { type: 'state'; from: string; payload: DraftState }
  | { type: 'closed'; from: string; userInitiated: boolean };

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): v is string => typeof v === 'string' && v.length > 0 && v.length < 200;
const num = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const ids = (v: unknown): v is string[] => Array.isArray(v) && v.length <= 10000 && v.every(str);

/** A message from the tool, checked field by field; null for anything else. */
export function readToolMessage(data: unknown): ToolMessage | null {
  if (!isObj(data) || typeof data.type !== 'string') return null;
  const to = data.to;
  switch (data.type) {
    case 'requestState':
      return { type: 'requestState', to: str(to) ? to : undefined, orphan: data.orphan === true };
    case 'closed':
      return { type: 'closed', userInitiated: data.userInitiated === true, to: str(to) ? to : undefined };
  }
  if (!str(to)) return null;
  switch (data.type) {
    case 'edit': case 'place': case 'delete':
      return str(data.id) ? { type: data.type, to, id: data.id } : null;
    case 'mergeAll':
      return { type: 'mergeAll', to };
    case 'batchPlace':
      return ids(data.ids) ? { type: 'batchPlace', to, ids: data.ids } : null;
    case 'batchDelete':
      return ids(data.ids) ? { type: 'batchDelete', to, ids: data.ids, confirmed: data.confirmed === true } : null;
    case 'draftDragBegin': case 'draftDragEnd':
      return str(data.draftId) && num(data.screenX) && num(data.screenY)
        ? { type: data.type, to, draftId: data.draftId, screenX: data.screenX, screenY: data.screenY } : null;
    case 'draftDragMove':
      return num(data.screenX) && num(data.screenY) ? { type: 'draftDragMove', to, screenX: data.screenX, screenY: data.screenY } : null;
  }
  return null;
}

/** A message from a main window, checked; null for anything else. */
export function readMainMessage(data: unknown): MainMessage | null {
  if (!isObj(data) || !str(data.from)) return null;
  if (data.type === 'closed') return { type: 'closed', from: data.from, userInitiated: data.userInitiated === true };
  if (data.type !== 'state' || !isObj(data.payload)) return null;
  const p = data.payload;
  const rows = Array.isArray(p.rows) ? p.rows.filter((r): r is DraftRow => isObj(r) && str(r.id) && typeof r.name === 'string'
    && (r.target === null || typeof r.target === 'string')) : [];
  return {
    type: 'state', from: data.from,
    payload: {
      rows, mergeDisabled: p.mergeDisabled !== false, mergeCount: num(p.mergeCount) ? p.mergeCount : 0,
      draftCount: num(p.draftCount) ? p.draftCount : rows.length, selectedDraftIds: ids(p.selectedDraftIds) ? p.selectedDraftIds : [],
    },
  };
}
