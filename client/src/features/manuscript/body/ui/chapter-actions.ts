/**
 * The chapter list's actions over the logic layer: each asks what must be asked, changes the
 * project, records history where the action has an entry kind, touches the project and draws
 * the module again. Acting on a chapter or volume that no longer exists does nothing.
 */
import { confirmThenRun, promptThenRun, showAlert, showPrompt } from '../../../../core/shell';
import { store } from '../../../../core/store';
import { createChapter, retitleChapter, retitleFromHeading, sortedChapters, sortedVolumes } from '../book';
import {
  DELETE_ONE_CONFIRM, chaptersInBookOrder, deleteChapter, deleteChapters, deleteManyConfirmText, mergeChapters,
  mergeConfirmText, moveChaptersToVolume, pasteChapters, MERGE_TOO_FEW,
} from '../chapter-ops';
import {
  NEW_VOLUME_DEFAULT, NEW_VOLUME_PROMPT, createVolume, deleteVolume, deleteVolumeConfirmText, moveToVolumePromptText,
  renameVolume, toggleVolumeCollapsed, volumeFromPromptAnswer,
} from '../volumes';
import type { Body } from './context';
import { state } from './state';

/** 新建: a chapter at the end of the target volume, recorded, opened. */
export function newChapter(body: Body, volumeId?: string | null): void {
  const project = body.project();
  if (!project) return;
  body.editor.flush();
  const prevChapterId = state.openChapterId;
  const chapter = createChapter(project, {
    volumeId: volumeId ?? undefined,
    currentVolumeId: state.currentVolumeId,
    openChapterId: state.openChapterId,
  });
  body.history.record({ kind: 'chapterCreate', chapter, prevChapterId });
  state.currentVolumeId = typeof chapter.volumeId === 'string' ? chapter.volumeId : null;
  store.touchProject();
  body.openChapter(chapter.id);
}

export async function deleteOneChapter(body: Body, chapterId: string): Promise<void> {
  await confirmThenRun(DELETE_ONE_CONFIRM, () => {
    const project = body.project();
    if (!project) return;
    body.editor.flush();
    const result = deleteChapter(project, chapterId, state.openChapterId);
    if (!result) return;
    body.history.record({ kind: 'chapterDelete', ...result });
    state.batch.selected.delete(chapterId);
    store.touchProject();
    body.openChapter(result.focusChapterIdAfter);
  }, { danger: true });
}

export async function deleteSeveral(body: Body, ids: string[]): Promise<void> {
  if (ids.length === 0) return;
  await confirmThenRun(deleteManyConfirmText(ids.length), () => {
    const project = body.project();
    if (!project) return;
    body.editor.flush();
    const result = deleteChapters(project, ids, state.openChapterId);
    state.batch.exit();
    store.touchProject();
    body.openChapter(result.openChapterId);
  }, { danger: true });
}

export async function mergeSeveral(body: Body, ids: string[]): Promise<void> {
  const project = body.project();
  if (!project) return;
  const chosen = chaptersInBookOrder(project, ids);
  if (chosen.length < 2) {
    await showAlert(MERGE_TOO_FEW).catch(() => undefined);
    return;
  }
  await confirmThenRun(mergeConfirmText(chosen), () => {
    const p = body.project();
    if (!p) return;
    body.editor.flush();
    const result = mergeChapters(p, ids);
    if (!result.ok) return;
    state.batch.exit();
    store.touchProject();
    body.openChapter(result.target.id);
  }, { danger: true });
}

export function moveToVolume(body: Body, ids: string[], volumeId: string | null): void {
  const project = body.project();
  if (!project || moveChaptersToVolume(project, ids, volumeId) === 0) return;
  if (volumeId) state.currentVolumeId = volumeId;
  store.touchProject();
  body.render();
}

/** Batch 移到分卷: a numbered prompt of the volumes. */
export async function promptMoveToVolume(body: Body, ids: string[]): Promise<void> {
  const project = body.project();
  if (!project || ids.length === 0) return;
  const volumes = sortedVolumes(project);
  const answer = await showPrompt(moveToVolumePromptText(volumes), '').catch(() => null);
  const volume = volumeFromPromptAnswer(volumes, answer);
  if (volume) moveToVolume(body, ids, volume.id);
}

export function copyChapters(ids: string[], mode: 'copy' | 'cut'): void {
  if (ids.length) state.clipboard = { ids: [...ids], mode };
}

export function pasteInto(body: Body, volumeId: string | null | undefined): void {
  const project = body.project();
  if (!project) return;
  const result = pasteChapters(project, state.clipboard, volumeId);
  state.clipboard = result.clipboard;
  if (result.moved === 0) return;
  store.touchProject();
  body.render();
}

/** 新建分卷: prompted name; from the blank-area menu it goes right after the volume under the pointer. */
export async function newVolume(body: Body, afterVolumeId?: string | null): Promise<void> {
  await promptThenRun(NEW_VOLUME_PROMPT, NEW_VOLUME_DEFAULT, (name) => {
    const project = body.project();
    if (!project) return;
    const volume = createVolume(project, name, afterVolumeId);
    if (!volume) return;
    state.currentVolumeId = volume.id;
    store.touchProject();
    body.render();
  });
}

export function commitVolumeRename(body: Body, volumeId: string, name: string): void {
  const project = body.project();
  if (project && renameVolume(project, volumeId, name)) store.touchProject();
  body.render();
}

export async function removeVolume(body: Body, volumeId: string): Promise<void> {
  const volume = body.project()?.volumes.find((v) => v.id === volumeId);
  if (!volume) return;
  await confirmThenRun(deleteVolumeConfirmText(volume), () => {
    const project = body.project();
    if (!project || !deleteVolume(project, volumeId)) return;
    if (state.currentVolumeId === volumeId) state.currentVolumeId = null;
    store.touchProject();
    body.render();
  }, { danger: true });
}

export function toggleVolume(body: Body, volumeId: string): void {
  const project = body.project();
  if (!project || toggleVolumeCollapsed(project, volumeId) === null) return;
  state.currentVolumeId = volumeId;
  store.touchProject();
  body.renderList();
}

/** Commits a retitle (list or heading): history record of all titles and orders, renumbering, touch, draw. */
export function commitTitle(body: Body, chapterId: string, title: string, fromHeading = false): boolean {
  const project = body.project();
  if (!project) return false;
  const result = fromHeading ? retitleFromHeading(project, chapterId, title) : retitleChapter(project, chapterId, title);
  if (!result.changed) return false;
  body.history.record({ kind: 'outlineBookTitleOrder', snapshot: result.before });
  store.touchProject();
  return true;
}

/** Chapters of the open project in book order. */
export function bookOrder(body: Body) {
  const project = body.project();
  return project ? sortedChapters(project) : [];
}
