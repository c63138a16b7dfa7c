/**
 * The chapter list beside the editor: volume groups with their chapter rows, the batch toolbar,
 * inline title and volume-name editing, long-press batch mode with drag selection, and the
 * list's context menus. Rows are keyed lit-html templates; pointer and mouse events are handled
 * once on the list element (one set of listeners for any number of rows).
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { openContextMenu, type MenuItem } from '../../core/shell';
import { store } from '../../core/store';
import {
  BATCH_DOUBLE_CLICK_TOOLTIP, DRAG_SELECT_THRESHOLD_PX, LONG_PRESS_DELAY_MS, LONG_PRESS_FILL_MS, LONG_PRESS_SLOP_PX, movedBeyond,
} from '../batch-selection';
import { sortedVolumes } from '../book';
import {
  EMPTY_VOLUME_TEXT, UNASSIGNED_TOOLTIP, blankAreaTargetVolume, buildChapterList,
  type ChapterGroup, type ChapterRow, type GroupBox,
} from '../chapter-list';
import { PREFIX_MAX_LENGTH, SUBTITLE_MAX_LENGTH, composeChapterTitle, splitChapterTitle } from '../chapter-number';
import { VOLUME_TITLE_MAX } from '../volumes';
import {
  bookOrder, commitTitle, commitVolumeRename, copyChapters, deleteOneChapter, deleteSeveral, mergeSeveral, moveToVolume,
  newChapter, newVolume, pasteInto, promptMoveToVolume, removeVolume, toggleVolume,
} from './chapter-actions';
import type { Body } from './context';
import { renderSearchPanel } from './search-panel';
import { state } from './state';

interface TitleEdit {
  chapterId: string;
  prefix: string;
  subtitle: string;
  hadPrefix: boolean;
  placeholder: string;
}

let titleEdit: TitleEdit | null = null;
let volumeEdit: string | null = null;

// ---- drawing ----

function rowTemplate(row: ChapterRow, batch: boolean, volumeId: string): TemplateResult {
  const editing = titleEdit?.chapterId === row.id ? titleEdit : null;
  const badgeClass = row.badge === '新导入' ? 'is-import' : row.badge === '已有正文' ? 'is-written' : 'is-empty';
  return html`<div class="novel-chapter-row ${row.open ? 'is-open' : ''} ${row.selected ? 'is-selected' : ''}"
      data-id=${row.id} data-volume=${volumeId} role="listitem" aria-current=${row.open ? 'true' : 'false'}
      style="height:${editing ? EDIT_ROW_HEIGHT : ROW_HEIGHT}px">
    ${batch ? html`<input class="novel-chapter-check" type="checkbox" tabindex="-1" .checked=${row.selected} aria-label="选择本章" />` : nothing}
    ${editing
      ? html`<div class="novel-chapter-title-edit">
          <input class="novel-chapter-prefix-input" maxlength=${PREFIX_MAX_LENGTH} .value=${editing.prefix}
            placeholder=${editing.placeholder} aria-label="章节号" />
          <input class="novel-chapter-subtitle-input" maxlength=${SUBTITLE_MAX_LENGTH} .value=${editing.subtitle}
            placeholder="章节标题" aria-label="章节标题" />
        </div>`
      : html`<div class="novel-chapter-main" title=${batch ? BATCH_DOUBLE_CLICK_TOOLTIP : '双击编辑标题'}>
          <div class="novel-chapter-label">${row.label}</div>
          ${row.subtitle ? html`<div class="novel-chapter-subtitle">${row.subtitle}</div>` : nothing}
        </div>`}
    <div class="novel-chapter-meta">
      <span class="novel-chapter-count" title="字数">${row.count}</span>
      <span class="novel-chapter-badge ${badgeClass}">${row.badge}</span>
    </div>
    <button type="button" class="novel-chapter-delete" data-action="delete" title="删除章节" aria-label="删除章节">
      <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
    <div class="novel-chapter-press" aria-hidden="true"></div>
  </div>`;
}

// The list is drawn as a window over a flat sequence of fixed-height items (volume headers,
// chapter rows, empty notes), so a book of thousands of chapters draws only what is visible.
export const ROW_HEIGHT = 48;
export const EDIT_ROW_HEIGHT = 76;
export const HEADER_HEIGHT = 34;
export const EMPTY_HEIGHT = 30;
const OVERSCAN_PX = 600;

type ListItem =
  | { kind: 'header'; key: string; group: ChapterGroup }
  | { kind: 'row'; key: string; row: ChapterRow; volumeId: string }
  | { kind: 'empty'; key: string; group: ChapterGroup };

interface Layout {
  items: ListItem[];
  /** Top of each item; one more entry holds the total height. */
  tops: number[];
  batch: boolean;
}

