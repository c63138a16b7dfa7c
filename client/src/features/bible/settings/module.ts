/**
 * The `setting` module view: header buttons, the editor panel on the left, and on the right the
 * draft list, the tree and the drop zone for the top level. Drawn with lit-html from the project's
 * entries after every change; selection and collapsed records live in memory for the page.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import {
  modulePopoutButton,
  closeAllContextMenus, getCurrentModule, openContextMenu, openDeleteMenu, pageParams, showConfirm,
} from '../../../core/shell';
import type { SettingEntry } from '../../../core/model';
import { fitTextArea } from './autogrow';
import { closeSettingDialog, openSettingDialog } from './dialog';
import { RowDrag, type DropTarget } from './drag';
import { ROW_PX, rowWindow, sameWindow, type RowWindow } from './row-window';
import { closeEmojiPicker, openEmojiPicker } from './emoji-picker';
import {
  SETTINGS_EVENT, addChildDraft, addSettingDraft, moveSetting, promoteSettingDraft, removeSetting, settingList, updateSetting,
} from './operations';
import { SettingIndex, collapsibleIds, draftDescendantCount, emojiOf, isDraft, visibleRows, type TreeRow } from './tree';
import './settings.css';

export const MODULE_TITLE = '世界观设定';
export const DRAFTS_HINT = '与树内卡片相同操作：点击在左侧预览，拖拽排序与调整父子；虚线卡片含「入树」后并入下方树。浮窗保存仍为草稿。';
export const POWER_SYSTEM_HINT = '力量/战力/装备体系：正文信息不足时仅在世界观设定树内做父子归纳；信息充足（含描述、前置、限制、成长方向等）后再在技能树搭建树状图。';
const DESCRIPTION_PREVIEW = 50;
/** About the height of the draft block's heading and hints above its rows. */
const DRAFT_BLOCK_PX = 150;

export class SettingModule {
  private host: HTMLElement | null = null;
  private selectedId: string | null = null;
  private editorFor: string | null = null;
  private readonly collapsedTree = new Set<string>();
  private readonly collapsedDrafts = new Set<string>();
  private readonly drag = new RowDrag(() => settingList(), (id, target) => this.dropped(id, target));
  private readonly onChange = () => this.render();
  private readonly windows: Record<'drafts' | 'tree', RowWindow> = { drafts: { first: 0, last: 0 }, tree: { first: 0, last: 0 } };
  private scroller: HTMLElement | null = null;
  private scrollFrame = 0;
  private readonly onScroll = () => {
    if (this.scrollFrame) return;
    this.scrollFrame = requestAnimationFrame(() => {
      this.scrollFrame = 0;
      if (this.windowsMoved()) this.render();
    });
  };

  mount(host: HTMLElement): void {
    this.host = host;
    // A redraw by the shell mounts again without leaving first.
    window.removeEventListener(SETTINGS_EVENT, this.onChange);
    window.addEventListener(SETTINGS_EVENT, this.onChange);
    this.render();
  }

  leave(): void {
    this.drag.cancel();
    cancelAnimationFrame(this.scrollFrame);
    this.scrollFrame = 0;
    this.scroller?.removeEventListener('scroll', this.onScroll);
    this.scroller = null;
    closeEmojiPicker();
    closeSettingDialog();
    closeAllContextMenus();
    window.removeEventListener(SETTINGS_EVENT, this.onChange);
    this.host = null;
  }

  select(id: string | null): void {
    this.selectedId = id;
    this.render();
  }

