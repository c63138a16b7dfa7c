/**
 * The draft tool window: the list of drafts the main window sends, with details, placing and
 * deleting, the merge button, a right-button marquee for batch actions, and the drag handle that
 * carries a draft onto the graph in the main window. The window owns no data: every action is a
 * request to the window that answers it.
 */
import { html, nothing, render } from 'lit-html';
import { scheduleLayoutPass } from '../../../platform';
import { CHANNEL, STATE_POLL_MS, readMainMessage, type DraftState, type ToolAction, type ToolMessage } from './protocol';
import { DraftSelection } from './selection';
import './char-draft.css';

export const EMPTY_LIST = '暂无待编辑角色。正文右键「新建角色」或智能归纳写入后会出现在此。';
const HINT_AFTER = '拖到关系图：放到相似角色上绑定合并，放到空白处新建角色卡。右键拖拽可框选多张卡片，松手后批量加入关系网或删除。本窗口可拖出主界面独立放置；位置与尺寸仅保存在本机。';
/** Unanswered requests before the tool asks as an orphan. */
const ORPHAN_AFTER = 2;

export class DraftToolWindow {
  private root: HTMLElement | null = null;
  private projectId: string | null = null;
  private channel: BroadcastChannel | null = null;
  private owner: string | null = null;
  private unanswered = 0;
  private state: DraftState | null = null;
  private readonly selection = new DraftSelection({
    rows: () => [...(this.root?.querySelectorAll<HTMLElement>('.cd-row') ?? [])],
    changed: () => this.draw(),
    menu: (x, y) => this.draw({ x, y }),
  });
  private menuAt: { x: number; y: number } | null = null;

  /**
   * Draws the tool into the root the shell gives it (at start and when the window's project
   * changes). The shell wires the pin button, the close button and the window controls.
   */
  render(root: HTMLElement, projectId: string): void {
    const first = this.root === null;
    this.root = root;
    if (this.projectId !== projectId) {
      this.projectId = projectId;
      this.owner = null;
      this.state = null;
      this.unanswered = 0;
    }
    if (first) this.start(root);
    this.draw();
    this.request();
  }

