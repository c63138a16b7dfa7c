// The sandbox screen: the library of card kinds, the board with its cards (dragged in, moved,
// resized, stacked, minimised, maximised, closed) and the template panel. The board is read from
// its record the first time the tab opens and kept in memory afterwards; every change stores it.
// Card contents are read from the open project when a card is built and stay as they were while
// the tab shows.

import { html, nothing, render, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { styleMap } from 'lit-html/directives/style-map.js';
import { promptThenRun } from '../../../core/shell';
import { store } from '../../../core/store';
import { AI_TOOLS, runAiTool } from './ai';
import {
  characterViews, landmarks, mentionsLandmark, outlineColumns, projectStats, topSettings,
  type CharacterView, type LandmarkView, type OutlineColumnView, type ProjectStats,
} from './contents';
import { dropPoint, gridStep, placeAt, sizeTo, topZ } from './geometry';
import { MODULE_KINDS, PRESETS, moduleKind, type ModuleKind, type Template } from './kinds';
import {
  bringToFront, deleteTemplate, loadTemplate, newCardId, readRecord, saveTemplate, writeRecord,
  type BoardCard, type SandboxRecord,
} from './state';
import './sandbox.css';

export const DRAG_TYPE = 'text/sandbox-module';

type Snapshot =
  | { kind: 'outline'; columns: OutlineColumnView[] }
  | { kind: 'settings'; items: string[] }
  | { kind: 'landmarks'; items: LandmarkView[] }
  | { kind: 'characters'; items: CharacterView[] }
  | { kind: 'stats'; stats: ProjectStats }
  | { kind: 'none' };

interface Gesture {
  card: BoardCard;
  mode: 'move' | 'resize';
  startX: number;
  startY: number;
  origin: { x: number; y: number; w: number; h: number };
}

function snapshotOf(type: string): Snapshot {
  const project = store.currentProject();
  switch (type) {
    case 'outline-board': return { kind: 'outline', columns: project ? outlineColumns(project) : [] };
    case 'setting-tree': return { kind: 'settings', items: project ? topSettings(project) : [] };
    case 'map-canvas': return { kind: 'landmarks', items: project ? landmarks(project) : [] };
    case 'character-graph': return { kind: 'characters', items: project ? characterViews(project) : [] };
    case 'project-data': return { kind: 'stats', stats: projectStats(project) };
    default: return { kind: 'none' };
  }
}

const empty = (note: string) => html`<p class="sb-empty">${note}</p>`;

export class SandboxBoard {
  private rec: SandboxRecord | null = null;
  private host: HTMLElement | null = null;
  private readonly snapshots = new Map<string, Snapshot>();
  private readonly aiOutput = new Map<string, { busy: boolean; text: string }>();
  private chosenLandmark: LandmarkView | null = null;
  private gesture: Gesture | null = null;
  private resizeObserver: ResizeObserver | null = null;

  /** `openNaming` opens the naming tool below the card's button. */
  constructor(private readonly openNaming: (anchor: HTMLElement) => void) {}

  mount(view: HTMLElement): void {
    this.leave();
    this.rec ??= readRecord();
    this.host = view;
    this.snapshots.clear();
    this.chosenLandmark = null;
    writeRecord(this.rec);
    this.render();
    const board = this.boardEl();
    if (board && typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver(() => this.showStep());
      this.resizeObserver.observe(board);
    }
  }

  leave(): void {
    this.endGesture();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.host = null;
  }

  /** The record in memory (read from storage on first use). */
  record(): SandboxRecord {
    this.rec ??= readRecord();
    return this.rec;
  }

  private boardEl(): HTMLElement | null {
    return this.host?.querySelector<HTMLElement>('#sandboxBoard') ?? null;
  }

  private step(): number {
    return gridStep(this.boardEl()?.clientWidth ?? 0);
  }

  private showStep(): void {
    const board = this.boardEl();
    const step = this.step();
    if (board) board.style.setProperty('--sb-step', `${step > 0 ? step : 100}px`);
  }

  private changed(): void {
    writeRecord(this.record());
    this.render();
  }

  // ---- operations ----

  /** Adds a card of `type` with its corner at the drop point (board coordinates). */
  addCard(type: string, x: number, y: number): BoardCard | null {
    const kind = moduleKind(type);
    if (!kind) return null;
    const rec = this.record();
    const state = rec.canvasState;
    const card: BoardCard = {
      id: newCardId(), moduleType: kind.type, ...dropPoint(x, y, this.step(), state.gridSnap), w: kind.w, h: kind.h,
      zIndex: topZ(state.cards) + 1, minimized: false, maximized: false, props: {},
    };
    state.cards.push(card);
    this.changed();
    return card;
  }

  private toFront(card: BoardCard): void {
    const z = card.zIndex;
    bringToFront(this.record(), card);
    if (card.zIndex !== z) this.changed();
  }

  private toggle(card: BoardCard, which: 'minimized' | 'maximized'): void {
    const on = !card[which];
    card.minimized = which === 'minimized' && on;
    card.maximized = which === 'maximized' && on;
    this.changed();
  }

  private close(card: BoardCard): void {
    const state = this.record().canvasState;
    state.cards = state.cards.filter((c) => c !== card);
    this.snapshots.delete(card.id);
    this.aiOutput.delete(card.id);
    this.changed();
  }

  private load(template: Template): void {
    loadTemplate(this.record(), template);
    this.snapshots.clear();
    this.aiOutput.clear();
    this.changed();
  }

  private async saveLayout(): Promise<void> {
    await promptThenRun('模板名称', '我的布局', (name) => {
      saveTemplate(this.record(), name);
      this.changed();
    }, { title: '保存当前布局' });
  }

  private removeTemplate(id: string): void {
    if (deleteTemplate(this.record(), id)) this.changed();
  }

  private chooseLandmark(landmark: LandmarkView): void {
    this.chosenLandmark = landmark;
    this.render();
  }

  private async askAi(card: BoardCard, type: 'ai-extract' | 'ai-correct', ev: Event): Promise<void> {
    const area = (ev.currentTarget as HTMLElement).closest('.sb-card')?.querySelector('textarea');
    const pasted = area?.value ?? '';
    if (!pasted.trim() || this.aiOutput.get(card.id)?.busy) return;
    this.aiOutput.set(card.id, { busy: true, text: '处理中…' });
    this.render();
    const reply = await runAiTool(AI_TOOLS[type], pasted);
    if (!this.record().canvasState.cards.includes(card)) return;
    this.aiOutput.set(card.id, { busy: false, text: reply ?? '' });
    this.render();
  }

  // ---- moving and resizing ----

  private startGesture(ev: PointerEvent, card: BoardCard, mode: Gesture['mode']): void {
    if (ev.button !== 0 || card.maximized) return;
    if (mode === 'move' && (ev.target as HTMLElement).closest('button')) return;
    ev.preventDefault();
    this.gesture = { card, mode, startX: ev.clientX, startY: ev.clientY, origin: { x: card.x, y: card.y, w: card.w, h: card.h } };
    window.addEventListener('pointermove', this.onPointerMove);
    window.addEventListener('pointerup', this.onPointerUp);
    window.addEventListener('pointercancel', this.onPointerUp);
  }

  private readonly onPointerMove = (ev: PointerEvent): void => {
    const g = this.gesture;
    if (!g) return;
    const dx = ev.clientX - g.startX;
    const dy = ev.clientY - g.startY;
    const snap = this.record().canvasState.gridSnap;
    if (g.mode === 'move') Object.assign(g.card, placeAt(g.origin.x + dx, g.origin.y + dy, this.step(), snap));
    else Object.assign(g.card, sizeTo(g.origin.w + dx, g.origin.h + dy, this.step(), snap));
    this.render();
  };

  private readonly onPointerUp = (): void => {
    if (!this.gesture) return;
    this.endGesture();
    this.changed();
  };

  private endGesture(): void {
    this.gesture = null;
    window.removeEventListener('pointermove', this.onPointerMove);
    window.removeEventListener('pointerup', this.onPointerUp);
    window.removeEventListener('pointercancel', this.onPointerUp);
  }

  // ---- drawing ----

  private onDragOver = (ev: DragEvent): void => {
    if (!ev.dataTransfer?.types.includes(DRAG_TYPE)) return;
    ev.preventDefault();
    ev.dataTransfer.dropEffect = 'copy';
  };

  private onDrop = (ev: DragEvent): void => {
    const type = ev.dataTransfer?.getData(DRAG_TYPE);
    const board = this.boardEl();
    if (!type || !board) return;
    ev.preventDefault();
    const rect = board.getBoundingClientRect();
    this.addCard(type, ev.clientX - rect.left + board.scrollLeft, ev.clientY - rect.top + board.scrollTop);
  };

  render(): void {
    if (!this.host) return;
    const rec = this.record();
    const state = rec.canvasState;
    render(html`<div id="sandboxModule" class="sandbox">
      <header class="module-header sandbox__header" data-vellam-drag-region>
        <h1 class="module-header__title">沙盒工作台</h1>
        <span class="sandbox__badge">实验</span>
        <span class="module-header__spacer"></span>
        <label class="sandbox__toggle"><input type="checkbox" id="sandboxGridSnap" .checked=${state.gridSnap}
          @change=${(e: Event) => { state.gridSnap = (e.target as HTMLInputElement).checked; this.changed(); }}>网格吸附</label>
        <label class="sandbox__toggle"><input type="checkbox" id="sandboxShowGrid" .checked=${state.showGrid}
          @change=${(e: Event) => { state.showGrid = (e.target as HTMLInputElement).checked; this.changed(); }}>显示网格</label>
      </header>
      <div class="sandbox__body">
        <aside class="sandbox__library" aria-label="模块库">
          <h2 class="sandbox__panel-title">模块库</h2>
          ${MODULE_KINDS.map((k) => this.libraryEntry(k))}
        </aside>
        <div id="sandboxBoard" class="sandbox__board ${state.showGrid ? 'has-grid' : ''}" @dragover=${this.onDragOver} @drop=${this.onDrop}>
          ${repeat(state.cards.filter((c) => moduleKind(c.moduleType)), (c) => c.id, (c) => this.card(c))}
        </div>
        <aside class="sandbox__templates" aria-label="模板">
          <h2 class="sandbox__panel-title">模板</h2>
          <button type="button" id="sandboxSaveLayoutBtn" class="sandbox__save" @click=${() => void this.saveLayout()}>保存当前布局</button>
          <ul class="sb-templates">
            ${PRESETS.map((t) => this.templateRow(t, true))}
            ${rec.customLayouts.map((t) => this.templateRow(t, false))}
          </ul>
        </aside>
      </div>
    </div>`, this.host);
    this.showStep();
  }

  private libraryEntry(k: ModuleKind): TemplateResult {
    return html`<div class="sb-lib" draggable="true" data-module-type=${k.type}
      @dragstart=${(e: DragEvent) => { e.dataTransfer?.setData(DRAG_TYPE, k.type); if (e.dataTransfer) e.dataTransfer.effectAllowed = 'copy'; }}>
      <span class="sb-lib__label">${k.label}</span><span class="sb-lib__desc">${k.description}</span>
    </div>`;
  }

  private templateRow(t: Template, preset: boolean): TemplateResult {
    const active = this.record().activeLayoutId === t.id;
    return html`<li class="sb-template ${active ? 'is-active' : ''}" data-template-id=${t.id}>
      <button type="button" class="sb-template__load" @click=${() => this.load(t)}>${t.name || '未命名'}</button>
      ${preset
        ? html`<span class="sb-template__tag">预设</span>`
        : html`<button type="button" class="sb-template__delete" title="删除模板" aria-label=${`删除模板「${t.name}」`}
            @click=${() => this.removeTemplate(t.id)}>×</button>`}
    </li>`;
  }

  private card(card: BoardCard): TemplateResult {
    const kind = moduleKind(card.moduleType)!;
    const style = card.maximized
      ? { zIndex: String(card.zIndex) }
      : { left: `${card.x}px`, top: `${card.y}px`, width: `${card.w}px`, height: card.minimized ? 'auto' : `${card.h}px`, zIndex: String(card.zIndex) };
    return html`<section class="sb-card ${card.minimized ? 'is-minimized' : ''} ${card.maximized ? 'is-maximized' : ''}"
      data-card-id=${card.id} data-module-type=${card.moduleType} style=${styleMap(style)} aria-label=${kind.label}
      @pointerdown=${() => this.toFront(card)}>
      <header class="sb-card__head" @pointerdown=${(e: PointerEvent) => this.startGesture(e, card, 'move')}>
        <span class="sb-card__title">${kind.label}</span>
        <span class="sb-card__z">z${card.zIndex}</span>
        <button type="button" class="sb-card__btn" data-act="minimize" title="最小化" aria-label="最小化" @click=${() => this.toggle(card, 'minimized')}>−</button>
        <button type="button" class="sb-card__btn" data-act="maximize" title="最大化" aria-label="最大化" @click=${() => this.toggle(card, 'maximized')}>□</button>
        <button type="button" class="sb-card__btn" data-act="close" title="关闭" aria-label="关闭" @click=${() => this.close(card)}>×</button>
      </header>
      <div class="sb-card__body" ?hidden=${card.minimized}>${this.content(card)}</div>
      ${card.minimized || card.maximized ? nothing : html`<div class="sb-card__resize" title="调整大小"
        @pointerdown=${(e: PointerEvent) => this.startGesture(e, card, 'resize')}></div>`}
    </section>`;
  }

  private content(card: BoardCard): TemplateResult {
    try {
      return this.buildContent(card);
    } catch (e) {
      console.warn('[sandbox] 卡片内容构建失败', e);
      return html`<p class="sb-empty sb-failed">渲染失败</p>`;
    }
  }

  private snapshot(card: BoardCard): Snapshot {
    let snap = this.snapshots.get(card.id);
    if (!snap) {
      snap = snapshotOf(card.moduleType);
      this.snapshots.set(card.id, snap);
    }
    return snap;
  }

  private buildContent(card: BoardCard): TemplateResult {
    const type = card.moduleType;
    if (type === 'ai-extract' || type === 'ai-correct') return this.aiCard(card, type);
    if (type === 'ai-naming') {
      return html`<p class="sb-hint">打开快速取名浮窗（与正式板块共用）</p>
        <button type="button" class="sb-btn" data-act="naming" @click=${(e: Event) => this.openNaming(e.currentTarget as HTMLElement)}>快速取名</button>`;
    }
    if (type === 'text-editor') return html`<textarea class="sb-textarea sb-note" placeholder="沙盒便笺（不写入项目正文）…"></textarea>`;
    const snap = this.snapshot(card);
    switch (snap.kind) {
      case 'outline':
        if (!snap.columns.length) return empty('暂无大纲列');
        return html`${snap.columns.map((col) => html`<div class="sb-column">
          <h3 class="sb-column__title">${col.title}</h3>
          <ul class="sb-list">${col.items.length ? col.items.map((t) => html`<li>${t}</li>`) : html`<li class="sb-list__empty">（空）</li>`}</ul>
        </div>`)}`;
      case 'settings':
        return snap.items.length ? html`<ul class="sb-list">${snap.items.map((t) => html`<li>${t}</li>`)}</ul>` : empty('暂无设定');
      case 'landmarks':
        return snap.items.length ? html`<ul class="sb-list">${snap.items.map((l) => this.landmarkRow(l))}</ul>` : empty('暂无地标');
      case 'characters':
        return snap.items.length ? html`<ul class="sb-list">${snap.items.map((c) => {
          const lit = mentionsLandmark(c, this.chosenLandmark?.name);
          return html`<li class="sb-character ${lit ? 'is-highlighted' : ''}" data-character-id=${c.id}>${c.name || '未命名'}</li>`;
        })}</ul>` : empty('暂无角色');
      case 'stats': {
        const s = snap.stats;
        const rows: Array<[string, string | number]> = [
          ['项目', s.name], ['大纲条', s.outlines], ['设定', s.settings], ['地标', s.locations], ['角色', s.characters], ['关系', s.relations],
        ];
        return html`<table class="sb-stats"><tbody>${rows.map(([k, v]) => html`<tr><th scope="row">${k}</th><td>${v}</td></tr>`)}</tbody></table>`;
      }
      default:
        throw new Error(`unknown card kind ${type}`);
    }
  }

  private landmarkRow(l: LandmarkView): TemplateResult {
    const chosen = this.chosenLandmark?.id === l.id;
    const choose = () => this.chooseLandmark(l);
    return html`<li class="sb-landmark ${chosen ? 'is-chosen' : ''}" role="button" tabindex="0" aria-pressed=${chosen ? 'true' : 'false'}
      data-landmark-id=${l.id} @click=${choose}
      @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); choose(); } }}>${l.name || '未命名'}</li>`;
  }

  private aiCard(card: BoardCard, type: 'ai-extract' | 'ai-correct'): TemplateResult {
    const tool = AI_TOOLS[type];
    const out = this.aiOutput.get(card.id);
    return html`<div class="sb-ai">
      <textarea class="sb-textarea" placeholder=${tool.placeholder}></textarea>
      <button type="button" class="sb-btn" data-act="ai" ?disabled=${out?.busy === true}
        @click=${(e: Event) => void this.askAi(card, type, e)}>${tool.button}</button>
      <div class="sb-ai__output" aria-live="polite">${out?.text ?? ''}</div>
    </div>`;
  }
}
