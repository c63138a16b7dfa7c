/**
 * The `skillTree` module view: header buttons, the canvas with its tree menu, the info panel and
 * the draft drawer, drawn with lit-html around a canvas that keeps its element. The controller
 * holds the state; this file turns it into markup, menus and canvas frames.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { modulePopoutButton, closeAllContextMenus, isDialogOpen, openContextMenu, pageParams, type MenuItem } from '../../../core/shell';
import { SkillTreeController } from './controller';
import { drawScene } from './draw';
import { readPalette } from './palette';
import { menuEntries, placeFlipped, type MenuAction, type MenuTarget } from './menus';
import { hubCentre, isEndpoint, isMainSpoke, isPlaced, nodeName, nodeX, nodeY } from './model';
import { PointerInput, type MenuRequest } from './pointer-input';
import { PreviewCanvas } from './preview';
import { previewContent } from './preview-content';
import {
  DRAFTS_HINT, HELP_LINES, MODULE_TITLE, POWER_SYSTEM_HINT, UNNAMED_DRAFT,
} from './texts';
import { TEMPLATES, treeLabel } from './trees';
import './skilltree.css';

export const DRAFTS_EVENT = 'vellam:skilltree-drafts-changed';
/** Raised by the appearance settings once a theme is in force. */
const THEME_EVENT = 'vellam:theme-bg';
const INTRO_MAX_HEIGHT = 224;

export class SkillTreeModule {
  private host: HTMLElement | null = null;
  private readonly ctl = new SkillTreeController((canvasOnly) => this.update(canvasOnly), () => this.geometry());
  private input: PointerInput | null = null;
  private preview: PreviewCanvas | null = null;
  private resize: ResizeObserver | null = null;
  private frame = 0;
  private treeMenuOpen = false;
  private readonly onKey = (e: KeyboardEvent) => this.key(e);
  private readonly onDrafts = () => this.ctl.reload();
  private readonly onOutside = (e: PointerEvent) => {
    const menu = this.host?.querySelector('.skilltree-tree-menu');
    if (this.treeMenuOpen && menu && !menu.contains(e.target as Node)) this.toggleTreeMenu(false);
  };

  /** The canvases draw with the theme's colours: a new theme redraws them. */
  private readonly onTheme = (): void => {
    this.requestFrame();
    this.preview?.draw();
  };

  mount(host: HTMLElement): void {
    this.host = host;
    this.treeMenuOpen = false;
    this.renderMarkup();
    const canvas = this.canvas();
    const stage = host.querySelector<HTMLElement>('.skilltree-stage');
    if (canvas && stage) {
      this.input = new PointerInput(canvas, this.ctl, () => this.requestFrame(), (at) => this.contextMenu(at), () => this.toggleTreeMenu(false));
      this.resize = new ResizeObserver(() => this.requestFrame());
      this.resize.observe(stage);
    }
    document.addEventListener('keydown', this.onKey);
    document.addEventListener('pointerdown', this.onOutside, true);
    window.addEventListener(DRAFTS_EVENT, this.onDrafts);
    window.addEventListener(THEME_EVENT, this.onTheme);
    void this.ctl.start();
  }

  leave(): void {
    this.input?.dispose();
    this.input = null;
    this.preview?.dispose();
    this.preview = null;
    this.resize?.disconnect();
    this.resize = null;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.ctl.stop();
    closeAllContextMenus();
    document.removeEventListener('keydown', this.onKey);
    document.removeEventListener('pointerdown', this.onOutside, true);
    window.removeEventListener(DRAFTS_EVENT, this.onDrafts);
    window.removeEventListener(THEME_EVENT, this.onTheme);
    this.host = null;
  }

  /** Another window changed the stored projects. */
  externalChange(): void {
    if (this.host) this.ctl.reload();
  }

  // ---- geometry and frames -------------------------------------------------------------------

  private canvas(): HTMLCanvasElement | null {
    return this.host?.querySelector<HTMLCanvasElement>('#skillTreeCanvas') ?? null;
  }