  private start(root: HTMLElement): void {
    if (typeof BroadcastChannel === 'function') {
      this.channel = new BroadcastChannel(CHANNEL);
      this.channel.onmessage = (e) => this.receive(e.data);
    }
    this.selection.attach(root);
    // Escape and a click outside close the batch menu before anything else sees them.
    window.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape' || !this.menuAt) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      this.closeMenu();
    }, true);
    window.addEventListener('pointerdown', (e) => {
      if (this.menuAt && !(e.target instanceof Element && e.target.closest('.cd-menu'))) this.closeMenu();
    }, true);
    setInterval(() => this.request(), STATE_POLL_MS);
  }

  private send(message: ToolMessage): void {
    try { this.channel?.postMessage(message); } catch (e) { console.warn('[char-draft] 发送失败', e); }
  }

  private request(): void {
    this.unanswered += 1;
    const orphan = this.unanswered > ORPHAN_AFTER;
    if (orphan) this.owner = null;
    this.send({ type: 'requestState', to: this.owner ?? undefined, orphan });
  }

  private receive(data: unknown): void {
    const m = readMainMessage(data);
    if (!m) return;
    if (this.owner && m.from !== this.owner) return;
    if (m.type === 'closed') return;
    this.owner = m.from;
    this.unanswered = 0;
    // While rows are selected or a marquee runs, only the marks follow the new list.
    if (this.selection.busy()) this.selection.prune(new Set(m.payload.rows.map((r) => r.id)));
    else this.state = m.payload;
    this.draw();
  }

  /** An action for the window that answers this tool; nothing while none has. */
  private act(message: ToolAction): void {
    if (!this.owner) return;
    this.send({ ...message, to: this.owner } as ToolMessage);
  }

  private deleteOne(id: string): void {
    if (!window.confirm('删除该待编辑角色？')) return;
    this.act({ type: 'batchDelete', ids: [id], confirmed: true });
  }

  private batch(kind: 'place' | 'delete'): void {
    const ids = this.selection.ids();
    this.menuAt = null;
    if (ids.length === 0) return;
    if (kind === 'delete') {
      const question = ids.length === 1 ? '删除该待编辑角色？' : `删除选中的 ${ids.length} 张待编辑角色？`;
      if (!window.confirm(question)) return;
      this.act({ type: 'batchDelete', ids, confirmed: true });
    } else {
      this.act({ type: 'batchPlace', ids });
    }
    this.selection.clear();
  }

  // ---- dragging a row onto the graph ----------------------------------------------------------

  private grip(e: PointerEvent, id: string): void {
    if (e.button !== 0) return;
    e.preventDefault();
    const handle = e.currentTarget as HTMLElement;
    try { handle.setPointerCapture(e.pointerId); } catch { /* a pointer the browser no longer tracks: moves still reach the handle */ }
    this.act({ type: 'draftDragBegin', draftId: id, screenX: e.screenX, screenY: e.screenY });
    const move = (ev: PointerEvent) => this.act({ type: 'draftDragMove', screenX: ev.screenX, screenY: ev.screenY });
    const up = (ev: PointerEvent) => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      this.act({ type: 'draftDragEnd', draftId: id, screenX: ev.screenX, screenY: ev.screenY });
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  }

  // ---- markup --------------------------------------------------------------------------------

  private draw(menuAt?: { x: number; y: number }): void {
    if (!this.root) return;
    if (menuAt) this.menuAt = menuAt;
    const s = this.state;
    const selected = new Set(this.selection.ids());
    const mergeTitle = !s || s.mergeDisabled ? '请先将虚线卡拖到相似角色上' : `一次性合并 ${s.mergeCount} 张已绑定的待编辑角色`;
    render(html`<div class="cd-tool"><header class="cd-header">
        <div id="charDraftToolDragHandle" class="cd-handle"><h1 class="cd-title">待编辑角色</h1></div>
        <button type="button" class="cd-icon-btn float-tool-pin-btn" title="置顶显示" aria-pressed="false">
          <i class="fa-solid fa-thumbtack" aria-hidden="true"></i></button>
        <button type="button" class="cd-icon-btn" id="charDraftToolClose" title="关闭" aria-label="关闭">
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
        <div id="charDraftChromeSlot" class="desktop-window-chrome-slot"></div>
      </header>
      <p class="cd-hint">按住左侧 <i class="fa-solid fa-grip-vertical" aria-hidden="true"></i> ${HINT_AFTER}</p>
      <div class="cd-bar">
        <button type="button" class="vl-btn" id="charDraftMergeBtn" ?disabled=${!s || s.mergeDisabled} title=${mergeTitle}
          @click=${() => this.act({ type: 'mergeAll' })}><i class="fa-solid fa-object-group" aria-hidden="true"></i> 合并卡片</button>
        <span class="cd-count">${s ? `${s.draftCount} 张` : ''}</span>
      </div>
      ${!s ? html`<p class="cd-empty">正在等待主窗口…</p>` : s.rows.length === 0 ? html`<p class="cd-empty">${EMPTY_LIST}</p>` : html`<ul class="cd-list">
        ${s.rows.map((r) => html`<li class="cd-row ${selected.has(r.id) ? 'is-selected' : ''}" data-draft-id=${r.id}>
          <span class="cd-grip" title="按住拖到关系图" @pointerdown=${(e: PointerEvent) => this.grip(e, r.id)}>
            <i class="fa-solid fa-grip-vertical" aria-hidden="true"></i></span>
          ${selected.has(r.id) ? html`<i class="fa-solid fa-check cd-mark" aria-hidden="true"></i>` : nothing}
          <span class="cd-name">${r.name}${r.target !== null ? html`<span class="cd-target"> → ${r.target}</span>` : nothing}</span>
          <span class="cd-actions">
            <button type="button" class="vl-btn vl-btn--ghost" data-action="edit" @click=${() => this.act({ type: 'edit', id: r.id })}>详情</button>
            <button type="button" class="vl-btn vl-btn--ghost" data-action="place" @click=${() => this.act({ type: 'place', id: r.id })}>加入关系网</button>
            <button type="button" class="vl-btn vl-btn--ghost cd-delete" data-action="delete" title="删除" aria-label="删除"
              @click=${() => this.deleteOne(r.id)}><i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
          </span>
        </li>`)}
      </ul>`}
      ${this.selection.marquee() ? html`<div class="cd-marquee" style=${this.selection.marqueeStyle()}></div>` : nothing}
      ${this.menuAt && selected.size > 0 ? this.menuTemplate(selected.size) : nothing}</div>`, this.root);
    scheduleLayoutPass();
  }

  private menuTemplate(count: number) {
    const at = this.menuAt!;
    const w = 180;
    const h = 120;
    const left = Math.max(4, Math.min(at.x, window.innerWidth - w - 4));
    const top = Math.max(4, Math.min(at.y, window.innerHeight - h - 4));
    const close = () => { this.menuAt = null; this.draw(); };
    return html`<div class="cd-menu vellam-context-menu" role="menu" style="left:${left}px;top:${top}px" @pointerdown=${(e: Event) => e.stopPropagation()}>
      <button type="button" role="menuitem" class="vellam-context-menu__item" @click=${() => this.batch('place')}>${count === 1 ? '加入关系网' : `批量加入关系网 (${count})`}</button>
      <button type="button" role="menuitem" class="vellam-context-menu__item is-danger" @click=${() => this.batch('delete')}>${count === 1 ? '删除' : `批量删除 (${count})`}</button>
      <button type="button" role="menuitem" class="vellam-context-menu__item" @click=${() => { this.selection.clear(); close(); }}>取消选择</button>
    </div>`;
  }

  /** Closes the batch menu (Escape, a click outside). */
  closeMenu(): void {
    if (!this.menuAt) return;
    this.menuAt = null;
    this.draw();
  }
}
