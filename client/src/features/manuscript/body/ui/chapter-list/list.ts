// The chapter list's drawing: volume groups with their chapter rows drawn in a window around
// the visible part (rows are keyed lit-html templates), the batch toolbar and the search panel.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { store } from '../../../../../core/store';
import { BATCH_DOUBLE_CLICK_TOOLTIP } from '../../batch-selection';
import { countChars } from '../../book';
import {
  EMPTY_VOLUME_TEXT, UNASSIGNED_TOOLTIP, badgeOf, buildChapterList, type ChapterGroup, type ChapterRow,
} from '../../chapter-list';
import { PREFIX_MAX_LENGTH, SUBTITLE_MAX_LENGTH } from '../../chapter-number';
import { VOLUME_TITLE_MAX } from '../../volumes';
import type { OutlineEntry } from '../../types';
import type { Body } from '../context';
import { renderSearchPanel } from '../search-panel';
import { state } from '../state';
import { edits } from './title-edit';
import { installInteractions } from './pointer';

// ---- drawing ----

function rowTemplate(row: ChapterRow, batch: boolean, volumeId: string): TemplateResult {
  const editing = edits.title?.chapterId === row.id ? edits.title : null;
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

export let layout: Layout = { items: [], tops: [0], batch: false };

function itemHeight(item: ListItem): number {
  if (item.kind === 'header') return HEADER_HEIGHT;
  if (item.kind === 'empty') return EMPTY_HEIGHT;
  return edits.title?.chapterId === item.row.id ? EDIT_ROW_HEIGHT : ROW_HEIGHT;
}

function flatten(groups: ChapterGroup[], batch: boolean): Layout {
  const items: ListItem[] = [];
  for (const group of groups) {
    const id = group.volume?.id ?? '';
    items.push({ kind: 'header', key: `h:${id}`, group });
    if (group.collapsed) continue;
    if (group.chapterCount === 0) items.push({ kind: 'empty', key: `e:${id}`, group });
    for (const row of group.rows) items.push({ kind: 'row', key: row.id, row, volumeId: id });
  }
  const tops = [0];
  for (const item of items) tops.push(tops[tops.length - 1] + itemHeight(item));
  return { items, tops, batch };
}

function headerTemplate(group: ChapterGroup): TemplateResult {
  const id = group.volume?.id ?? '';
  const renaming = group.volume && edits.volume === group.volume.id;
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

/**
 * After a chapter's text was stored: its row's count and badge follow without building the list
 * again (the autosave of a long book runs while the writer types). False when the list must be
 * drawn in full instead: no such row, or a search or find filter that the text decides.
 */
export function refreshChapterFigures(chapter: OutlineEntry): boolean {
  const list = document.getElementById('novelChapterList');
  if (!list || state.searchText.trim() !== '' || state.findOpen) return false;
  const item = layout.items.find((i) => i.kind === 'row' && i.row.chapter === chapter);
  if (!item || item.kind !== 'row') return false;
  const count = countChars(chapter.content);
  const badge = badgeOf(chapter);
  if (count === item.row.count && badge === item.row.badge) return true;
  item.row = { ...item.row, count, badge };
  drawWindow(list);
  return true;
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
  if (edits.title) {
    const input = host.querySelector<HTMLInputElement>('.novel-chapter-title-edit input:focus')
      ?? host.querySelector<HTMLInputElement>('.novel-chapter-prefix-input');
    if (input && document.activeElement !== input && !host.contains(document.activeElement)) input.focus();
  }
  if (edits.volume) {
    const input = host.querySelector<HTMLInputElement>('.novel-volume-rename');
    if (input && document.activeElement !== input) {
      input.focus();
      input.select();
    }
  }
}
