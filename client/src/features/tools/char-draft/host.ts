/**
 * The draft tool as the window with the graph runs it: the tool window opened and closed as
 * drafts come and go, the state sent to it, its requests carried out on the open project, and a
 * draft dragged from the tool onto the graph. Only the window that opened the tool (or, for a
 * tool left without one, the main window it adopts) acts on its messages.
 */
import { html, render } from 'lit-html';
import { closeToolWindow, isToolWindowOpen, noteToolWindowClosed, openToolWindow } from '../../../platform';
import { pageParams, showAlert, showConfirm, showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { CHARACTERS_EVENT, charactersOf, isDraft, nameOf, openCharacterDetail } from '../../bible/characters';
import { relationGraph, type DraftToolLink } from '../../bible/relation-graph';
import {
  bindDraft, deleteDrafts, draftRows, dropDraftAsCard, mergeBoundDrafts, mergeMessage, placeDrafts, repairDraftNames,
} from './drafts';
import { CHANNEL, readToolMessage, type DraftState, type MainMessage, type ToolMessage } from './protocol';

export const NO_DRAFTS_TOAST = '暂无待编辑角色';
export const MERGE_FIRST = '请先将虚线卡拖到相似角色上';
const GHOST_ID = 'charDraftDragGhost';

const windowId = (): string => {
  try { return crypto.randomUUID(); } catch { return `w${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`; }
};

export class DraftToolHost implements DraftToolLink {
  readonly id = windowId();
  private channel: BroadcastChannel | null = null;
  /** This window opened the tool (or adopted it) and answers it. */
  private owner = false;
  private lastSeen = 0;
  private drag: { draftId: string; name: string } | null = null;

  start(): void {
    if (typeof BroadcastChannel === 'function') {
      this.channel = new BroadcastChannel(CHANNEL);
      this.channel.onmessage = (e) => this.receive(e.data);
    }
    window.addEventListener(CHARACTERS_EVENT, () => this.refreshList());
    relationGraph().setDraftTool(this);
  }

  // ---- the graph's button ---------------------------------------------------------------------

  count(): number {
    const p = store.currentProject();
    return p ? charactersOf(p).filter(isDraft).length : 0;
  }

  isOpen(): boolean {
    return this.owner && isToolWindowOpen('char-draft');
  }

  mounted(): void {
    this.lastSeen = this.count();
    this.refreshList();
  }

  async open(): Promise<void> {
    const r = await openToolWindow('char-draft', {
      projectId: store.currentProjectId,
      sendState: () => this.sendState(),
      onExternallyClosed: () => { this.owner = false; relationGraph().renderChrome(); },
    });
    if (!r.ok) {
      void showAlert(r.message, { danger: true }).catch(() => undefined);
      return;
    }
    this.owner = true;
    relationGraph().renderChrome();
  }

  async close(): Promise<void> {
    if (!this.owner) return;
    this.owner = false;
    await closeToolWindow('char-draft');
    relationGraph().renderChrome();
  }

  // ---- the list -------------------------------------------------------------------------------

  state(): DraftState {
    const p = store.currentProject();
    const rows = p ? draftRows(p) : [];
    const mergeCount = rows.filter((r) => r.target !== null).length;
    return { rows, mergeDisabled: mergeCount === 0, mergeCount, draftCount: rows.length, selectedDraftIds: [] };
  }

  private post(message: MainMessage): void {
    try { this.channel?.postMessage(message); } catch (e) { console.warn('[char-draft] 发送状态失败', e); }
  }

  sendState(): void {
    if (this.owner) this.post({ type: 'state', from: this.id, payload: this.state() });
  }

  /**
   * After any change of the cast: repair draft names (saved without stamping the project as
   * edited), update the button, open or close the tool as drafts come and go, send the state.
   */
  refreshList(): void {
    const p = store.currentProject();
    if (p && repairDraftNames(p)) store.saveProjects();
    const graph = relationGraph();
    if (graph.isShowing()) {
      const n = this.count();
      if (n === 0) {
        this.lastSeen = 0;
        if (this.owner) void this.close();
      } else if (n > this.lastSeen) {
        this.lastSeen = n;
        if (!this.isOpen()) void this.open();
      } else {
        this.lastSeen = n;
      }
      graph.renderChrome();
    }
    this.sendState();
  }

  // ---- requests from the tool -------------------------------------------------------------------

  private acceptsRequest(m: Extract<ToolMessage, { type: 'requestState' }>): boolean {
    if (m.to) return m.to === this.id;
    // A tool whose opener is gone asks as an orphan: the main window takes it over.
    return this.owner || (m.orphan === true && pageParams().role.kind === 'main' && store.currentProjectId !== null);
  }

  receive(data: unknown): void {
    const m = readToolMessage(data);
    if (!m) return;
    if (m.type === 'requestState') {
      if (!this.acceptsRequest(m)) return;
      this.owner = true;
      this.sendState();
      return;
    }
    if (m.type === 'closed') {
      if (!this.owner || (m.to && m.to !== this.id)) return;
      this.owner = false;
      noteToolWindowClosed('char-draft');
      this.endDrag();
      relationGraph().renderChrome();
      return;
    }
    if (m.to !== this.id) return;
    void this.act(m);
  }

  private changed(): void {
    store.touchProject();
    window.dispatchEvent(new CustomEvent(CHARACTERS_EVENT));
  }

  private async act(m: Exclude<ToolMessage, { type: 'requestState' | 'closed' }>): Promise<void> {
    const p = store.currentProject();
    if (!p) return;
    switch (m.type) {
      case 'edit':
        if (charactersOf(p).some((c) => c.id === m.id && isDraft(c))) openCharacterDetail(m.id);
        return;
      case 'place':
        if (placeDrafts(p, [m.id]).length > 0) this.changed();
        return;
      case 'batchPlace': {
        const placed = placeDrafts(p, m.ids);
        if (placed.length === 0) return;
        this.changed();
        showToast(`已将 ${placed.length} 张角色卡加入关系网`);
        return;
      }
      case 'delete':
      case 'batchDelete': {
        const ids: string[] = m.type === 'batchDelete' ? m.ids : [m.id];
        const live = ids.filter((id) => charactersOf(p).some((c) => c.id === id && isDraft(c)));
        if (live.length === 0) return;
        const confirmed = m.type === 'batchDelete' && m.confirmed;
        const question = live.length === 1 ? '删除该待编辑角色？' : `删除选中的 ${live.length} 张待编辑角色？`;
        if (!confirmed && !(await showConfirm(question, { danger: true, confirmText: '删除' }).catch(() => false))) return;
        if (deleteDrafts(p, live) > 0) this.changed();
        return;
      }
      case 'mergeAll': {
        if (!charactersOf(p).some((c) => isDraft(c) && c.mergeTargetId)) {
          showToast(MERGE_FIRST);
          return;
        }
        const r = mergeBoundDrafts(p);
        this.changed();
        showToast(mergeMessage(r), r.merged > 0 ? 'info' : 'error');
        return;
      }
      case 'draftDragBegin': {
        const d = charactersOf(p).find((c) => c.id === m.draftId && isDraft(c));
        if (!d) return;
        this.drag = { draftId: d.id, name: nameOf(d) || '未命名' };
        this.moveDrag(m.screenX, m.screenY);
        return;
      }
      case 'draftDragMove':
        this.moveDrag(m.screenX, m.screenY);
        return;
      case 'draftDragEnd':
        this.dropDrag(m.draftId, m.screenX, m.screenY);
    }
  }

  // ---- dragging a draft onto the graph -----------------------------------------------------------

  /** A screen point in this window's coordinates (the page area sits at the bottom of the window frame). */
  private client(screenX: number, screenY: number): { x: number; y: number } {
    const frameX = Math.max(0, (window.outerWidth - window.innerWidth) / 2);
    const frameY = Math.max(0, window.outerHeight - window.innerHeight - frameX);
    return { x: screenX - window.screenX - frameX, y: screenY - window.screenY - frameY };
  }

  private moveDrag(screenX: number, screenY: number): void {
    if (!this.drag) return;
    const at = this.client(screenX, screenY);
    let ghost = document.getElementById(GHOST_ID);
    if (!ghost) {
      ghost = Object.assign(document.createElement('div'), { id: GHOST_ID, className: 'char-draft-ghost' });
      document.body.append(ghost);
    }
    render(html`<i class="fa-solid fa-user-pen" aria-hidden="true"></i> ${this.drag.name}`, ghost);
    ghost.style.transform = `translate(${Math.round(at.x + 10)}px, ${Math.round(at.y + 10)}px)`;
    relationGraph().setDraftDrag(relationGraph().cardAtClient(at.x, at.y)?.id ?? null);
  }

  private endDrag(): void {
    this.drag = null;
    document.getElementById(GHOST_ID)?.remove();
    relationGraph().setDraftDrag(undefined);
  }

  private dropDrag(draftId: string, screenX: number, screenY: number): void {
    const drag = this.drag;
    this.endDrag();
    const p = store.currentProject();
    if (!p || !drag || drag.draftId !== draftId) return;
    const at = this.client(screenX, screenY);
    const graph = relationGraph();
    const point = graph.graphPointAt(at.x, at.y);
    if (!point) return;
    const card = graph.cardAtClient(at.x, at.y);
    if (card) {
      const bound = bindDraft(p, draftId, card.id);
      if (!bound) return;
      this.changed();
      showToast(`「${nameOf(bound.draft)}」已绑定合并至「${nameOf(bound.target)}」`);
      return;
    }
    const placed = dropDraftAsCard(p, draftId, point);
    if (!placed) return;
    this.changed();
    showToast(`「${nameOf(placed)}」已加入关系网`);
  }
}
