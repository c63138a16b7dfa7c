/**
 * The character tab as a relation graph: cards and relation lines on a canvas with zoom, pan,
 * drag, hold-to-link, the right-button marquee and menus, the quick popup, focus on one card,
 * the recent-chapters filter, fitting the view and the automatic arrangement.
 */
import { html, nothing, render } from 'lit-html';
import { migrateCharacterChangelogs, type Character, type Relation } from '../../../core/model';
import { modulePopoutButton, closeAllContextMenus, openContextMenu, pageParams, showAlert, showConfirm, showToast, type MenuItem } from '../../../core/shell';
import { store } from '../../../core/store';
import {
  CHARACTERS_EVENT, UNTITLED_CHAPTER_LABEL, addCharacter, bindAllFromProfiles, bindAllMessage, bookChapters, closeCharacterDetail,
  confirmDeleteCharacter, deleteCharacter, deleteRelation, findCharacter, growthEntries, linkCharacters, listCharacters, listRelations,
  nameOf, openCharacterDetail, openEditRelationDialog, otherEnd,
} from '../characters';
import { paint, type Scene } from './draw';
import { freshSeed, loadArrangeEngine } from './engine';
import {
  CLICK_DELAY_MS, DRAG_THRESHOLD, LINK_HOLD_MS, LINK_HOVER_PX, RANGES, RECENT_FILTER_KEY, cardAt, cardBox, centreOf, fitView, graphLines,
  freeSpot, hasPosition, lineAt, overlaps, placePopup, readRange, relatedSet, toGraph, toScreen, visibleCards, zoomAt, type Line, type Pt,
  type RecentRange, type Rect, type View,
} from './view';
import './graph.css';

export const MODULE_TITLE = '角色卡 · 关系图';
const POPUP_ENTRIES = 5;

/** What the draft tool lends the graph: its header button and the draft being dragged. */
export interface DraftToolLink {
  count(): number;
  isOpen(): boolean;
  open(): void;
  /** The graph tab opened: refresh the list and the button. */
  mounted(): void;
}

type Drag =
  | { kind: 'pan'; start: Pt; panX: number; panY: number; moved: boolean }
  | { kind: 'card'; id: string; start: Pt; origin: Pt; moved: boolean; closedPopup: boolean; wasOnly: boolean }
  | { kind: 'group'; id: string; start: Pt; origins: Map<string, Pt>; moved: boolean }
  | { kind: 'marquee'; start: Pt; current: Pt; active: boolean };

const storage = (): Storage | null => { try { return localStorage; } catch { return null; } };
const isTextField = (el: Element | null) =>
  !!el && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || (el as HTMLElement).isContentEditable);

export class RelationGraph {
  private host: HTMLElement | null = null;
  private canvas: HTMLCanvasElement | null = null;
  private ctx: CanvasRenderingContext2D | null = null;
  private resize: ResizeObserver | null = null;
  private width = 0;
  private height = 0;
  private ratio = 1;
  private view: View = { scale: 1, panX: 0, panY: 0 };
  private selection = new Set<string>();
  private primary: string | null = null;
  private popupId: string | null = null;
  private linkStart: string | null = null;
  private drag: Drag | null = null;
  private hover: { target: string; since: number; progress: number } | null = null;
  private clickTimer: ReturnType<typeof setTimeout> | null = null;
  private ignoreClick = false;
  private frame = 0;
  private rangeOpen = false;
  private range: RecentRange = 'all';
  private arranging = false;
  /** Set by the draft tool while a draft is dragged over the main window. */
  private draftDrag: { hover: string | null } | null = null;
  private draftTool: DraftToolLink | null = null;
  private readonly onChange = (e: Event) => this.refresh((e as CustomEvent<{ graph?: boolean }>).detail?.graph === true);
  private readonly onKey = (e: KeyboardEvent) => this.key(e);
  private readonly onOutside = (e: PointerEvent) => {
    if (this.rangeOpen && !(e.target instanceof Element && e.target.closest('.rg-range'))) {
      this.rangeOpen = false;
      this.renderChrome();
    }
  };

  setDraftTool(link: DraftToolLink | null): void {
    this.draftTool = link;
    this.renderChrome();
  }

  // ---- lifecycle -----------------------------------------------------------------------------