  private geometry(): { width: number; height: number; panelRight: number } {
    const canvas = this.canvas();
    if (!canvas) return { width: 0, height: 0, panelRight: 0 };
    const panel = this.host?.querySelector<HTMLElement>('#skillTreeInfoPanel');
    const c = canvas.getBoundingClientRect();
    const p = panel && !panel.hidden ? panel.getBoundingClientRect() : null;
    return { width: c.width, height: c.height, panelRight: p ? p.right - c.left : 0 };
  }

  private update(canvasOnly = false): void {
    if (!canvasOnly) this.renderMarkup();
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frame || !this.host) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.drawFrame();
    });
  }

  private drawFrame(): void {
    const canvas = this.canvas();
    if (!canvas || !this.input) return;
    const { width, height } = this.geometry();
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(width * dpr));
    const h = Math.max(1, Math.round(height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    const ctl = this.ctl;
    const overlays = this.input.overlays(performance.now());
    const hot = new Set<number>();
    const lineEdge = ctl.lineEdge();
    if (lineEdge >= 0) hot.add(lineEdge);
    if (this.input.activeEdge() >= 0) hot.add(this.input.activeEdge());
    const byId = ctl.byId();
    const lineNodes = new Set<number>();
    if (ctl.line) for (const id of [ctl.line.from, ctl.line.to]) if (byId.has(id)) lineNodes.add(byId.get(id)!);
    drawScene(ctx, {
      tree: ctl.tree, routes: ctl.routes, view: ctl.view, width, height,
      selected: new Set(ctl.selectedIndices()), lineNodes, hotEdges: hot, rings: overlays.rings, marquee: overlays.marquee,
      palette: readPalette(canvas),
    }, dpr);
    if (overlays.animating) this.requestFrame();
  }

  // ---- markup --------------------------------------------------------------------------------

  private renderMarkup(): void {
    if (!this.host) return;
    render(this.template(), this.host);
    this.updatePreview();
    this.fitIntro();
  }

  private template(): TemplateResult {
    const ctl = this.ctl;
    const inPopout = pageParams().role.kind === 'module';
    const ready = ctl.ready();
    const status = ctl.engineStatus;
    return html`<div class="skilltree-module" id="skillTreeModule">
      <header class="module-header" data-vellam-drag-region>
        <h1 class="module-header__title">${MODULE_TITLE}</h1>
        ${inPopout ? nothing : modulePopoutButton('skillTree', 'skilltree-detach')}
        <span class="module-header__spacer"></span>
        <div class="skilltree-actions">
          <button type="button" class="vl-btn" id="skillTreeAddRootBtn" ?disabled=${!ready} @click=${() => ctl.addRootCard()}>
            <i class="fa-solid fa-plus" aria-hidden="true"></i> 新增根支点</button>
          <button type="button" class="vl-btn" id="skillTreeTidyBtn" ?disabled=${!ready} @click=${() => void ctl.tidy(false)}>
            <i class="fa-solid fa-wand-magic-sparkles" aria-hidden="true"></i> 整理布局</button>
          <button type="button" class="vl-btn" id="skillTreeRelayoutBtn" ?disabled=${!ready} @click=${() => void ctl.tidy(true)}>
            <i class="fa-solid fa-arrows-rotate" aria-hidden="true"></i> 全部重排</button>
          <button type="button" class="vl-btn" id="skillTreeFitBtn" ?disabled=${!ready} @click=${() => ctl.fit()}>
            <i class="fa-solid fa-expand" aria-hidden="true"></i> 重置视图</button>
        </div>
        ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
      </header>
      <div class="skilltree-body">
        <div class="skilltree-stage">
          <canvas id="skillTreeCanvas" class="skilltree-canvas" tabindex="0" aria-label="技能树画布"></canvas>
          ${status.kind === 'loading' ? html`<div class="skilltree-notice">正在加载技能树引擎…</div>` : nothing}
          ${status.kind === 'failed'
            ? html`<div class="skilltree-notice skilltree-notice--error" role="alert">
                <p>${status.error}</p>
                <button type="button" class="vl-btn" @click=${() => void ctl.start()}>重试</button></div>`
            : nothing}
          ${ctl.treeError ? html`<div class="skilltree-notice skilltree-notice--error" role="alert"><p>${ctl.treeError}</p></div>` : nothing}
          ${ready && !ctl.tree.nodes.some(isPlaced)
            ? html`<div class="skilltree-notice skilltree-notice--hint">画布还是空的：点击「新增根支点」，或在右上角的技能树菜单里从模板新建。</div>`
            : nothing}
          ${status.kind === 'ready' ? this.treeMenu() : nothing}
          ${this.infoPanel()}
        </div>
        ${this.draftDrawer()}
      </div>
    </div>`;
  }

  private toggleTreeMenu(open = !this.treeMenuOpen): void {
    if (this.treeMenuOpen === open) return;
    this.treeMenuOpen = open;
    this.renderMarkup();
  }

  private treeMenu(): TemplateResult {
    const ctl = this.ctl;
    const current = ctl.record();
    const label = current ? treeLabel(current) : '';
    const run = (f: () => unknown) => () => {
      this.toggleTreeMenu(false);
      void f();
    };
    const trees = ctl.trees();
    return html`<div class="skilltree-tree-menu">
      <button type="button" class="skilltree-tree-menu__trigger" id="skillTreeMenuBtn" title=${`当前：${label}（点击切换技能树）`}
        aria-expanded=${this.treeMenuOpen ? 'true' : 'false'} @click=${() => this.toggleTreeMenu()}>
        <i class="fa-solid fa-diagram-project" aria-hidden="true"></i><span>${label}</span>
        <i class="fa-solid fa-caret-down" aria-hidden="true"></i></button>
      ${this.treeMenuOpen ? html`<div class="skilltree-tree-menu__panel" id="skillTreeMenuPanel" role="menu">
        <div class="skilltree-tree-menu__head">切换技能树</div>
        <div class="skilltree-tree-menu__list">
          ${trees.length === 0 ? html`<div class="skilltree-tree-menu__empty">暂无技能树</div>` : nothing}
          ${trees.map((t) => html`<div class="skilltree-tree-menu__row ${t.id === current?.id ? 'is-current' : ''}">
            <button type="button" class="skilltree-tree-menu__label" @click=${run(() => ctl.switchTree(t.id))}>${treeLabel(t)}</button>
            <button type="button" class="skilltree-tree-menu__op" @click=${run(() => ctl.renameTree(t.id))}>重命名</button>
            <button type="button" class="skilltree-tree-menu__op is-danger" @click=${run(() => ctl.deleteTree(t.id))}>删除</button>
          </div>`)}
        </div>
        <div class="skilltree-tree-menu__foot">
          <button type="button" class="vl-btn" id="skillTreeNewBlankBtn" @click=${run(() => ctl.createTree(null))}>新建空白技能树</button>
          <div class="skilltree-tree-menu__templates">
            <span>从模板新建</span>
            ${TEMPLATES.map((t) => html`<button type="button" class="vl-btn" data-template=${t.kind}
              @click=${run(() => ctl.createTree(t.kind))}>${t.name}</button>`)}
          </div>
        </div>
      </div>` : nothing}
    </div>`;
  }

  private infoPanel(): TemplateResult {
    const ctl = this.ctl;
    const i = ctl.selectedCard();
    const info = i >= 0 ? ctl.nodeInfo(i) : null;
    if (i < 0 || !info || ctl.isDragging()) return html`<aside class="skilltree-info" id="skillTreeInfoPanel" hidden></aside>`;
    const nodes = ctl.tree.nodes;
    const n = nodes[i];
    const id = n.id;
    const nameOf = (k: number) => nodeName(nodes[k]) || '空白';
    const stop = (e: KeyboardEvent) => e.stopPropagation();
    return html`<aside class="skilltree-info" id="skillTreeInfoPanel" aria-label="关系信息" @keydown=${stop}>
      <div class="skilltree-info__label">关系信息</div>
      <h2 class="skilltree-info__title">选中 · 卡片</h2>
      <input class="skilltree-info__name" id="skillTreeNodeName" placeholder="支点名称" .value=${live(nodeName(n))}
        @change=${(e: Event) => ctl.setName(id, (e.target as HTMLInputElement).value.trim() || '空白')} />
      <textarea class="skilltree-info__intro" id="skillTreeNodeIntro" rows="2" placeholder="填写支点简介…"
        .value=${live(typeof n.intro === 'string' ? n.intro : '')} @input=${() => this.fitIntro()}
        @change=${(e: Event) => ctl.setIntro(id, (e.target as HTMLTextAreaElement).value.trim())}></textarea>
      <canvas class="skilltree-info__preview" id="skillTreePreview"></canvas>
      <section class="skilltree-info__block"><h3>上级</h3><p>${info.parent >= 0 ? nameOf(info.parent) : '（根）'}</p></section>
      ${info.siblings.length > 0 ? html`<section class="skilltree-info__block"><h3>同级支点</h3>
        <ul>${info.siblings.map((s) => html`<li>${nameOf(s)}</li>`)}</ul></section>` : nothing}
      ${info.pathEndpoints.length > 0 ? html`<section class="skilltree-info__block"><h3>连线路径</h3>
        <ul>${info.pathEndpoints.map((e) => html`<li>端点 (${nodeX(nodes[e])}, ${nodeY(nodes[e])})</li>`)}</ul></section>` : nothing}
      <section class="skilltree-info__block"><h3>直接下级</h3>
        ${info.children.length === 0 ? html`<p>无直接下级</p>`
          : html`<ul>${info.children.map((c) => html`<li>${nameOf(c.node)}${c.children > 0 ? ` (${c.children} 下级)` : ''}</li>`)}</ul>`}
      </section>
      <details class="skilltree-info__help"><summary>操作说明</summary>
        <ul>${HELP_LINES.map((l) => html`<li>${l}</li>`)}</ul></details>
    </aside>`;
  }

  private draftDrawer(): TemplateResult {
    const ctl = this.ctl;
    const drafts = ctl.ready() ? ctl.drafts() : [];
    if (drafts.length === 0) return html``;
    return html`<aside class="skilltree-drafts" id="skillTreeDrafts" aria-label="待编辑支点">
      <h2 class="skilltree-drafts__title">待编辑支点</h2>
      <p class="skilltree-drafts__hint">${DRAFTS_HINT}${POWER_SYSTEM_HINT}</p>
      <ul class="skilltree-drafts__list">
        ${drafts.map((i) => html`<li class="skilltree-drafts__row">
          <span class="skilltree-drafts__name">${nodeName(ctl.tree.nodes[i]) || UNNAMED_DRAFT}</span>
          <button type="button" class="vl-btn vl-btn--ghost" @click=${() => void ctl.renameNode(i)}>编辑</button>
          <button type="button" class="vl-btn" @click=${() => ctl.placeDraft(i)}>加入技能树</button>
          <button type="button" class="vl-btn vl-btn--ghost skilltree-drafts__delete" title="删除" aria-label="删除"
            @click=${() => void ctl.deleteDraft(i)}><i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
        </li>`)}
      </ul>
    </aside>`;
  }

  private fitIntro(): void {
    const ta = this.host?.querySelector<HTMLTextAreaElement>('#skillTreeNodeIntro');
    if (!ta) return;
    const max = parseFloat(getComputedStyle(ta).maxHeight);
    ta.style.height = 'auto';
    ta.style.height = `${Math.min(ta.scrollHeight + 2, Number.isFinite(max) ? max : INTRO_MAX_HEIGHT)}px`;
  }

  private updatePreview(): void {
    const canvas = this.host?.querySelector<HTMLCanvasElement>('#skillTreePreview') ?? null;
    if (!canvas) {
      this.preview?.dispose();
      this.preview = null;
      return;
    }
    if (this.preview?.canvas !== canvas) {
      this.preview?.dispose();
      this.preview = new PreviewCanvas(canvas);
    }
    const ctl = this.ctl;
    const i = ctl.selectedCard();
    const info = i >= 0 ? ctl.nodeInfo(i) : null;
    this.preview.show(info ? { tree: ctl.tree, routes: ctl.routes, show: previewContent(ctl.tree, i, info), selected: i } : null);
  }

  // ---- context menu and keys -------------------------------------------------------------------

  private contextMenu(at: MenuRequest): void {
    const ctl = this.ctl;
    const s = ctl.engineSession();
    if (!s) return;
    const node = s.hitNode(at.canvas.x, at.canvas.y);
    const selectedNode = node >= 0 && ctl.selection.has(ctl.tree.nodes[node].id);
    let target: MenuTarget;
    let line: { edge: number; x: number; y: number } | null = null;
    if (ctl.selection.size > 1 && (node < 0 || selectedNode)) target = { kind: 'multi', count: ctl.selection.size };
    else if (node >= 0) {
      ctl.selectOnly(node);
      const n = ctl.tree.nodes[node];
      target = isEndpoint(n) ? { kind: 'endpoint', pinned: n.pinned === true } : { kind: 'card', hubCentre: hubCentre(ctl.tree) === node };
    } else if ((line = s.hitLine(at.canvas.x, at.canvas.y, ctl.view.scale))) {
      ctl.selectLine(line.edge, line.x, line.y);
      target = { kind: 'line', mainSpoke: isMainSpoke(ctl.tree, line.edge) };
    } else target = { kind: 'empty' };

    const nodeId = node >= 0 ? ctl.tree.nodes[node].id : '';
    const current = () => ctl.nodeIndex(nodeId);
    const lineAt = line;
    const actions: Record<MenuAction, () => unknown> = {
      batchCopy: () => ctl.copySelected(),
      batchDelete: () => ctl.deleteSelected(),
      clearSelection: () => ctl.clearSelection(),
      addChild: () => ctl.addChild(current()),
      rename: () => ctl.renameNode(current()),
      deleteNode: () => ctl.deleteNode(current()),
      togglePin: () => ctl.togglePin(current()),
      extend: () => ctl.extendEndpoint(current()),
      insertBranch: () => lineAt && ctl.insertBranch(lineAt.edge, lineAt.x, lineAt.y),
      breakLine: () => lineAt && ctl.breakLine(lineAt.edge, lineAt.x, lineAt.y),
      addRoot: () => ctl.addRootCard(at.canvas.x, at.canvas.y),
      none: () => undefined,
    };
    const items: MenuItem[] = menuEntries(target).map((m) => ({
      label: m.label, icon: m.icon, danger: m.danger, disabled: m.disabled, action: () => void actions[m.action](),
    }));
    const menu = openContextMenu(at.client.x, at.client.y, items);
    if (menu) {
      menu.classList.add('skilltree-context-menu');
      const r = menu.getBoundingClientRect();
      const pos = placeFlipped(at.client.x, at.client.y, r.width, r.height, window.innerWidth, window.innerHeight);
      menu.style.left = `${pos.left}px`;
      menu.style.top = `${pos.top}px`;
    }
  }

  private key(e: KeyboardEvent): void {
    if (!this.host?.isConnected || e.defaultPrevented) return;
    const t = e.target as Element | null;
    if (t?.closest('input, textarea, select, [contenteditable]') || isDialogOpen()) return;
    if ((e.key === 'Delete' || e.key === 'Backspace') && this.ctl.selection.size > 1) {
      e.preventDefault();
      void this.ctl.deleteSelected();
    } else if (e.key === 'Escape' && (this.ctl.selection.size > 0 || this.ctl.line)) {
      this.ctl.clearSelection();
    }
  }
}
