// Pointer and mouse handling of the chapter list, installed once on the list element: clicks,
// double-clicks into title editing, long-press batch mode with drag selection, and the batch
// toolbar's actions.

import {
  DRAG_SELECT_THRESHOLD_PX, LONG_PRESS_DELAY_MS, LONG_PRESS_FILL_MS, LONG_PRESS_SLOP_PX, movedBeyond,
} from '../../batch-selection';
import {
  bookOrder, deleteOneChapter, deleteSeveral, mergeSeveral, moveToVolume, promptMoveToVolume, toggleVolume,
} from '../chapter-actions';
import type { Body } from '../context';
import { state } from '../state';
import { edits, startTitleEdit, commitOpenTitleEdit, discardTitleEdit, commitVolumeEdit } from './title-edit';
import { chapterMenu, volumeMenu, blankMenu } from './menus';

// ---- pointer interactions ----

interface Press {
  id: string;
  x: number;
  y: number;
  pointerId: number;
  showTimer: ReturnType<typeof setTimeout>;
  doneTimer: ReturnType<typeof setTimeout>;
  row: HTMLElement;
}

interface Sweep {
  x: number;
  y: number;
  pointerId: number;
  dragging: boolean;
}

const installed = new WeakSet<HTMLElement>();

function rowOf(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>('.novel-chapter-row') : null;
}

function inControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, button, textarea, select') !== null;
}