  render(): void {
    if (!this.host) return;
    const index = new SettingIndex(settingList());
    if (this.selectedId && !index.byId.has(this.selectedId)) this.selectedId = null;
    // Text typed into the editor and not yet saved survives a redraw for the same entry.
    const typed = this.editorFor !== null && this.editorFor === this.selectedId ? this.typedText() : null;
    // The description area is fitted when it shows another entry; typing fits it as it goes.
    const refit = typed === null;
    this.editorFor = this.selectedId;
    const drafts = visibleRows(index, true, this.collapsedDrafts);
    const tree = visibleRows(index, false, this.collapsedTree);
    this.windows.drafts = this.windowOf('#settingDraftList', drafts.length, 0);
    // Before the first draw the tree is guessed to start below the draft block.
    this.windows.tree = this.windowOf('#settingTreeList', tree.length, drafts.length * ROW_PX + DRAFT_BLOCK_PX);
    render(this.template(index, typed, drafts, tree), this.host);
    this.drag.remark();
    const side = this.host.querySelector<HTMLElement>('#settingTreePanel');
    if (side !== this.scroller) {
      this.scroller?.removeEventListener('scroll', this.onScroll);
      this.scroller = side;
      side?.addEventListener('scroll', this.onScroll, { passive: true });
    }
    // The first draw of a list guessed where it sits; draw again once when the guess was off.
    if (this.windowsMoved()) render(this.template(index, typed, drafts, tree), this.host);
    const ta = this.host.querySelector<HTMLTextAreaElement>('#settingEditorContent');
    if (ta && refit) fitTextArea(ta);
  }

  /** The rows of a list to draw now, from where the list sits in its scrolling panel. */
  private windowOf(listSel: string, count: number, guessTop: number): RowWindow {
    const side = this.host?.querySelector<HTMLElement>('#settingTreePanel');
    const list = this.host?.querySelector<HTMLElement>(listSel);
    // Without a laid-out panel (not shown yet) a window-high panel is assumed.
    const viewport = side?.clientHeight || window.innerHeight || 800;
    return rowWindow(count, list?.offsetTop ?? guessTop, side?.scrollTop ?? 0, viewport);
  }

  /** Recomputes both windows; true when either changed. */
  private windowsMoved(): boolean {
    let moved = false;
    for (const [key, sel] of [['drafts', '#settingDraftList'], ['tree', '#settingTreeList']] as const) {
      const list = this.host?.querySelector<HTMLElement>(sel);
      if (!list) continue;
      const next = this.windowOf(sel, Number(list.dataset.count ?? 0), 0);
      if (!sameWindow(next, this.windows[key])) {
        this.windows[key] = next;
        moved = true;
      }
    }
    return moved;
  }

  // ---- operations started from the view ----------------------------------------------------

  /** The new-draft operation of the context menus: a root draft, opened in the dialog. */
  newDraft(title = ''): void {
    const s = addSettingDraft({ title });
    if (s) this.openDialog(s.id);
  }

  openDialog(editId: string | null, parentId: string | null = null): void {
    openSettingDialog({
      editId, parentId, collapsed: this.collapsedTree,
      onCreated: (s) => { if (getCurrentModule() === 'setting') this.select(s.id); },
    });
  }

  expandAll(): void {
    this.collapsedTree.clear();
    this.collapsedDrafts.clear();
    this.render();
  }

  collapseAll(): void {
    for (const id of collapsibleIds(new SettingIndex(settingList()))) this.collapsedTree.add(id);
    this.render();
  }

  private async remove(s: SettingEntry): Promise<void> {
    const message = !isDraft(s) ? '删除该设定及子设定？'
      : draftDescendantCount(settingList(), s.id) > 0 ? '删除该待编辑设定及其子草稿？' : '删除该待编辑设定？';
    const ok = await showConfirm(message, { danger: true, confirmText: '删除' }).catch(() => false);
    if (ok) removeSetting(s.id);
  }

  private dropped(id: string, target: DropTarget): void {
    if (target.kind === 'child') {
      const s = settingList().find((x) => x.id === target.id);
      if (s) (isDraft(s) ? this.collapsedDrafts : this.collapsedTree).delete(s.id);
    }
    if (!moveSetting(id, target.id, target.kind)) this.render();
  }

  private toggle(s: SettingEntry): void {
    const set = isDraft(s) ? this.collapsedDrafts : this.collapsedTree;
    if (!set.delete(s.id)) set.add(s.id);
    this.render();
  }

  private typedText(): { title: string; content: string } | null {
    const title = this.host?.querySelector<HTMLInputElement>('#settingEditorTitle');
    const content = this.host?.querySelector<HTMLTextAreaElement>('#settingEditorContent');
    return title && content ? { title: title.value, content: content.value } : null;
  }

  private saveEditor(): void {
    const typed = this.typedText();
    if (this.selectedId && typed) {
      this.editorFor = null;
      updateSetting(this.selectedId, typed);
    }
  }

