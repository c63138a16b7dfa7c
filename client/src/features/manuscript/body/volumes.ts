/**
 * Volume operations: create (at the end or after a given volume), rename, delete, collapse, and
 * the "move to volume" prompt of batch mode. Changes are made in place; the caller touches.
 */
import { orderOf, sortedVolumes } from './book';
import { newEntityId } from '../../../core/model';
import type { ManuscriptProject, Volume } from './types';

export const VOLUME_TITLE_MAX = 40;
export const NEW_VOLUME_PROMPT = '请输入分卷名称：';
export const NEW_VOLUME_DEFAULT = '新分卷';

/**
 * Adds a volume named `name` (trimmed; empty does nothing). With `afterVolumeId` the volumes
 * behind it shift by one and the new one takes the next place; otherwise it goes last.
 */
export function createVolume(project: ManuscriptProject, name: string, afterVolumeId?: string | null): Volume | null {
  const title = name.trim().slice(0, VOLUME_TITLE_MAX);
  if (!title) return null;
  const volumes = sortedVolumes(project);
  const after = afterVolumeId ? volumes.find((v) => v.id === afterVolumeId) : undefined;
  let order: number;
  if (after) {
    const base = orderOf(after);
    for (const v of project.volumes) if (orderOf(v) > base) v.order = orderOf(v) + 1;
    order = base + 1;
  } else {
    order = volumes.reduce((max, v) => Math.max(max, orderOf(v)), 0) + 1;
  }
  const volume: Volume = { id: newEntityId(), title, order, collapsed: false };
  project.volumes.push(volume);
  return volume;
}

/** Commits a rename: a non-empty trimmed name of at most 40 characters. Reports a change. */
export function renameVolume(project: ManuscriptProject, volumeId: string, name: string): boolean {
  const title = name.trim().slice(0, VOLUME_TITLE_MAX);
  const volume = project.volumes?.find((v) => v.id === volumeId);
  if (!volume || !title || volume.title === title) return false;
  volume.title = title;
  return true;
}

export function deleteVolumeConfirmText(volume: Pick<Volume, 'title'>): string {
  return `删除分卷「${volume.title}」？其下章节将移入「未分卷」。`;
}

/**
 * Removes a volume; its chapters get `volumeId` null. The chapter list shows chapters whose
 * volume is gone under "未分卷", so removing even `vol_body` leaves every chapter listed.
 */
export function deleteVolume(project: ManuscriptProject, volumeId: string): boolean {
  const index = project.volumes?.findIndex((v) => v.id === volumeId) ?? -1;
  if (index < 0) return false;
  for (const entry of project.outlines) if (entry.volumeId === volumeId) entry.volumeId = null;
  project.volumes.splice(index, 1);
  return true;
}

/** Toggles `collapsed`; returns the new state, or null for an unknown volume. */
export function toggleVolumeCollapsed(project: ManuscriptProject, volumeId: string): boolean | null {
  const volume = project.volumes?.find((v) => v.id === volumeId);
  if (!volume) return null;
  volume.collapsed = !volume.collapsed;
  return volume.collapsed;
}

/** The batch "移到分卷" prompt: one line per volume, "1. 正文部分". */
export function moveToVolumePromptText(volumes: Volume[]): string {
  const lines = volumes.map((v, i) => `${i + 1}. ${v.title}`);
  return [`移动到分卷（输入序号 1-${volumes.length}）：`, ...lines].join('\n');
}

/** The volume chosen by a typed number, or null when it is not a number in range. */
export function volumeFromPromptAnswer(volumes: Volume[], answer: string | null): Volume | null {
  const text = (answer ?? '').trim();
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= volumes.length ? volumes[n - 1] : null;
}