let layout: Layout = { items: [], tops: [0], batch: false };

function itemHeight(item: ListItem): number {
  if (item.kind === 'header') return HEADER_HEIGHT;
  if (item.kind === 'empty') return EMPTY_HEIGHT;
  return titleEdit?.chapterId === item.row.id ? EDIT_ROW_HEIGHT : ROW_HEIGHT;
}

function flatten(groups: ChapterGroup[], batch: boolean): Layout {
  const items: ListItem[] = [];
  for (const group of groups) {
    const id = group.volume?.id ?? '';
    items.push({ kind: 'header', key: `h:${id}`, group });
    if (group.collapsed) continue;
    if (group.rows.length === 0) items.push({ kind: 'empty', key: `e:${id}`, group });
    for (const row of group.rows) items.push({ kind: 'row', key: row.id, row, volumeId: id });
  }
  const tops = [0];
  for (const item of items) tops.push(tops[tops.length - 1] + itemHeight(item));
  return { items, tops, batch };
}

function headerTemplate(group: ChapterGroup): TemplateResult {
  const id = group.volume?.id ?? '';
  const renaming = group.volume && volumeEdit === group.volume.id;
  const current = group.volume && state.currentVolumeId === group.volume.id;
  return html`<div class="novel-volume-header ${group.collapsed ? 'is-collapsed' : ''} ${group.volume ? '' : 'is-unassigned'}
      ${current ? 'is-current' : ''}" data-volume-header=${id} style="height:${HEADER_HEIGHT}px"
      title=${group.volume ? '单击折叠/展开，右键更多操作' : UNASSIGNED_TOOLTIP}>
    <i class="fa-solid ${group.collapsed ? 'fa-chevron-right' : 'fa-chevron-down'} novel-volume-chevron" aria-hidden="true"></i>
    ${renaming
      ? html`<input class="novel-volume-rename" maxlength=${VOLUME_TITLE_MAX} .value=${group.title} aria-label="分卷名称" />`
      : html`<span class="novel-volume-title">${group.title}</span>`}
    <span class="novel-volume-count">${group.countText}</span>
  </div>`;
}

function itemTemplate(item: ListItem, batch: boolean): TemplateResult {
  if (item.kind === 'header') return headerTemplate(item.group);
  if (item.kind === 'empty') {
    return html`<div class="novel-volume-empty" data-volume=${item.group.volume?.id ?? ''} style="height:${EMPTY_HEIGHT}px">${EMPTY_VOLUME_TEXT}</div>`;
  }
  return rowTemplate(item.row, batch, item.volumeId);
}

