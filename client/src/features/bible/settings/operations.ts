/**
 * The operations on the open project's setting entries: the one way the setting module, the
 * manuscript, the assistant and extraction change them. Each change goes through the store
 * (`touchProject`) and then raises `vellam:settings-drafts-changed` so open views refresh. Additions
 * are recorded in the edit history through the recorder the feature installs.
 */
import { newEntityId, type SettingEntry } from '../../../core/model';
import { openList, store } from '../../../core/store';
import {
  DEFAULT_EMOJI, DRAFT, SettingIndex, isDraft, moveEntry, nextDraftOrder, nextTreeOrder, parentOf, promoteDraft as promoteIn,
  removeEntry, renumber, type DropKind,
} from './tree';

export const SETTINGS_EVENT = 'vellam:settings-drafts-changed';
export const NEW_DRAFT_TITLE = '新设定';
export const NEW_CHILD_DRAFT_TITLE = '新子项';

export interface SettingInput {
  title?: string;
  content?: string;
  parentId?: string | null;
  emoji?: string;
  source?: string;
}

export interface SettingPatch {
  title?: string;
  content?: string;
  /** null (or "") for the top level. */
  parentId?: string | null;
  emoji?: string;
}

type Recorder = (setting: SettingEntry) => void;
let recordAddition: Recorder | null = null;

/** Where additions are recorded for undo (the edit history of this window). */
export function setSettingHistory(recorder: Recorder | null): void {
  recordAddition = recorder;
}

/** The open project's setting entries (empty without an open project). */
export const settingList = (): SettingEntry[] => openList(store, 'settings');

function changed(): void {
  store.touchProject();
  window.dispatchEvent(new CustomEvent(SETTINGS_EVENT));
}

function record(setting: SettingEntry): void {
  try {
    recordAddition?.(setting);
  } catch (e) {
    console.warn('[setting] 记录历史失败', e);
  }
}

const cleanParent = (p: string | null | undefined): string | null => (typeof p === 'string' && p !== '' ? p : null);

/** A new tree entry as the last child of its parent (top level when the parent is no tree entry); null for an empty title. */
export function addSetting(input: SettingInput): SettingEntry | null {
  if (!store.currentProject()) return null;
  const title = (input.title ?? '').trim();
  if (!title) return null;
  const list = settingList();
  const index = new SettingIndex(list);
  const wanted = cleanParent(input.parentId);
  const parentId = index.isTreeEntry(wanted) ? wanted : null;
  const setting: SettingEntry = {
    id: newEntityId(), title, content: input.content ?? '', parentId, order: nextTreeOrder(list, parentId), emoji: input.emoji || DEFAULT_EMOJI,
    ...(input.source ? { source: input.source } : {}),
  };
  list.push(setting);
  record(setting);
  changed();
  return setting;
}

/** A new draft (titled "新设定" without a title) as the last draft under its parent. */
export function addSettingDraft(input: SettingInput = {}): SettingEntry | null {
  if (!store.currentProject()) return null;
  const list = settingList();
  const parentId = cleanParent(input.parentId);
  const setting: SettingEntry = {
    id: newEntityId(), title: (input.title ?? '').trim() || NEW_DRAFT_TITLE, content: input.content ?? '', parentId,
    order: nextDraftOrder(list, parentId), emoji: input.emoji || DEFAULT_EMOJI, status: DRAFT,
    ...(input.source ? { source: input.source } : {}),
  };
  list.push(setting);
  record(setting);
  changed();
  return setting;
}

/** A child draft "新子项" under a draft; null when `parentId` is no draft. */
export function addChildDraft(parentId: string): SettingEntry | null {
  const parent = settingList().find((s) => s.id === parentId);
  if (!parent || !isDraft(parent)) return null;
  return addSettingDraft({ title: NEW_CHILD_DRAFT_TITLE, parentId });
}

/**
 * Changes an entry: title (ignored when empty after trimming), description, emoji and parent. A
 * tree entry that changes parent goes last in its new group and both groups are renumbered; a
 * draft keeps its order. A parent that is the entry itself or below it is refused.
 */
export function updateSetting(id: string, patch: SettingPatch): boolean {
  const list = settingList();
  const s = list.find((x) => x.id === id);
  if (!s) return false;
  if (patch.title !== undefined && patch.title.trim()) s.title = patch.title.trim();
  if (patch.content !== undefined) s.content = patch.content;
  if (patch.emoji) s.emoji = patch.emoji;
  if (patch.parentId !== undefined) {
    const to = cleanParent(patch.parentId);
    const from = parentOf(s);
    if (to !== from) {
      const index = new SettingIndex(list);
      if (to !== null && (to === id || !index.byId.has(to) || index.descendants(id).has(to))) return false;
      // The tree shows no tree entry below a draft.
      if (to !== null && !isDraft(s) && !index.isTreeEntry(to)) return false;
      s.parentId = to;
      if (!isDraft(s)) {
        if (from !== null) renumber(list, from, false);
        s.order = 0;
        s.order = nextTreeOrder(list, to);
        renumber(list, to, false);
      }
    }
  }
  changed();
  return true;
}

/** Removes an entry with its descendants of its own kind; returns the removed ids. */
export function removeSetting(id: string): string[] {
  const gone = removeEntry(settingList(), id);
  if (gone.length > 0) changed();
  return gone;
}

/** Drag and drop: before a record, as its last child, or to the top level (`targetId` null). */
export function moveSetting(id: string, targetId: string | null, kind: DropKind | 'top'): boolean {
  const ok = moveEntry(settingList(), id, targetId, kind);
  if (ok) changed();
  return ok;
}

/** Moves a draft with its draft descendants into the tree; false when `id` is no draft. */
export function promoteSettingDraft(id: string): boolean {
  const ok = promoteIn(settingList(), id);
  if (ok) changed();
  return ok;
}

