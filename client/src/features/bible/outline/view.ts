/**
 * The `outline` module view: header, the card editor on the left and the board of columns on the
 * right, drawn with lit-html from the open project on every change. Dragging cards and columns
 * uses the page's drag and drop; resizing and panning use pointer capture and touch the DOM
 * directly until the pointer is released, so a drag never redraws the board.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import { repeat } from 'lit-html/directives/repeat.js';
import {
  modulePopoutButton,
  closeAllContextMenus, openContextMenu, openDeleteMenu, pageParams, showAlert, showConfirm, showPrompt, switchModule,
} from '../../../core/shell';
import { store } from '../../../core/store';
import {
  COLUMN_TITLE_MAX, MIN_COLUMN_WIDTH, buildBoard, shownColumnWidth, type BoardColumnView, type CardNode,
} from './board';
import { OUTLINE_BOARD_EVENT, outlineBoard } from './ops';
import { ROW_HEIGHT, flattenRows, visibleRange } from './rows';
import './outline.css';

export const MODULE_TITLE = '大纲与细纲';
const ITEM_TYPE = 'application/x-vellam-outline-item';
const COLUMN_TYPE = 'application/x-vellam-outline-column';
const ROW_INDENT = 16;
const ROW_GAP = 4;
const NO_PAN = '.outline-row, button, input, textarea, .outline-row__handle, .outline-column__edge, .outline-column__head';

type DropMark = { el: HTMLElement; cls: string } | null;

export class OutlineBoardModule {
  private host: HTMLElement | null = null;
  private selectedId: string | null = null;
  private readonly collapsed = new Set<string>();
  private readonly listScroll = new Map<string, number>();
  private renaming: { columnId: string; focused: boolean } | null = null;
  private columns: BoardColumnView[] = [];
  private nodes = new Map<string, CardNode>();
  private rows = new Map<string, CardNode[]>();
  private listHeight = 0;
  private frame = 0;
  private dragItem: { id: string; banned: Set<string> } | null = null;
  private dragColumnId: string | null = null;
  private mark: DropMark = null;
  private resize: ResizeObserver | null = null;
  private readonly onBoardChanged = () => this.refresh();

  mount(host: HTMLElement): void {
    this.host = host;
    this.renaming = null;
    window.addEventListener(OUTLINE_BOARD_EVENT, this.onBoardChanged);
    this.refresh();
    // A taller window shows more rows: measure the lists again and draw what now shows.
    if (typeof ResizeObserver !== 'undefined') {
      this.resize = new ResizeObserver(() => {
        const height = this.host?.querySelector<HTMLElement>('.outline-column__list')?.clientHeight ?? 0;
        if (height && height !== this.listHeight) {
          this.listHeight = height;
          this.draw();
        }
      });
      this.resize.observe(host);
    }
  }

  /** Leaving the tab commits an open column rename first. */
  leave(): void {
    if (this.renaming) {
      const input = this.host?.querySelector<HTMLInputElement>('.outline-column__rename');
      const id = this.renaming.columnId;
      this.renaming = null;
      if (input) outlineBoard.renameColumn(id, input.value);
    }
    window.removeEventListener(OUTLINE_BOARD_EVENT, this.onBoardChanged);
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.resize?.disconnect();
    this.resize = null;
    closeAllContextMenus();
    this.clearMark();
    this.host = null;
  }

  /** Builds the board again from the project and draws it, keeping each column list's scroll position. */
  refresh(): void {
    const project = store.currentProject();
    if (!this.host || !project) return;
    this.saveScroll();
    this.columns = buildBoard(project);
    this.nodes = new Map();
    const index = (n: CardNode) => { this.nodes.set(n.card.id, n); n.children.forEach(index); };
    for (const col of this.columns) col.roots.forEach(index);
    if (this.selectedId && !this.nodes.has(this.selectedId)) this.selectedId = null;
    if (this.renaming && !this.columns.some((c) => c.column.id === this.renaming!.columnId)) this.renaming = null;
    this.draw();
  }

  /** Draws the board as last built (a scroll or a collapse needs no new build). */
  private draw(): void {
    const host = this.host;
    if (!host) return;
    this.rows = new Map(this.columns.map((c) => [c.column.id, flattenRows(c.roots, this.collapsed)]));
    render(this.template(this.columns), host);
    const first = host.querySelector<HTMLElement>('.outline-column__list');
    if (first && !this.listHeight) this.listHeight = first.clientHeight;
    for (const list of host.querySelectorAll<HTMLElement>('.outline-column__list')) {
      const top = this.listScroll.get(list.dataset.columnId ?? '');
      if (top !== undefined && Math.abs(list.scrollTop - top) >= 1) list.scrollTop = top;
    }
    if (this.renaming && !this.renaming.focused) {
      const input = host.querySelector<HTMLInputElement>('.outline-column__rename');
      if (input) {
        this.renaming.focused = true;
        input.focus();
        input.select();
      }
    }
  }

  private saveScroll(): void {
    for (const list of this.host?.querySelectorAll<HTMLElement>('.outline-column__list') ?? []) {
      if (list.dataset.columnId) this.listScroll.set(list.dataset.columnId, list.scrollTop);
    }
  }

  private listScrolled(e: Event, columnId: string): void {
    const list = e.currentTarget as HTMLElement;
    this.listScroll.set(columnId, list.scrollTop);
    this.listHeight = list.clientHeight || this.listHeight;
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.draw();
    });
  }

  // ---- markup ------------------------------------------------------------------------------

  private template(columns: BoardColumnView[]): TemplateResult {
    const inPopout = pageParams().role.kind === 'module';
    return html`<div class="outline-module" id="outlineModule">
      <header class="module-header" data-vellam-drag-region>
        <h1 class="module-header__title">${MODULE_TITLE}</h1>
        ${inPopout ? nothing : modulePopoutButton('outline', 'outline-detach')}
        <span class="module-header__spacer"></span>
        <div class="outline-actions">
          <button type="button" class="vl-btn" id="outlineAddColumnBtn" @click=${() => void this.addColumnDialog()}>
            <i class="fa-solid fa-table-columns" aria-hidden="true"></i> 新增列</button>
          ${inPopout ? nothing : html`<button type="button" class="vl-btn" id="outlineToBodyBtn" @click=${() => void switchModule('novelBody')}>
            <i class="fa-solid fa-book-open" aria-hidden="true"></i> 前往正文</button>`}
        </div>
        ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
      </header>
      <div class="outline-body">
        ${this.editor()}
        <div class="outline-board" id="outlineBoard" @pointerdown=${(e: PointerEvent) => this.startPan(e)}
          @contextmenu=${(e: MouseEvent) => this.contextMenu(e)}>
          ${repeat(columns, (c) => c.column.id, (c) => this.columnCard(c))}
        </div>
      </div>
    </div>`;
  }

  private editor(): TemplateResult {
    const node = this.selectedId ? this.nodes.get(this.selectedId) : undefined;
    if (!node) {
      return html`<aside class="outline-editor" id="outlineEditor"><p class="outline-editor__empty">📝 点击条目编辑</p></aside>`;
    }
    const card = node.card;
    const save = () => {
      const host = this.host;
      const title = host?.querySelector<HTMLInputElement>('#outlineEditTitle')?.value ?? '';
      const summary = host?.querySelector<HTMLTextAreaElement>('#outlineEditSummary')?.value ?? '';
      outlineBoard.updateCard(card.id, { title, summary });
    };
    return html`<aside class="outline-editor" id="outlineEditor">${keyed(card.id, html`
      <label class="outline-editor__label" for="outlineEditTitle">📌 章节标题</label>
      <input id="outlineEditTitle" class="outline-editor__title" type="text" .value=${String(card.title ?? '')}>
      <label class="outline-editor__label" for="outlineEditSummary">📝 概要</label>
      <textarea id="outlineEditSummary" class="outline-editor__summary" .value=${String(card.summary ?? '')}></textarea>
      <div class="outline-editor__actions">
        <button type="button" class="vl-btn vl-btn--primary" id="outlineEditSave" @click=${save}>保存</button>
        <button type="button" class="vl-btn" id="outlineEditCancel" @click=${() => this.select(null)}>取消</button>
      </div>`)}
    </aside>`;
  }

  private columnCard(view: BoardColumnView): TemplateResult {
    const col = view.column;
    const renaming = this.renaming?.columnId === col.id;
    return html`<section class="outline-column" data-column-id=${col.id} style=${`width:${shownColumnWidth(col)}px`}
        @dragover=${(e: DragEvent) => this.dragOverColumn(e, col.id)} @dragleave=${(e: DragEvent) => this.dragLeave(e)}
        @drop=${(e: DragEvent) => this.dropOnColumn(e, col.id)}>
      <div class="outline-column__edge outline-column__edge--left" title="拖动左边缘调整本列宽度"
        @pointerdown=${(e: PointerEvent) => this.startResize(e, col.id, 'left')}></div>
      <div class="outline-column__head">
        <span class="outline-column__grip" draggable="true" title="拖动整列排序"
          @dragstart=${(e: DragEvent) => this.startColumnDrag(e, col.id)} @dragend=${() => this.endDrag()}>
          <i class="fa-solid fa-grip-vertical" aria-hidden="true"></i></span>
        ${renaming
          ? html`<input class="outline-column__rename" type="text" maxlength=${COLUMN_TITLE_MAX} .value=${col.title}
              @keydown=${(e: KeyboardEvent) => this.renameKey(e, col.id)} @blur=${(e: FocusEvent) => this.commitRename(col.id, e.target as HTMLInputElement)}>`
          : html`<span class="outline-column__title" title="双击编辑列名称" @dblclick=${() => this.startRename(col.id)}>${col.title}</span>`}
        <button type="button" class="outline-column__delete" title="删除列" aria-label="删除列"
          @click=${() => void this.deleteColumn(col.id)}><i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
      </div>
      ${this.list(col.id)}
      <button type="button" class="outline-column__add" @click=${() => outlineBoard.addCard(col.id)}>+ 新建章节</button>
      <div class="outline-column__edge outline-column__edge--right" title="拖动右边缘调整本列宽度"
        @pointerdown=${(e: PointerEvent) => this.startResize(e, col.id, 'right')}></div>
    </section>`;
  }

  /** A column's list: only the rows in view are drawn, between two spacers of the others' height. */
  private list(columnId: string): TemplateResult {
    const rows = this.rows.get(columnId) ?? [];
    const height = this.listHeight || window.innerHeight;
    const { start, end } = visibleRange(rows.length, this.listScroll.get(columnId) ?? 0, height);
    return html`<div class="outline-column__list" data-column-id=${columnId} @scroll=${(e: Event) => this.listScrolled(e, columnId)}>
      <div class="outline-column__spacer" style=${`height:${start * ROW_HEIGHT}px`}></div>
      ${repeat(rows.slice(start, end), (n) => n.card.id, (n) => this.row(n))}
      <div class="outline-column__spacer" style=${`height:${(rows.length - end) * ROW_HEIGHT}px`}></div>
    </div>`;
  }

  private row(node: CardNode): TemplateResult {
    const card = node.card;
    const open = !this.collapsed.has(card.id);
    const count = node.children.length;
    return html`<div class="outline-row ${this.selectedId === card.id ? 'is-selected' : ''}" data-id=${card.id}
        style=${`padding-left:${node.depth * ROW_INDENT + 4}px;height:${ROW_HEIGHT - ROW_GAP}px`} @click=${(e: MouseEvent) => this.rowClick(e, card.id)}
        @dragover=${(e: DragEvent) => this.dragOverRow(e, card.id)} @drop=${(e: DragEvent) => this.dropOnRow(e, card.id)}>
      <button type="button" class="outline-row__caret" tabindex="-1" ?disabled=${count === 0}
        aria-label=${count === 0 ? '' : open ? '折叠' : '展开'} @click=${() => this.toggle(card.id)}>
        ${count === 0 ? nothing : html`<i class=${open ? 'fa-solid fa-caret-down' : 'fa-solid fa-caret-right'} aria-hidden="true"></i>`}</button>
      <span class="outline-row__handle" draggable="true" title="拖动排序"
        @dragstart=${(e: DragEvent) => this.startItemDrag(e, card.id)} @dragend=${() => this.endDrag()}>
        <i class="fa-solid fa-grip-lines" aria-hidden="true"></i></span>
      <div class="outline-row__text">
        <div class="outline-row__title">📌 ${String(card.title ?? '')}</div>
        <div class="outline-row__summary">${String(card.summary ?? '')}</div>
      </div>
      ${count > 0 ? html`<span class="outline-row__badge">${count}</span>` : nothing}
      <button type="button" class="outline-row__delete" title="从看板移除" aria-label="从看板移除"
        @click=${() => void this.removeCard(card.id)}><i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
    </div>`;
  }

  // ---- selection and editing ---------------------------------------------------------------

  private select(id: string | null): void {
    this.selectedId = id;
    this.draw();
  }

  private rowClick(e: MouseEvent, id: string): void {
    if ((e.target as Element).closest('.outline-row__caret, .outline-row__handle, .outline-row__delete')) return;
    this.select(id);
  }

  private toggle(id: string): void {
    if (this.collapsed.has(id)) this.collapsed.delete(id);
    else this.collapsed.add(id);
    this.draw();
  }

  private async removeCard(id: string): Promise<void> {
    if (!(await showConfirm('将该条目从大纲看板移除？正文内容不受影响。').catch(() => false))) return;
    if (this.selectedId === id) this.selectedId = null;
    outlineBoard.removeCard(id);
  }

  private async addColumnDialog(): Promise<void> {
    const title = await showPrompt('在看板右侧增加一列', '', { title: '新增列', placeholder: '列标题', confirmText: '创建' }).catch(() => null);
    if (title?.trim()) outlineBoard.addColumn(title);
  }

  private async deleteColumn(columnId: string): Promise<void> {
    const columns = outlineBoard.columns();
    const column = columns.find((c) => c.id === columnId);
    if (!column) return;
    if (columns.length <= 1) {
      await showAlert('至少保留一列');
      return;
    }
    const ok = await showConfirm(`删除列「${column.title}」？该列下的所有内容也将一并删除。`, { danger: true }).catch(() => false);
    if (ok) outlineBoard.deleteColumn(columnId);
  }

  private startRename(columnId: string): void {
    this.renaming = { columnId, focused: false };
    this.draw();
  }

  private renameKey(e: KeyboardEvent, columnId: string): void {
    if (e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      this.commitRename(columnId, e.target as HTMLInputElement);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      this.renaming = null; // the blur that follows the redraw must not commit
      this.draw();
    }
  }

  private commitRename(columnId: string, input: HTMLInputElement): void {
    if (this.renaming?.columnId !== columnId) return;
    this.renaming = null;
    if (!outlineBoard.renameColumn(columnId, input.value)) this.draw();
  }

  // ---- context menus -----------------------------------------------------------------------

  private contextMenu(e: MouseEvent): void {
    const target = e.target as Element;
    if (target.closest('input, textarea')) return;
    e.preventDefault();
    const row = target.closest<HTMLElement>('.outline-row');
    const column = target.closest<HTMLElement>('.outline-column');
    if (row?.dataset.id) {
      const card = this.nodes.get(row.dataset.id)?.card;
      if (card) openDeleteMenu(e.clientX, e.clientY, String(card.title ?? ''), () => this.removeCard(card.id));
    } else if (column?.dataset.columnId && target.closest('.outline-column__head')) {
      const col = outlineBoard.columns().find((c) => c.id === column.dataset.columnId);
      if (col) openDeleteMenu(e.clientX, e.clientY, col.title, () => this.deleteColumn(col.id));
    } else if (column?.dataset.columnId) {
      const id = column.dataset.columnId;
      openContextMenu(e.clientX, e.clientY, [{ label: '新建章节', icon: 'fa-solid fa-plus', action: () => { outlineBoard.addCard(id); } }]);
    } else {
      openContextMenu(e.clientX, e.clientY, [{ label: '新建列', icon: 'fa-solid fa-table-columns', action: () => this.addColumnDialog() }]);
    }
  }

  // ---- dragging cards and columns ----------------------------------------------------------

  private setMark(el: HTMLElement | null, cls: string): void {
    if (this.mark?.el === el && this.mark?.cls === cls) return;
    this.clearMark();
    if (el) {
      el.classList.add(cls);
      this.mark = { el, cls };
    }
  }

  private clearMark(): void {
    this.mark?.el.classList.remove(this.mark.cls);
    this.mark = null;
  }

  private endDrag(): void {
    this.dragItem = null;
    this.dragColumnId = null;
    this.clearMark();
    document.querySelector('.outline-column-ghost')?.remove();
  }

  private startItemDrag(e: DragEvent, id: string): void {
    const node = this.nodes.get(id);
    if (!node || !e.dataTransfer) return;
    const banned = new Set<string>();
    const walk = (n: CardNode) => { banned.add(n.card.id); n.children.forEach(walk); };
    walk(node);
    this.dragItem = { id, banned };
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData(ITEM_TYPE, id);
    const row = (e.target as Element).closest<HTMLElement>('.outline-row');
    if (row) e.dataTransfer.setDragImage(row, 12, 12);
  }

  /** Upper half of a row: drop before it; lower half: drop as its child. */
  private rowDropKind(e: DragEvent, row: HTMLElement): 'before' | 'child' {
    const r = row.getBoundingClientRect();
    return e.clientY < r.top + r.height / 2 ? 'before' : 'child';
  }

  private dragOverRow(e: DragEvent, id: string): void {
    if (!this.dragItem) return; // a column drag: rows do not take it
    e.stopPropagation();
    if (this.dragItem.banned.has(id)) {
      this.clearMark();
      return;
    }
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    const row = e.currentTarget as HTMLElement;
    this.setMark(row, this.rowDropKind(e, row) === 'before' ? 'is-drop-before' : 'is-drop-child');
  }

  private dropOnRow(e: DragEvent, id: string): void {
    const drag = this.dragItem;
    if (!drag) return;
    e.preventDefault();
    e.stopPropagation();
    const kind = this.rowDropKind(e, e.currentTarget as HTMLElement);
    this.endDrag();
    if (drag.banned.has(id)) return;
    if (kind === 'child') this.collapsed.delete(id);
    outlineBoard.moveCard(drag.id, kind === 'before' ? { kind: 'before', targetId: id } : { kind: 'child', targetId: id });
  }

  private dragOverColumn(e: DragEvent, columnId: string): void {
    const target = e.target as Element;
    const section = e.currentTarget as HTMLElement;
    if (this.dragColumnId) {
      if (this.dragColumnId === columnId || target.closest('.outline-row')) {
        this.clearMark();
        return;
      }
      e.preventDefault();
      const r = section.getBoundingClientRect();
      this.setMark(section, e.clientX < r.left + r.width / 2 ? 'is-col-drop-before' : 'is-col-drop-after');
    } else if (this.dragItem) {
      const list = target.closest<HTMLElement>('.outline-column__list');
      if (!list || target.closest('.outline-row')) {
        this.clearMark();
        return;
      }
      e.preventDefault();
      this.setMark(list, 'is-drop-end');
    }
  }

  private dragLeave(e: DragEvent): void {
    const to = e.relatedTarget as Node | null;
    if (this.mark && (!to || !this.host?.contains(to))) this.clearMark();
  }

  private dropOnColumn(e: DragEvent, columnId: string): void {
    const target = e.target as Element;
    const section = e.currentTarget as HTMLElement;
    if (this.dragColumnId) {
      const dragged = this.dragColumnId;
      this.endDrag();
      if (dragged === columnId || target.closest('.outline-row')) return;
      e.preventDefault();
      const r = section.getBoundingClientRect();
      outlineBoard.moveColumn(dragged, columnId, e.clientX >= r.left + r.width / 2);
    } else if (this.dragItem) {
      const drag = this.dragItem;
      this.endDrag();
      if (!target.closest('.outline-column__list') || target.closest('.outline-row')) return;
      e.preventDefault();
      outlineBoard.moveCard(drag.id, { kind: 'column', columnId });
    }
  }

  private startColumnDrag(e: DragEvent, columnId: string): void {
    const section = (e.target as Element).closest<HTMLElement>('.outline-column');
    if (!section || !e.dataTransfer) return;
    this.dragColumnId = columnId;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData(COLUMN_TYPE, columnId);
    // A copy of the card follows the pointer, held where it was grabbed but kept off its edges.
    const r = section.getBoundingClientRect();
    const x = Math.min(Math.max(e.clientX - r.left, 8), Math.max(8, r.width - 8));
    const y = Math.min(Math.max(e.clientY - r.top, 16), Math.max(16, r.height - 8));
    const ghost = section.cloneNode(true) as HTMLElement;
    ghost.classList.add('outline-column-ghost');
    ghost.style.width = `${r.width}px`;
    ghost.style.height = `${r.height}px`;
    document.body.append(ghost);
    e.dataTransfer.setDragImage(ghost, x, y);
    setTimeout(() => ghost.remove(), 0);
  }

  // ---- resizing and panning ----------------------------------------------------------------

  private startResize(e: PointerEvent, columnId: string, side: 'left' | 'right'): void {
    if (e.button !== 0 || !this.host) return;
    e.preventDefault();
    e.stopPropagation();
    const board = this.host.querySelector<HTMLElement>('#outlineBoard');
    const sections = [...this.host.querySelectorAll<HTMLElement>('.outline-column')];
    const section = sections.find((s) => s.dataset.columnId === columnId);
    if (!board || !section) return;
    const widths = new Map<string, number>();
    for (const s of sections) widths.set(s.dataset.columnId ?? '', Math.max(MIN_COLUMN_WIDTH, Math.round(s.getBoundingClientRect().width)));
    const startWidth = widths.get(columnId) ?? MIN_COLUMN_WIDTH;
    const startX = e.clientX;
    const startRight = section.getBoundingClientRect().right;
    const boardLeft = board.getBoundingClientRect().left;
    let width = startWidth;
    const edge = e.currentTarget as HTMLElement;
    edge.setPointerCapture(e.pointerId);
    document.body.classList.add('outline-resizing');
    const move = (ev: PointerEvent) => {
      const next = side === 'right'
        ? Math.max(MIN_COLUMN_WIDTH, startWidth + (ev.clientX - startX))
        : Math.max(MIN_COLUMN_WIDTH, startRight - ev.clientX);
      if (side === 'left' && ev.clientX > boardLeft + MIN_COLUMN_WIDTH) board.scrollLeft += next - width;
      width = next;
      section.style.width = `${width}px`;
    };
    const up = () => {
      edge.removeEventListener('pointermove', move);
      edge.removeEventListener('pointerup', up);
      edge.removeEventListener('pointercancel', up);
      document.body.classList.remove('outline-resizing');
      widths.set(columnId, width);
      const index = sections.indexOf(section);
      outlineBoard.setColumnWidths(widths);
      if (side === 'left') this.scrollToColumnBefore(index);
    };
    edge.addEventListener('pointermove', move);
    edge.addEventListener('pointerup', up);
    edge.addEventListener('pointercancel', up);
  }

  /** After a left-edge resize: the column left of the resized one starts at the board's padding. */
  private scrollToColumnBefore(index: number): void {
    const board = this.host?.querySelector<HTMLElement>('#outlineBoard');
    if (!board) return;
    if (index <= 0) {
      board.scrollLeft = 0;
      return;
    }
    const prev = board.querySelectorAll<HTMLElement>('.outline-column')[index - 1];
    if (!prev) return;
    const pad = parseFloat(getComputedStyle(board).paddingLeft) || 0;
    board.scrollLeft += prev.getBoundingClientRect().left - board.getBoundingClientRect().left - pad;
  }

  private startPan(e: PointerEvent): void {
    if (e.button !== 0 || (e.target as Element).closest(NO_PAN)) return;
    const board = e.currentTarget as HTMLElement;
    const sx = e.clientX;
    const sy = e.clientY;
    const left = board.scrollLeft;
    const top = board.scrollTop;
    board.setPointerCapture(e.pointerId);
    board.classList.add('is-panning');
    const move = (ev: PointerEvent) => {
      board.scrollLeft = left - (ev.clientX - sx);
      board.scrollTop = top - (ev.clientY - sy);
    };
    const up = () => {
      board.classList.remove('is-panning');
      board.removeEventListener('pointermove', move);
      board.removeEventListener('pointerup', up);
      board.removeEventListener('pointercancel', up);
    };
    board.addEventListener('pointermove', move);
    board.addEventListener('pointerup', up);
    board.addEventListener('pointercancel', up);
  }
}