/** First item whose bottom lies below `y`. */
function indexAt(y: number): number {
  let lo = 0;
  let hi = layout.items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (layout.tops[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Draws the items that the list's viewport (plus a margin) shows. */
function drawWindow(list: HTMLElement): void {
  const inner = list.querySelector<HTMLElement>('.novel-chapter-window');
  if (!inner) return;
  const top = Math.max(0, list.scrollTop - OVERSCAN_PX);
  const bottom = list.scrollTop + (list.clientHeight || 800) + OVERSCAN_PX;
  const from = indexAt(top);
  let to = from;
  while (to < layout.items.length && layout.tops[to] < bottom) to++;
  const total = layout.tops[layout.tops.length - 1];
  render(
    html`<div class="novel-chapter-spacer" style="height:${total}px">
      <div class="novel-chapter-items" role="list" style="transform:translateY(${layout.tops[from]}px)">
        ${repeat(layout.items.slice(from, to), (i) => i.key, (i) => itemTemplate(i, layout.batch))}
      </div>
    </div>`,
    inner,
  );
}

const scrollWired = new WeakSet<HTMLElement>();

function wireScroll(list: HTMLElement): void {
  if (scrollWired.has(list)) return;
  scrollWired.add(list);
  let frame = 0;
  list.addEventListener('scroll', () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      drawWindow(list);
    });
  }, { passive: true });
}

/** Draws the batch toolbar and the list (or the search panel) into the panel's body. */
export function renderChapterPanel(body: Body, host: HTMLElement): void {
  const project = body.project();
  if (!project) {
    render(nothing, host);
    return;
  }
  installInteractions(body, host);
  const searching = state.searchText.trim() !== '';
  if (!searching) {
    const model = buildChapterList(project, {
      openChapterId: state.openChapterId,
      selectedIds: state.batch.selected,
      filterTerm: state.findOpen ? state.findTerm : '',
    });
    if (model.overlaysChanged) {
      project.modifiedAt = new Date().toISOString();
      store.saveProjects();
    }
    state.batch.retain(new Set(model.chapters.map((c) => c.id)));
    layout = flatten(model.groups, state.batch.active);
  }
  const batch = state.batch.active;
  render(
    html`<div class="novel-batch-bar" ?hidden=${!batch}>
        <span class="novel-batch-count">${state.batch.toolbarText}</span>
        <button type="button" class="vl-btn vl-btn--ghost" data-batch="move">移到分卷</button>
        <button type="button" class="vl-btn vl-btn--ghost" data-batch="unassign">移出分卷</button>
        <button type="button" class="vl-btn vl-btn--ghost" data-batch="merge">合并</button>
        <button type="button" class="vl-btn vl-btn--ghost is-danger" data-batch="delete">删除</button>
        <button type="button" class="vl-btn vl-btn--ghost" data-batch="cancel">取消</button>
      </div>
      <div class="novel-chapter-scroll ${batch ? 'is-batch' : ''}" id="novelChapterList">
        <div class="novel-chapter-window" ?hidden=${searching}></div>
      </div>`,
    host,
  );
  const list = host.querySelector<HTMLElement>('#novelChapterList')!;
  wireScroll(list);
  if (searching) renderSearchPanel(body, list);
  else {
    list.querySelector('.novel-search-panel')?.remove();
    drawWindow(list);
  }
  focusOpenEditor(host);
}

/** Scrolls the list so the chapter's row is visible. */
export function revealChapter(chapterId: string | null): void {
  const list = document.getElementById('novelChapterList');
  const index = layout.items.findIndex((i) => i.kind === 'row' && i.row.id === chapterId);
  if (!list || index < 0) return;
  const top = layout.tops[index];
  const bottom = layout.tops[index + 1];
  if (top < list.scrollTop) list.scrollTop = top;
  else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  drawWindow(list);
}

function focusOpenEditor(host: HTMLElement): void {
  if (titleEdit) {
    const input = host.querySelector<HTMLInputElement>('.novel-chapter-title-edit input:focus')
      ?? host.querySelector<HTMLInputElement>('.novel-chapter-prefix-input');
    if (input && document.activeElement !== input && !host.contains(document.activeElement)) input.focus();
  }
  if (volumeEdit) {
    const input = host.querySelector<HTMLInputElement>('.novel-volume-rename');
    if (input && document.activeElement !== input) {
      input.focus();
      input.select();
    }
  }
}

// ---- title editing ----