  private contextMenu(e: MouseEvent, inEditor: boolean): void {
    const t = e.target as Element;
    const row = t.closest<HTMLElement>('.setting-row[data-id]');
    if (row) {
      e.preventDefault();
      const s = settingList().find((x) => x.id === row.dataset.id);
      if (s) openDeleteMenu(e.clientX, e.clientY, s.title, () => this.remove(s));
      return;
    }
    if (inEditor && t.closest('input, textarea, select, button, label, #globalEmojiPopup')) return;
    e.preventDefault();
    openContextMenu(e.clientX, e.clientY, [{ label: '新建设定', icon: 'fa-solid fa-plus', action: () => this.newDraft() }]);
  }

  // ---- markup ------------------------------------------------------------------------------

  private template(index: SettingIndex, typed: { title: string; content: string } | null, drafts: TreeRow[], tree: TreeRow[]): TemplateResult {
    const inPopout = pageParams().role.kind === 'module';
    return html`<div class="setting-module" id="settingModule">
      <header class="module-header" data-vellam-drag-region>
        <h1 class="module-header__title">${MODULE_TITLE}</h1>
        ${inPopout ? nothing : modulePopoutButton('setting', 'setting-detach')}
        <span class="module-header__spacer"></span>
        <div class="setting-actions">
          <button type="button" class="vl-btn vl-btn--primary" id="settingAddBtn" @click=${() => this.openDialog(null)}>
            <i class="fa-solid fa-plus" aria-hidden="true"></i> 新建设定</button>
          <button type="button" class="vl-btn" id="settingExpandBtn" @click=${() => this.expandAll()}>
            <i class="fa-solid fa-angles-down" aria-hidden="true"></i> 展开</button>
          <button type="button" class="vl-btn" id="settingCollapseBtn" @click=${() => this.collapseAll()}>
            <i class="fa-solid fa-angles-up" aria-hidden="true"></i> 折叠</button>
        </div>
        ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
      </header>
      <div class="setting-body">
        ${this.editorPanel(index, typed)}
        <section class="setting-side" id="settingTreePanel" @contextmenu=${(e: MouseEvent) => this.contextMenu(e, false)}>
          <div class="setting-drafts" id="settingDrafts">
            <h2 class="setting-drafts__title">待编辑设定</h2>
            <p class="setting-drafts__hint">${DRAFTS_HINT}${POWER_SYSTEM_HINT}</p>
            ${drafts.length === 0 ? html`<p class="setting-empty" id="settingDraftsEmpty">暂无待编辑卡片</p>`
              : this.rowList('settingDraftList', drafts, this.windows.drafts, index)}
          </div>
          <div class="setting-tree" id="settingTree">
            ${tree.length > 0 ? this.rowList('settingTreeList', tree, this.windows.tree, index)
              : html`<p class="setting-empty" id="settingTreeEmpty">${index.list.length === 0 ? '暂无设定'
                : '暂无树内条目；上方「待编辑设定」中为从正文右键新建的卡片'}</p>`}
          </div>
          <div class="setting-dropzone" id="settingDropZone">拖拽到此处提升为顶级设定</div>
        </section>
      </div>
    </div>`;
  }

  private editorPanel(index: SettingIndex, typed: { title: string; content: string } | null): TemplateResult {
    const s = this.selectedId ? index.byId.get(this.selectedId) : undefined;
    const menu = (e: MouseEvent) => this.contextMenu(e, true);
    if (!s) {
      return html`<section class="setting-editor setting-editor--empty" id="settingEditor" @contextmenu=${menu}>
        <p class="setting-editor__placeholder">⚙️ 点击右侧树内卡片或上方待编辑卡片</p></section>`;
    }
    const id = s.id;
    return html`<section class="setting-editor" id="settingEditor" @contextmenu=${menu}>
      <button type="button" class="setting-emoji-btn setting-editor__emoji" id="settingEditorEmoji" title="选择图标" .textContent=${live(emojiOf(s))}
        @click=${(e: Event) => openEmojiPicker(e.currentTarget as HTMLElement, (emoji) => updateSetting(id, { emoji }))}></button>
      <label class="setting-editor__label" for="settingEditorTitle">设定名称</label>
      <input class="setting-input" id="settingEditorTitle" .value=${live(typed?.title ?? s.title)} maxlength="200" />
      <label class="setting-editor__label" for="settingEditorContent">详细描述</label>
      <textarea class="setting-input setting-editor__content" id="settingEditorContent" .value=${live(typed?.content ?? s.content)}
        @input=${(e: Event) => fitTextArea(e.target as HTMLTextAreaElement)}></textarea>
      <div class="setting-editor__actions">
        <button type="button" class="vl-btn vl-btn--primary" id="settingEditorSave" @click=${() => this.saveEditor()}>保存</button>
        <button type="button" class="vl-btn" id="settingEditorCancel" @click=${() => this.select(null)}>取消</button>
      </div>
    </section>`;
  }

