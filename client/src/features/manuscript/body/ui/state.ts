/**
 * Per-window state of the body module (never stored): the open chapter, the current volume,
 * batch selection, the chapter clipboard, the full-text search, remembered views and the
 * selection to apply after the next render.
 */
import { BatchSelection } from '../batch-selection';
import type { ChapterClipboard } from '../chapter-ops';
import type { HitRange } from '../search';

export interface ChapterView {
  chapterId: string;
  scrollTop: number;
  selectionStart: number;
  selectionEnd: number;
}

export interface BodyState {
  /** The project the state below belongs to; another project resets it. */
  projectId: string | null;
  openChapterId: string | null;
  /** The volume last clicked or used; null stands for the unassigned group. */
  currentVolumeId: string | null;
  batch: BatchSelection;
  clipboard: ChapterClipboard | null;
  searchText: string;
  activeHit: HitRange | null;
  /** Taken when the module is left, restored once when that chapter is shown again. */
  rememberedView: ChapterView | null;
  /** A selection to apply after the next render (a search hit). */
  pendingSelection: HitRange | null;
  /** The find popover's term while it is open. */
  findTerm: string;
  findOpen: boolean;
}

export const state: BodyState = {
  projectId: null,
  openChapterId: null,
  currentVolumeId: null,
  batch: new BatchSelection(),
  clipboard: null,
  searchText: '',
  activeHit: null,
  rememberedView: null,
  pendingSelection: null,
  findTerm: '',
  findOpen: false,
};

/** Forgets everything tied to the previous project. */
export function resetStateForProject(projectId: string | null): void {
  state.projectId = projectId;
  state.openChapterId = null;
  state.currentVolumeId = null;
  state.batch.exit();
  state.clipboard = null;
  state.searchText = '';
  state.activeHit = null;
  state.rememberedView = null;
  state.pendingSelection = null;
  state.findTerm = '';
  state.findOpen = false;
}

/** The term the find layer shows: the popover's while it is open, else the full-text search text. */
export function activeFindTerm(): string {
  if (state.findOpen) return state.findTerm;
  return state.searchText.trim();
}