  mount(host: HTMLElement): void {
    this.host = host;
    this.selection.clear();
    this.primary = this.popupId = this.linkStart = null;
    this.drag = null;
    this.hover = null;
    this.range = readRange(storage());
    const project = store.currentProject();
    if (project && migrateCharacterChangelogs(project)) store.touchProject();
    render(this.frameTemplate(), host);
    this.canvas = host.querySelector<HTMLCanvasElement>('#characterGraphCanvas');
    this.ctx = this.canvas?.getContext('2d') ?? null;
    this.bindCanvas();
    this.resize = new ResizeObserver(() => this.sizeCanvas());
    const area = host.querySelector<HTMLElement>('.rg-stage');
    if (area) this.resize.observe(area);
    this.sizeCanvas();
    window.addEventListener(CHARACTERS_EVENT, this.onChange);
    document.addEventListener('keydown', this.onKey);
    document.addEventListener('pointerdown', this.onOutside, true);
    this.placeMissing();
    this.fit();
    this.renderChrome();
    this.draftTool?.mounted();
  }

  leave(): void {
    window.removeEventListener(CHARACTERS_EVENT, this.onChange);
    document.removeEventListener('keydown', this.onKey);
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.resize?.disconnect();
    this.resize = null;
    if (this.clickTimer) clearTimeout(this.clickTimer);
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    closeAllContextMenus();
    closeCharacterDetail();
    this.host = this.canvas = this.ctx = null;
  }

  isShowing(): boolean {
    return this.host !== null;
  }

  /** Records changed (here, in the detail page or another window). */
  refresh(refit = false): void {
    if (!this.host) return;
    const all = new Set(listCharacters().filter((c) => c.status !== 'draft').map((c) => c.id));
    for (const id of [...this.selection]) if (!all.has(id)) this.selection.delete(id);
    if (this.primary && !all.has(this.primary)) this.primary = null;
    if (this.popupId && !all.has(this.popupId)) this.popupId = null;
    if (this.linkStart && !findCharacter(this.linkStart)) this.linkStart = null;
    this.placeMissing();
    if (refit) this.fit();
    this.renderChrome();
    this.redraw();
  }

  // ---- the data on show -----------------------------------------------------------------------

  private chapters() {
    return bookChapters(store.currentProject()?.outlines);
  }

  private graphCards(): Character[] {
    return listCharacters().filter((c) => c.status !== 'draft');
  }

  visible(): Character[] {
    return visibleCards(listCharacters(), this.range, this.chapters());
  }

  private lines(cards: readonly Character[]): Line[] {
    return graphLines(cards, listRelations());
  }

  // ---- the canvas -----------------------------------------------------------------------------

  private sizeCanvas(): void {
    const stage = this.host?.querySelector<HTMLElement>('.rg-stage');
    if (!stage || !this.canvas) return;
    const rect = stage.getBoundingClientRect();
    const first = this.width === 0;
    this.width = Math.max(1, Math.round(rect.width));
    this.height = Math.max(1, Math.round(rect.height));
    this.ratio = window.devicePixelRatio || 1;
    this.canvas.width = Math.round(this.width * this.ratio);
    this.canvas.height = Math.round(this.height * this.ratio);
    this.canvas.style.width = `${this.width}px`;
    this.canvas.style.height = `${this.height}px`;
    if (first) this.fit();
    this.drawNow();
  }