  private rowList(id: string, rows: TreeRow[], w: RowWindow, index: SettingIndex): TemplateResult {
    const last = Math.min(w.last, rows.length);
    const first = Math.min(w.first, last);
    return html`<div class="setting-rows" id=${id} data-count=${rows.length}
        style="padding-top: ${first * ROW_PX}px; height: ${rows.length * ROW_PX}px">
      ${rows.slice(first, last).map((r) => this.row(r, index))}</div>`;
  }

  private row(r: TreeRow, index: SettingIndex): TemplateResult {
    const s = r.entry;
    const draft = isDraft(s);
    const collapsed = (draft ? this.collapsedDrafts : this.collapsedTree).has(s.id);
    const treeKids = draft ? 0 : index.treeChildren(s.id).length;
    const stop = (f: () => unknown) => (e: Event) => {
      e.stopPropagation();
      void f();
    };
    const content = String(s.content ?? '');
    return html`<div class="setting-row ${draft ? 'setting-row--draft' : ''} ${s.id === this.selectedId ? 'is-selected' : ''} ${s.id === this.drag.draggingId ? 'is-dragging' : ''}"
        data-id=${s.id} style="padding-left: ${8 + r.level * 24}px" title="双击编辑"
        @click=${() => this.select(s.id)} @dblclick=${(e: Event) => { if (!(e.target as Element).closest('button, .setting-row__handle')) this.openDialog(s.id); }}>
      <button type="button" class="setting-row__caret" tabindex="-1" aria-label=${collapsed ? '展开' : '折叠'}
        ?disabled=${r.children === 0} @click=${stop(() => this.toggle(s))}>
        ${r.children === 0 ? nothing : html`<i class="fa-solid ${collapsed ? 'fa-caret-right' : 'fa-caret-down'}" aria-hidden="true"></i>`}</button>
      <span class="setting-row__handle" title="拖拽排序" @click=${(e: Event) => e.stopPropagation()}
        @pointerdown=${(e: PointerEvent) => this.drag.start(e, s.id)}><i class="fa-solid fa-grip-vertical" aria-hidden="true"></i></span>
      <span class="setting-row__emoji">${emojiOf(s)}</span>
      <span class="setting-row__text">
        <span class="setting-row__title">${s.title}</span>
        ${content ? html`<span class="setting-row__desc">${content.slice(0, DESCRIPTION_PREVIEW)}</span>` : nothing}
      </span>
      ${treeKids > 0 ? html`<span class="setting-row__badge" title="子设定数">${treeKids}</span>` : nothing}
      ${draft ? html`
        <button type="button" class="setting-row__act" title="子草稿" aria-label="子草稿" data-act="child-draft"
          @click=${stop(() => addChildDraft(s.id))}><i class="fa-solid fa-square-plus" aria-hidden="true"></i></button>
        <button type="button" class="vl-btn setting-row__promote" data-act="promote" @click=${stop(() => promoteSettingDraft(s.id))}>入树</button>`
        : html`<button type="button" class="setting-row__act" title="添加子设定" aria-label="添加子设定" data-act="add-child"
          @click=${stop(() => this.openDialog(null, s.id))}><i class="fa-solid fa-plus" aria-hidden="true"></i></button>`}
      <button type="button" class="setting-row__act setting-row__act--danger" title="删除" aria-label="删除" data-act="delete"
        @click=${stop(() => this.remove(s))}><i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
    </div>`;
  }
}