export function installInteractions(body: Body, host: HTMLElement): void {
  if (installed.has(host)) return;
  installed.add(host);
  let press: Press | null = null;
  let sweep: Sweep | null = null;
  let swallowClick = false;

  const cancelPress = () => {
    if (!press) return;
    clearTimeout(press.showTimer);
    clearTimeout(press.doneTimer);
    press.row.classList.remove('is-pressing');
    press = null;
  };

  host.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || inControl(e.target)) return;
    const row = rowOf(e.target);
    if (!row) return;
    swallowClick = false;
    if (state.batch.active) {
      sweep = { x: e.clientX, y: e.clientY, pointerId: e.pointerId, dragging: false };
      return;
    }
    if (edits.title) return;
    const id = row.dataset.id!;
    press = {
      id, row, x: e.clientX, y: e.clientY, pointerId: e.pointerId,
      showTimer: setTimeout(() => row.classList.add('is-pressing'), LONG_PRESS_DELAY_MS),
      doneTimer: setTimeout(() => {
        cancelPress();
        swallowClick = true;
        state.batch.enter(id);
        body.renderList();
      }, LONG_PRESS_DELAY_MS + LONG_PRESS_FILL_MS),
    };
  });

  host.addEventListener('pointermove', (e) => {
    if (press && e.pointerId === press.pointerId && movedBeyond(e.clientX - press.x, e.clientY - press.y, LONG_PRESS_SLOP_PX)) {
      cancelPress();
    }
    if (sweep && e.pointerId === sweep.pointerId) {
      if (!sweep.dragging && movedBeyond(e.clientX - sweep.x, e.clientY - sweep.y, DRAG_SELECT_THRESHOLD_PX)) {
        sweep.dragging = true;
        // The drag starts on the row that was pressed.
        const first = rowOf(document.elementFromPoint(sweep.x, sweep.y));
        if (first) selectRowInPlace(host, first);
      }
      if (sweep.dragging) {
        e.preventDefault();
        const row = rowOf(document.elementFromPoint(e.clientX, e.clientY));
        if (row) selectRowInPlace(host, row);
      }
    }
  });

  const endPointer = () => {
    cancelPress();
    if (sweep?.dragging) {
      swallowClick = true;
      body.renderList();
    }
    sweep = null;
  };
  host.addEventListener('pointerup', endPointer);
  host.addEventListener('pointercancel', endPointer);
  host.addEventListener('pointerleave', () => cancelPress());

  host.addEventListener('click', (e) => {
    const batchButton = e.target instanceof Element ? e.target.closest<HTMLElement>('[data-batch]') : null;
    if (batchButton) {
      runBatchAction(body, batchButton.dataset.batch!);
      return;
    }
    if (swallowClick) {
      swallowClick = false;
      return;
    }
    const header = e.target instanceof Element ? e.target.closest<HTMLElement>('.novel-volume-header') : null;
    if (header && !inControl(e.target)) {
      const id = header.dataset.volumeHeader;
      if (id) toggleVolume(body, id);
      return;
    }
    const row = rowOf(e.target);
    if (!row) return;
    const id = row.dataset.id!;
    if (e.target instanceof Element && e.target.closest('[data-action="delete"]')) {
      void deleteOneChapter(body, id);
      return;
    }
    if (state.batch.active) {
      state.batch.toggle(id);
      body.renderList();
      return;
    }
    if (inControl(e.target)) return;
    const chapter = body.project()?.outlines.find((c) => c.id === id);
    if (!chapter) return;
    state.currentVolumeId = typeof chapter.volumeId === 'string' ? chapter.volumeId : null;
    state.activeHit = null;
    if (id !== state.openChapterId) body.openChapter(id);
    else body.renderList();
  });

  host.addEventListener('dblclick', (e) => {
    if (inControl(e.target)) return;
    const row = rowOf(e.target);
    if (state.batch.active) {
      if (!row && !(e.target instanceof Element && e.target.closest('.novel-volume-header, .novel-batch-bar'))) {
        state.batch.exit();
        body.renderList();
      }
      return;
    }
    if (row) startTitleEdit(body, row.dataset.id!, host);
  });

  host.addEventListener('contextmenu', (e) => {
    if (inControl(e.target) && !rowOf(e.target)) return;
    const list = host.querySelector<HTMLElement>('#novelChapterList');
    if (!list || !(e.target instanceof Node) || !list.contains(e.target) || state.searchText.trim()) return;
    e.preventDefault();
    const row = rowOf(e.target);
    if (row) {
      chapterMenu(body, row.dataset.id!, e.clientX, e.clientY);
      return;
    }
    const header = e.target instanceof Element ? e.target.closest<HTMLElement>('.novel-volume-header') : null;
    if (header?.dataset.volumeHeader) {
      volumeMenu(body, host, header.dataset.volumeHeader, e.clientX, e.clientY);
      return;
    }
    blankMenu(body, list, e.clientX, e.clientY);
  });

  host.addEventListener('keydown', (e) => {
    const t = e.target as HTMLElement;
    if (t.classList.contains('novel-chapter-prefix-input')) {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        host.querySelector<HTMLInputElement>('.novel-chapter-subtitle-input')?.focus();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        discardTitleEdit(body);
      }
    } else if (t.classList.contains('novel-chapter-subtitle-input')) {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        commitOpenTitleEdit(body);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        discardTitleEdit(body);
      }
    } else if (t.classList.contains('novel-volume-rename')) {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        commitVolumeEdit(body, t as HTMLInputElement);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        commitVolumeEdit(body, null);
      }
    }
  });

  host.addEventListener('focusout', (e) => {
    const t = e.target as HTMLElement;
    const next = e.relatedTarget as Node | null;
    if (edits.title && t.closest('.novel-chapter-title-edit')) {
      const box = t.closest('.novel-chapter-title-edit')!;
      if (next && box.contains(next)) return;
      // Committing draws the list again; let the focus move settle first.
      setTimeout(() => {
        if (edits.title && !(document.activeElement && box.contains(document.activeElement))) commitOpenTitleEdit(body);
      }, 0);
    } else if (edits.volume && t.classList.contains('novel-volume-rename')) {
      setTimeout(() => {
        if (edits.volume && t.isConnected) commitVolumeEdit(body, t as HTMLInputElement);
      }, 0);
    }
  });
}

/** Selects a row during a drag sweep without drawing the whole list. */
function selectRowInPlace(host: HTMLElement, row: HTMLElement): void {
  const id = row.dataset.id!;
  if (state.batch.selected.has(id)) return;
  state.batch.sweep([id]);
  row.classList.add('is-selected');
  const check = row.querySelector<HTMLInputElement>('.novel-chapter-check');
  if (check) check.checked = true;
  const count = host.querySelector('.novel-batch-count');
  if (count) count.textContent = state.batch.toolbarText;
}

function runBatchAction(body: Body, action: string): void {
  const ids = bookOrder(body).filter((c) => state.batch.selected.has(c.id)).map((c) => c.id);
  switch (action) {
    case 'move':
      void promptMoveToVolume(body, ids);
      return;
    case 'unassign':
      moveToVolume(body, ids, null);
      return;
    case 'merge':
      void mergeSeveral(body, ids);
      return;
    case 'delete':
      void deleteSeveral(body, ids);
      return;
    case 'cancel':
      state.batch.exit();
      body.renderList();
  }
}

/** Escape ends batch mode (unless a dialog or menu takes it). */
export function handleBatchEscape(body: Body, e: KeyboardEvent): void {
  if (e.key !== 'Escape' || !state.batch.active || e.defaultPrevented) return;
  state.batch.exit();
  body.renderList();
}