function startTitleEdit(body: Body, chapterId: string, host: HTMLElement): void {
  const chapters = bookOrder(body);
  const position = chapters.findIndex((c) => c.id === chapterId);
  if (position < 0) return;
  const chapter = chapters[position];
  const parts = splitChapterTitle(chapter.title);
  titleEdit = {
    chapterId,
    prefix: parts.prefix,
    subtitle: parts.subtitle,
    hadPrefix: parts.prefix !== '',
    placeholder: `第${position + 1}章`,
  };
  renderChapterPanel(body, host);
  const input = host.querySelector<HTMLInputElement>('.novel-chapter-prefix-input');
  input?.focus();
  input?.select();
}

/** Commits an open title edit of the list; true when one was open. Draws the module when the title changed. */
export function commitOpenTitleEdit(body: Body, opts: { render?: boolean } = {}): boolean {
  const edit = titleEdit;
  if (!edit) return false;
  const root = [...document.querySelectorAll<HTMLElement>('.novel-chapter-row')].find((r) => r.dataset.id === edit.chapterId);
  const prefix = root?.querySelector<HTMLInputElement>('.novel-chapter-prefix-input')?.value ?? edit.prefix;
  const subtitle = root?.querySelector<HTMLInputElement>('.novel-chapter-subtitle-input')?.value ?? edit.subtitle;
  titleEdit = null;
  const chapter = body.project()?.outlines.find((c) => c.id === edit.chapterId);
  // With no own prefix the placeholder shows the chapter's label; typing exactly that adds nothing.
  const title = composeChapterTitle(prefix, subtitle, edit.hadPrefix, edit.placeholder);
  if (chapter) commitTitle(body, edit.chapterId, title);
  if (opts.render !== false) body.render({ skipTitleCommit: true });
  return true;
}

function discardTitleEdit(body: Body): void {
  titleEdit = null;
  body.renderList();
}

export function titleEditOpen(): boolean {
  return titleEdit !== null;
}

// ---- volume rename ----

function commitVolumeEdit(body: Body, input: HTMLInputElement | null): void {
  const id = volumeEdit;
  if (!id) return;
  volumeEdit = null;
  if (input) commitVolumeRename(body, id, input.value);
  else body.renderList();
}

// ---- menus ----

function chapterMenu(body: Body, rowId: string, x: number, y: number): void {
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

function volumeMenu(body: Body, host: HTMLElement, volumeId: string, x: number, y: number): void {
  openContextMenu(x, y, [
    { label: '新建章节', icon: 'fa-solid fa-plus', action: () => newChapter(body, volumeId) },
    {
      label: '重命名', icon: 'fa-solid fa-pen', action: () => {
        volumeEdit = volumeId;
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

function blankMenu(body: Body, list: HTMLElement, x: number, y: number): void {
  const target = blankAreaTargetVolume(groupBoxes(list), y);
  const volumeId = target ?? undefined;
  openContextMenu(x, y, [
    { label: '新建章节', icon: 'fa-solid fa-plus', action: () => newChapter(body, volumeId ?? null) },
    { label: '新建分卷', icon: 'fa-regular fa-folder', action: () => newVolume(body, volumeId ?? null) },
  ]);
}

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

function installInteractions(body: Body, host: HTMLElement): void {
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
    if (titleEdit) return;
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
    if (titleEdit && t.closest('.novel-chapter-title-edit')) {
      const box = t.closest('.novel-chapter-title-edit')!;
      if (next && box.contains(next)) return;
      // Committing draws the list again; let the focus move settle first.
      setTimeout(() => {
        if (titleEdit && !(document.activeElement && box.contains(document.activeElement))) commitOpenTitleEdit(body);
      }, 0);
    } else if (volumeEdit && t.classList.contains('novel-volume-rename')) {
      setTimeout(() => {
        if (volumeEdit && t.isConnected) commitVolumeEdit(body, t as HTMLInputElement);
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

/** Forgets open inline edits (another project, or the module was left). */
export function resetListEdits(): void {
  titleEdit = null;
  volumeEdit = null;
}
