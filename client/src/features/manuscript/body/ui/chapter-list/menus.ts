// The chapter list's context menus: on a chapter row (one or the batch selection), on a volume
// header, and on the blank area below the groups.

import { openContextMenu, type MenuItem } from '../../../../../core/shell';
import { sortedVolumes } from '../../book';
import { blankAreaTargetVolume, type GroupBox } from '../../chapter-list';
import {
  bookOrder, copyChapters, deleteSeveral, mergeSeveral, moveToVolume, newChapter, newVolume, pasteInto, removeVolume,
} from '../chapter-actions';
import type { Body } from '../context';
import { state } from '../state';
import { layout, renderChapterPanel } from './list';
import { edits } from './title-edit';

// ---- menus ----

export function chapterMenu(body: Body, rowId: string, x: number, y: number): void {
  const project = body.project();
  if (!project) return;
  const ids = state.batch.menuTargets(rowId, bookOrder(body));
  const several = ids.length > 1;
  const volumeOf = project.outlines.find((c) => c.id === rowId)?.volumeId;
  const items: MenuItem[] = [
    { label: '复制', icon: 'fa-regular fa-copy', action: () => copyChapters(ids, 'copy') },
    { label: '剪切', icon: 'fa-solid fa-scissors', action: () => copyChapters(ids, 'cut') },
    {
      label: '粘贴', icon: 'fa-regular fa-paste', disabled: !state.clipboard,
      action: () => pasteInto(body, typeof volumeOf === 'string' ? volumeOf : null),
    },
    { separator: true },
    { label: '移动到分卷', disabled: true, action: () => undefined },
    ...sortedVolumes(project).map((v): MenuItem => ({
      label: `　${v.title}`, icon: 'fa-regular fa-folder', action: () => moveToVolume(body, ids, v.id),
    })),
    { label: '移出分卷', icon: 'fa-solid fa-arrow-right-from-bracket', action: () => moveToVolume(body, ids, null) },
    { separator: true },
    ...(several ? [{ label: '合并章节', icon: 'fa-solid fa-object-group', action: () => mergeSeveral(body, ids) } as MenuItem] : []),
    {
      label: several ? `删除（${ids.length} 章）` : '删除', icon: 'fa-solid fa-trash-can', danger: true,
      action: () => deleteSeveral(body, ids),
    },
  ];
  openContextMenu(x, y, items);
}

export function volumeMenu(body: Body, host: HTMLElement, volumeId: string, x: number, y: number): void {
  openContextMenu(x, y, [
    { label: '新建章节', icon: 'fa-solid fa-plus', action: () => newChapter(body, volumeId) },
    {
      label: '重命名', icon: 'fa-solid fa-pen', action: () => {
        edits.volume = volumeId;
        renderChapterPanel(body, host);
      },
    },
    { label: '删除分卷', icon: 'fa-solid fa-trash-can', danger: true, action: () => removeVolume(body, volumeId) },
  ]);
}

/** Where each group lies on screen, from the list's layout (rows outside the window included). */
function groupBoxes(list: HTMLElement): GroupBox[] {
  const origin = list.getBoundingClientRect().top - list.scrollTop;
  const boxes: GroupBox[] = [];
  layout.items.forEach((item, i) => {
    const top = origin + layout.tops[i];
    const bottom = origin + layout.tops[i + 1];
    if (item.kind === 'header') {
      boxes.push({
        volumeId: item.group.volume?.id ?? null, collapsed: item.group.collapsed,
        headerTop: top, headerBottom: bottom, areaTop: bottom, areaBottom: bottom,
      });
    } else if (boxes.length) boxes[boxes.length - 1].areaBottom = bottom;
  });
  return boxes;
}

export function blankMenu(body: Body, list: HTMLElement, x: number, y: number): void {
  const target = blankAreaTargetVolume(groupBoxes(list), y);
  const volumeId = target ?? undefined;
  openContextMenu(x, y, [
    { label: '新建章节', icon: 'fa-solid fa-plus', action: () => newChapter(body, volumeId ?? null) },
    { label: '新建分卷', icon: 'fa-regular fa-folder', action: () => newVolume(body, volumeId ?? null) },
  ]);
}