  redraw(): void {
    if (this.frame || !this.ctx) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.drawNow();
    });
  }

  /** Paints at once (also what the drag benchmark times). */
  drawNow(): void {
    if (!this.ctx) return;
    const cards = this.visible();
    const lines = this.lines(cards);
    const boundIds = new Set<string>();
    const live = new Set(cards.map((c) => c.id));
    for (const d of listCharacters()) if (d.status === 'draft' && d.mergeTargetId && live.has(d.mergeTargetId)) boundIds.add(d.mergeTargetId);
    const only = this.selection.size === 1 ? [...this.selection][0] : null;
    const link = this.hover && this.drag?.kind === 'card' ? {
      from: findCharacter(this.drag.id), to: findCharacter(this.hover.target), progress: this.hover.progress,
    } : null;
    const scene: Scene = {
      view: this.view, width: this.width, height: this.height, cards, lines, selected: this.selection,
      focus: only ? { id: only, related: relatedSet(only, lines) } : null,
      draftHover: this.draftDrag?.hover ?? null,
      bound: boundIds,
      link: link?.from && link.to ? { from: link.from, to: link.to, progress: link.progress } : null,
      marquee: this.drag?.kind === 'marquee' && this.drag.active ? this.marqueeRect(this.drag.start, this.drag.current) : null,
    };
    paint(this.ctx, scene, this.ratio);
    this.positionPopup();
  }

  fit(): void {
    const v = fitView(this.visible(), this.width, this.height);
    if (v) this.view = v;
    this.redraw();
  }

  /** Cards without finite coordinates get a free spot first; the others are drawn meanwhile. */
  private placeMissing(): void {
    const cards = this.graphCards();
    if (cards.every(hasPosition)) return;
    void loadArrangeEngine().then((r) => {
      if (!r.ok) {
        showToast(r.error, 'error');
        return;
      }
      const current = this.graphCards();
      if (current.every(hasPosition)) return;
      const flat = current.flatMap((c) => (hasPosition(c) ? [Number(c.x), Number(c.y)] : [NaN, NaN]));
      const out = r.engine.placeMissing(flat, this.width, this.height, this.view.scale, freshSeed());
      current.forEach((c, i) => {
        if (hasPosition(c)) return;
        c.x = out[2 * i];
        c.y = out[2 * i + 1];
      });
      store.touchProject();
      this.fit();
    });
  }

  // ---- pointer -------------------------------------------------------------------------------

  private point(e: MouseEvent): Pt {
    const r = this.canvas!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  /** The graph point under a window point, or null outside the canvas. */
  graphPointAt(clientX: number, clientY: number): Pt | null {
    if (!this.canvas) return null;
    const r = this.canvas.getBoundingClientRect();
    const p = { x: clientX - r.left, y: clientY - r.top };
    if (p.x < 0 || p.y < 0 || p.x > r.width || p.y > r.height) return null;
    return toGraph(this.view, p);
  }

  /** The visible card under a window point. */
  cardAtClient(clientX: number, clientY: number): Character | null {
    if (!this.canvas) return null;
    const r = this.canvas.getBoundingClientRect();
    return cardAt(this.view, this.visible(), { x: clientX - r.left, y: clientY - r.top });
  }

  /** A draft drag from the tool: the card under it is marked; null ends the drag. */
  setDraftDrag(hover: string | null | undefined): void {
    this.draftDrag = hover === undefined ? null : { hover };
    this.redraw();
  }

  private bindCanvas(): void {
    const c = this.canvas;
    if (!c) return;
    c.addEventListener('pointerdown', (e) => this.down(e));
    c.addEventListener('pointermove', (e) => this.move(e));
    c.addEventListener('pointerup', (e) => this.up(e));
    c.addEventListener('pointercancel', () => { this.drag = null; this.hover = null; this.redraw(); });
    c.addEventListener('dblclick', (e) => this.dblclick(e));
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.view = zoomAt(this.view, e.deltaY > 0 ? 0.9 : 1.1, this.point(e));
      this.redraw();
    }, { passive: false });
  }

  private down(e: PointerEvent): void {
    if (this.draftDrag) return;
    const p = this.point(e);
    this.canvas?.setPointerCapture?.(e.pointerId);
    if (e.button === 2) {
      this.drag = { kind: 'marquee', start: p, current: p, active: false };
      return;
    }
    if (e.button !== 0) return;
    this.ignoreClick = false;
    const card = cardAt(this.view, this.visible(), p);
    if (!card) {
      this.drag = { kind: 'pan', start: p, panX: this.view.panX, panY: this.view.panY, moved: false };
      return;
    }
    if (this.linkStart && this.linkStart !== card.id) {
      const from = this.linkStart;
      this.linkStart = null;
      this.ignoreClick = true;
      void linkCharacters(from, card.id);
      return;
    }
    closeCharacterDetail();
    const onlySelected = this.selection.size === 1 && this.selection.has(card.id);
    if (!onlySelected) this.popupId = null;
    if (this.selection.size > 1 && this.selection.has(card.id)) {
      const origins = new Map<string, Pt>();
      for (const c of this.graphCards()) if (this.selection.has(c.id) && hasPosition(c)) origins.set(c.id, centreOf(c));
      this.drag = { kind: 'group', id: card.id, start: p, origins, moved: false };
    } else {
      this.selection = new Set([card.id]);
      this.primary = card.id;
      this.drag = { kind: 'card', id: card.id, start: p, origin: centreOf(card), moved: false, closedPopup: false, wasOnly: onlySelected };
    }
    this.renderChrome();
    this.redraw();
  }

  private move(e: PointerEvent): void {
    const d = this.drag;
    if (!d) return;
    const p = this.point(e);
    const dx = p.x - d.start.x;
    const dy = p.y - d.start.y;
    const far = Math.hypot(dx, dy) > DRAG_THRESHOLD;
    if (d.kind === 'marquee') {
      d.current = p;
      if (far) d.active = true;
      if (d.active) this.redraw();
      return;
    }
    if (d.kind === 'pan') {
      if (!d.moved && !far) return;
      d.moved = true;
      this.view = { ...this.view, panX: d.panX + dx, panY: d.panY + dy };
      this.redraw();
      return;
    }
    if (!d.moved && !far && d.kind === 'group') return;
    if (far) d.moved = true;
    if (d.kind === 'group') {
      for (const c of this.graphCards()) {
        const o = d.origins.get(c.id);
        if (!o) continue;
        c.x = o.x + dx / this.view.scale;
        c.y = o.y + dy / this.view.scale;
      }
      this.redraw();
      return;
    }
    const card = findCharacter(d.id);
    if (!card) return;
    card.x = d.origin.x + dx / this.view.scale;
    card.y = d.origin.y + dy / this.view.scale;
    if (!d.closedPopup && Math.hypot(dx, dy) > 0.5) {
      d.closedPopup = true;
      if (this.popupId) {
        this.popupId = null;
        this.renderChrome();
      }
    }
    this.trackLinkTarget(card);
    this.redraw();
  }

  private trackLinkTarget(card: Character): void {
    const at = toScreen(this.view, centreOf(card));
    const target = this.visible().find((c) => c.id !== card.id && hasPosition(c)
      && Math.hypot(toScreen(this.view, centreOf(c)).x - at.x, toScreen(this.view, centreOf(c)).y - at.y) <= LINK_HOVER_PX);
    if (!target) {
      this.hover = null;
      return;
    }
    if (this.hover?.target !== target.id) this.hover = { target: target.id, since: performance.now(), progress: 0 };
    this.tickRing();
  }

  private tickRing(): void {
    const h = this.hover;
    if (!h) return;
    h.progress = Math.min(1, (performance.now() - h.since) / LINK_HOLD_MS);
    this.redraw();
    if (h.progress < 1) requestAnimationFrame(() => { if (this.hover === h) this.tickRing(); });
  }

  private up(e: PointerEvent): void {
    const d = this.drag;
    this.drag = null;
    if (!d) return;
    const p = this.point(e);
    if (d.kind === 'marquee') {
      if (d.active) this.selectIn(this.marqueeRect(d.start, p));
      this.openMenu(e, p);
      this.redraw();
      return;
    }
    if (d.kind === 'pan') {
      if (d.moved) this.ignoreClick = true;
      else this.scheduleClick(p);
      return;
    }
    if (d.kind === 'card' && this.hover && this.hover.progress >= 1) {
      const card = findCharacter(d.id);
      const target = this.hover.target;
      this.hover = null;
      if (card) {
        card.x = d.origin.x;
        card.y = d.origin.y;
      }
      this.ignoreClick = true;
      this.redraw();
      void linkCharacters(d.id, target);
      return;
    }
    this.hover = null;
    if (d.moved) {
      this.ignoreClick = true;
      store.touchProject();
      this.redraw();
      return;
    }
    if (d.kind === 'group') {
      for (const c of this.graphCards()) {
        const o = d.origins.get(c.id);
        if (o) { c.x = o.x; c.y = o.y; }
      }
      return;
    }
    // A press that selected the card was the whole click; on the only selected card the click toggles the popup.
    if (d.wasOnly) this.scheduleClick(p);
  }

  private scheduleClick(p: Pt): void {
    if (this.ignoreClick) return;
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.clickTimer = setTimeout(() => {
      this.clickTimer = null;
      this.click(p);
    }, CLICK_DELAY_MS);
  }

  private click(p: Pt): void {
    const card = cardAt(this.view, this.visible(), p);
    if (card) {
      if (this.selection.size === 1 && this.selection.has(card.id)) this.popupId = this.popupId === card.id ? null : card.id;
    } else {
      this.popupId = null;
      this.selection.clear();
      this.primary = null;
    }
    this.renderChrome();
    this.redraw();
  }

  private dblclick(e: MouseEvent): void {
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.clickTimer = null;
    if (this.ignoreClick) return;
    const card = cardAt(this.view, this.visible(), this.point(e));
    if (card) openCharacterDetail(card.id);
  }

  private marqueeRect(a: Pt, b: Pt): Rect {
    return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
  }

  private selectIn(r: Rect): void {
    const hit = this.visible().filter((c) => hasPosition(c) && overlaps(cardBox(this.view, c), r));
    this.selection = new Set(hit.map((c) => c.id));
    this.primary = hit.length === 1 ? hit[0].id : null;
    this.popupId = null;
    this.renderChrome();
  }

  // ---- menus and keys ---------------------------------------------------------------------------

  private openMenu(e: MouseEvent, p: Pt): void {
    const items: MenuItem[] = [];
    const card = cardAt(this.view, this.visible(), p);
    if (this.selection.size > 1) {
      items.push(
        { label: `批量删除 (${this.selection.size})`, icon: 'fa-solid fa-trash-can', danger: true, action: () => this.batchDelete() },
        { label: '取消选择', icon: 'fa-solid fa-xmark', action: () => { this.selection.clear(); this.primary = null; this.redraw(); } },
      );
    } else if (card) {
      this.selection = new Set([card.id]);
      this.primary = card.id;
      this.redraw();
      items.push(
        { label: '设为链接起点', icon: 'fa-solid fa-link', action: () => this.setLinkStart(card) },
        { label: '角色详情', icon: 'fa-solid fa-id-card', action: () => openCharacterDetail(card.id) },
        { separator: true },
        { label: '删除角色', icon: 'fa-solid fa-trash-can', danger: true, action: () => this.deleteOne(card.id) },
      );
    } else {
      const line = lineAt(this.view, this.lines(this.visible()), p);
      if (line) {
        const first = nameOf(line.a);
        const second = nameOf(line.b);
        const label = String(line.relation.label ?? '').trim() || '关系';
        items.push(
          { label: `${first} ↔ ${second} · ${label}`, disabled: true, action: () => undefined },
          { label: '修改关系', icon: 'fa-solid fa-pen', action: () => { if (line.relation.id) openEditRelationDialog(line.relation.id); } },
          { label: '解除关系', icon: 'fa-solid fa-link-slash', danger: true, action: () => this.unlink(line.relation, first, second) },
        );
      } else {
        const at = toGraph(this.view, p);
        items.push({ label: '新建角色卡', icon: 'fa-solid fa-user-plus', action: () => { addCharacter({ x: at.x, y: at.y }); } });
      }
    }
    openContextMenu(e.clientX, e.clientY, items);
  }

  private setLinkStart(card: Character): void {
    this.linkStart = card.id;
    void showAlert(`已选择「${nameOf(card)}」作为链接起点，左键点击另一个角色完成链接`).catch(() => undefined);
  }

  private async unlink(r: Relation, first: string, second: string): Promise<void> {
    const ok = await showConfirm(`解除「${first}」与「${second}」的关系？`, { danger: true, confirmText: '解除' }).catch(() => false);
    if (ok && r.id) deleteRelation(r.id);
  }

  private deleteOne(id: string): void {
    void confirmDeleteCharacter(id, () => {
      this.selection.delete(id);
      if (this.popupId === id) this.popupId = null;
      if (this.linkStart === id) this.linkStart = null;
    });
  }

  private async batchDelete(): Promise<void> {
    const ids = [...this.selection];
    if (ids.length < 2) return;
    const ok = await showConfirm(`确定删除选中的 ${ids.length} 个角色及其所有关系？`, { danger: true, confirmText: '删除' }).catch(() => false);
    if (!ok) return;
    closeCharacterDetail();
    for (const id of ids) {
      const c = findCharacter(id);
      if (c && c.status !== 'draft') deleteCharacter(id);
    }
    this.selection.clear();
    this.primary = null;
    this.popupId = null;
    if (this.linkStart && !findCharacter(this.linkStart)) this.linkStart = null;
    this.renderChrome();
    this.redraw();
  }

  private key(e: KeyboardEvent): void {
    if (!this.host || (e.key !== 'Delete' && e.key !== 'Backspace')) return;
    if (this.selection.size < 2 || isTextField(document.activeElement)) return;
    e.preventDefault();
    void this.batchDelete();
  }

  // ---- header actions ----------------------------------------------------------------------------

  private async arrange(): Promise<void> {
    const cards = this.graphCards();
    if (cards.length === 0) {
      showToast('关系网上暂无角色卡');
      return;
    }
    if (this.arranging) return;
    this.arranging = true;
    try {
      const r = await loadArrangeEngine();
      if (!r.ok) {
        void showAlert(r.error, { danger: true }).catch(() => undefined);
        return;
      }
      const current = this.graphCards();
      const index = new Map(current.map((c, i) => [c.id, i]));
      const links: number[] = [];
      for (const rel of listRelations()) {
        const s = index.get(rel.sourceId);
        const t = index.get(rel.targetId);
        if (s !== undefined && t !== undefined) links.push(s, t);
      }
      const out = r.engine.arrange(current.length, links, this.width, this.height, this.view.scale, freshSeed());
      current.forEach((c, i) => {
        c.x = out[2 * i];
        c.y = out[2 * i + 1];
      });
      store.touchProject();
      this.fit();
      showToast(`已随机排布 ${current.length} 张角色卡，关系线已尽量展开`);
    } finally {
      this.arranging = false;
    }
  }

  private chooseRange(value: RecentRange): void {
    this.range = value;
    try { localStorage.setItem(RECENT_FILTER_KEY, value); } catch { /* the choice lasts until the tab closes */ }
    const shown = new Set(this.visible().map((c) => c.id));
    for (const id of [...this.selection]) if (!shown.has(id)) this.selection.delete(id);
    if (this.primary && !shown.has(this.primary)) this.primary = null;
    if (this.popupId && !shown.has(this.popupId)) this.popupId = null;
    this.rangeOpen = false;
    this.renderChrome();
    this.redraw();
  }

  private addCard(): void {
    // in the middle of the view, beside the cards already there rather than on top of one
    const at = toGraph(this.view, { x: this.width / 2, y: this.height / 2 });
    const spot = freeSpot(this.graphCards(), at);
    addCharacter({ x: spot.x, y: spot.y });
  }

  // ---- markup ---------------------------------------------------------------------------------

  private frameTemplate() {
    return html`<div class="rg-module" id="characterModule">
      <header class="module-header" data-vellam-drag-region></header>
      <div class="rg-stage"><canvas id="characterGraphCanvas" class="rg-canvas"></canvas><div class="rg-overlay"></div></div>
    </div>`;
  }

  /** The header, the display-range menu and the popup: everything but the canvas. */
  renderChrome(): void {
    if (!this.host) return;
    const header = this.host.querySelector<HTMLElement>('.module-header');
    const overlay = this.host.querySelector<HTMLElement>('.rg-overlay');
    if (header) render(this.headerTemplate(), header);
    if (overlay) render(html`${this.rangeTemplate()}${this.popupTemplate()}`, overlay);
    this.positionPopup();
  }

  private headerTemplate() {
    const inPopout = pageParams().role.kind === 'module';
    const drafts = this.draftTool?.count() ?? 0;
    const open = this.draftTool?.isOpen() ?? false;
    return html`<h1 class="module-header__title">${MODULE_TITLE}</h1>
      ${inPopout ? nothing : modulePopoutButton('character', 'char-detach')}
      <span class="module-header__spacer"></span>
      <div class="char-actions">
        <button type="button" class="vl-btn ${open ? 'is-active' : ''}" id="characterDraftToolBtn" title="打开待编辑角色独立窗口"
          @click=${() => (drafts === 0 || !this.draftTool ? showToast('暂无待编辑角色') : this.draftTool.open())}>
          <i class="fa-solid fa-user-pen" aria-hidden="true"></i> 待编辑角色
          <span class="char-badge" ?hidden=${drafts === 0}>${drafts}</span></button>
        <button type="button" class="vl-btn" id="characterBindAllBtn" title="根据各角色简介，绑定关系网中已有角色卡的关系"
          @click=${() => { const r = bindAllFromProfiles(); if (r) showToast(bindAllMessage(r)); }}>
          <i class="fa-solid fa-link" aria-hidden="true"></i> 一键绑定关系</button>
        <button type="button" class="vl-btn" id="characterArrangeBtn" title="随机散开排布，尽量拉长关系线、避免卡片重叠"
          @click=${() => void this.arrange()}><i class="fa-solid fa-shuffle" aria-hidden="true"></i> 整理卡片</button>
        <button type="button" class="vl-btn" id="characterAddBtn" @click=${() => this.addCard()}>
          <i class="fa-solid fa-user-plus" aria-hidden="true"></i> 新增角色</button>
        <button type="button" class="vl-btn" id="characterFitBtn" @click=${() => this.fit()}>
          <i class="fa-solid fa-expand" aria-hidden="true"></i> 重置视图</button>
      </div>
      ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}`;
  }

  private rangeTemplate() {
    const current = RANGES.find((r) => r.value === this.range) ?? RANGES[0];
    return html`<div class="rg-range">
      <button type="button" class="rg-range__trigger" id="characterRangeBtn" title="筛选关系网显示的角色"
        @click=${() => { this.rangeOpen = !this.rangeOpen; this.renderChrome(); }}>
        <i class="fa-solid fa-filter" aria-hidden="true"></i> ${current.label} <i class="fa-solid fa-caret-down" aria-hidden="true"></i></button>
      ${this.rangeOpen ? html`<div class="rg-range__panel" role="menu">
          <div class="rg-range__head">显示范围</div>
          ${RANGES.map((r) => html`<button type="button" role="menuitemradio" aria-checked=${r.value === this.range ? 'true' : 'false'}
              class="rg-range__item ${r.value === this.range ? 'is-current' : ''}" data-range=${r.value}
              @click=${() => this.chooseRange(r.value)}>${r.label}</button>`)}
        </div>` : nothing}
    </div>`;
  }

  private popupTemplate() {
    const c = this.popupId ? findCharacter(this.popupId) : undefined;
    if (!c) return nothing;
    const chapters = this.chapters();
    const log = Array.isArray(c.changelog) && c.changelog.length > 0 ? c.changelog : growthEntries(c.description, chapters);
    const names = new Map(listCharacters().map((x) => [x.id, nameOf(x)]));
    const rels = listRelations().filter((r) => r.sourceId === c.id || r.targetId === c.id).map((r) => {
      const label = String(r.label ?? '').trim();
      const other = names.get(otherEnd(r, c.id));
      return other !== undefined ? `${other} (${label || '关系'})` : label || '未知关系';
    });
    const stop = (e: Event) => e.stopPropagation();
    return html`<div class="rg-popup" id="characterQuickPopup" @pointerdown=${stop} @wheel=${stop} @contextmenu=${(e: Event) => { e.stopPropagation(); e.preventDefault(); }}>
      <h3 class="rg-popup__name">${nameOf(c) || '未命名'}</h3>
      <dl class="rg-popup__rows">
        <dt>所属</dt><dd>${String(c.affiliation ?? '')}</dd>
        <dt>能力</dt><dd>${String(c.abilities ?? '')}</dd>
        <dt>简介</dt><dd class="rg-popup__desc">${String(c.description ?? '')}</dd>
      </dl>
      ${log.length > 0 ? html`<h4 class="rg-popup__head">成长记录（按章节）</h4>
        ${log.slice(0, POPUP_ENTRIES).map((e) => html`<details class="rg-popup__entry">
          <summary>📖 ${String(e?.chapterTitle ?? '').trim() || UNTITLED_CHAPTER_LABEL} · ${String(e?.summary ?? '').trim() || '更新'}</summary>
          <p>${String(e?.description ?? '')}</p></details>`)}
        ${log.length > POPUP_ENTRIES ? html`<p class="rg-popup__more">还有 ${log.length - POPUP_ENTRIES} 条历史记录，双击打开角色详情页</p>` : nothing}` : nothing}
      <p class="rg-popup__rels">关系：${rels.length > 0 ? rels.join(', ') : '无'}</p>
      <div class="rg-popup__actions">
        <button type="button" class="vl-btn vl-btn--danger" @click=${() => this.deleteOne(c.id)}>删除角色</button>
        <button type="button" class="vl-btn" @click=${() => { this.popupId = null; this.renderChrome(); }}>关闭</button>
      </div>
    </div>`;
  }

  private positionPopup(): void {
    const el = this.host?.querySelector<HTMLElement>('#characterQuickPopup');
    const c = this.popupId ? findCharacter(this.popupId) : undefined;
    if (!el || !c || !hasPosition(c)) return;
    const at = placePopup(cardBox(this.view, c), { width: el.offsetWidth, height: el.offsetHeight }, { width: this.width, height: this.height });
    el.style.transform = `translate(${Math.round(at.x)}px, ${Math.round(at.y)}px)`;
  }
}
