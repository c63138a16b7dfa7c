/**
 * The `map` module view: header, canvas with the map menu, bottom bar (grid, unit scale, view,
 * zoom, base image) and the landmark lists. Markup is lit-html around a canvas that keeps its
 * element; pointer input pans, zooms and drags landmarks, and every change goes through ops.ts.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import type { Location, ProjectMap } from '../../../core/model';
import {
  modulePopoutButton,
  closeAllContextMenus, openContextMenu, openDeleteMenu, pageParams, showAlert, showConfirm, showToast,
} from '../../../core/shell';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { readKey, writeKey } from '../../../core/storage';
import { store } from '../../../core/store';
import { closeMapDialogs, openLocationDialog, openMapNameDialog } from './dialogs';
import { TextSprites, drawScene } from './draw';
import {
  DEFAULT_UNIT, DEFAULT_WORLD_PER_UNIT, FONTS, SWATCHES, UNIT_CHIPS, ZOOM_MAX, ZOOM_MIN, activeScale, centreOn, clamp, clampPoint,
  fitView, hitLandmark, imageScale, isDraft, labelBox, labelFont, labelStyle, locName, locX, locY, mapExtent, placeBeside,
  readScaleInput, scaleHint, SIDE_ROW_HEIGHT, sideWindow, toMap, wheelFactor, zoomAt, zoomTo, type LabelStyle, type Size, type View,
} from './geometry';
import { UNREADABLE_IMAGE, downscaleNotice, loadImage, readUpload } from './image';
import {
  LOCATIONS_EVENT, addLocation, addMap, clearBaseImage, currentMapRecord, findLocation, mapLabel, mapsOf, moveLocation,
  placeDraft, removeLocation, removeMap, renameMap, setBaseImage, setCoordScale, setLocationStyle, storeView, switchMap,
  updateLocation,
} from './ops';
import './maps.css';

export const GRID_KEY = 'vellam_map_coord_grid';
const ZOOM_SAVE_MS = 300;
const DESCRIPTION_PREVIEW = 35;
const MENU_NAME_MAX = 24;

/** Collapsed sidebar sections: kept while the page lives. */
const collapsed = { current: false, all: false };


type Drag =
  | { kind: 'pan'; id: number; startX: number; startY: number; view: View; moved: boolean }
  | { kind: 'landmark'; id: number; loc: Location; dx: number; dy: number; moved: boolean };

export class MapModule {
  private host: HTMLElement | null = null;
  private view: View = { scale: 1, offsetX: 0, offsetY: 0 };
  private viewMapId: string | null = null;
  private image: HTMLImageElement | null = null;
  private imageKey = '';
  private loadRun: Promise<void> = Promise.resolve();
  private zoomLocked = false;
  private menuOpen = false;
  private scaleOpen = false;
  private drag: Drag | null = null;
  private frame = 0;
  private zoomTimer: ReturnType<typeof setTimeout> | null = null;
  private resize: ResizeObserver | null = null;
  private styleMenu: { el: HTMLElement; undismiss: () => void; id: string } | null = null;
  private readonly widths = new Map<string, number>();
  private readonly sprites = new TextSprites();
  /** The canvas's CSS size, kept by the resize observer (reading it here would force a layout of the long lists). */
  private size: Size = { width: 0, height: 0 };
  private measure: CanvasRenderingContext2D | null = null;
  private sideFrame = 0;
  /** Where each windowed list began in the side panel when it was last drawn. */
  private readonly sideTops = new Map<string, number>();
  private readonly onChange = () => this.refresh();
  private readonly onSideScroll = () => {
    if (this.sideFrame) return;
    this.sideFrame = requestAnimationFrame(() => {
      this.sideFrame = 0;
      this.renderSide();
    });
  };
  private readonly onOutside = (e: PointerEvent) => {
    const t = e.target as Element | null;
    if (this.menuOpen && !t?.closest('.map-menu')) this.setMenu(false);
    if (this.scaleOpen && !t?.closest('.map-scale')) this.setScalePanel(false);
  };

  mount(host: HTMLElement): void {
    this.host = host;
    this.size = { width: 0, height: 0 };
    this.menuOpen = false;
    this.scaleOpen = false;
    this.renderMarkup();
    const stage = host.querySelector<HTMLElement>('.map-stage');
    const canvas = this.canvas();
    if (canvas && stage) {
      canvas.addEventListener('pointerdown', this.pointerDown);
      canvas.addEventListener('pointermove', this.pointerMove);
      canvas.addEventListener('pointerup', this.pointerUp);
      canvas.addEventListener('pointercancel', this.pointerUp);
      canvas.addEventListener('wheel', this.wheel, { passive: false });
      canvas.addEventListener('contextmenu', this.canvasMenu);
      this.resize = new ResizeObserver((entries) => {
        const box = entries[entries.length - 1]?.contentRect;
        if (box) this.size = { width: box.width, height: box.height };
        this.sized();
      });
      this.resize.observe(stage);
    }
    window.addEventListener(LOCATIONS_EVENT, this.onChange);
    document.addEventListener('pointerdown', this.onOutside, true);
    this.start();
  }

  leave(): void {
    this.flushZoomSave();
    this.closeStyleMenu();
    closeAllContextMenus();
    closeMapDialogs();
    this.resize?.disconnect();
    this.resize = null;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    cancelAnimationFrame(this.sideFrame);
    this.sideFrame = 0;
    this.drag = null;
    window.removeEventListener(LOCATIONS_EVENT, this.onChange);
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.host = null;
  }

  /** The open project changed in another window: show the stored view of its current map again. */
  externalChange(): void {
    if (!this.host) return;
    this.viewMapId = null;
    this.start();
  }

  /** Forgets the view and image of the open project (the workspace was left). */
  forgetView(): void {
    this.viewMapId = null;
    this.image = null;
    this.imageKey = '';
  }

  // ---- state ---------------------------------------------------------------------------------

  private map(): ProjectMap | null {
    return currentMapRecord(store.currentProject());
  }

  private extent(): Size {
    return mapExtent(this.map(), this.image ? { width: this.image.naturalWidth, height: this.image.naturalHeight } : null);
  }

  private canvas(): HTMLCanvasElement | null {
    return this.host?.querySelector<HTMLCanvasElement>('#mapCanvas') ?? null;
  }

  private canvasSize(): Size {
    return this.size;
  }

  private gridShown(): boolean {
    return readKey(GRID_KEY) !== '0';
  }

  private placed(): Location[] {
    const id = this.map()?.id;
    return store.currentProject()?.locations.filter((l) => !isDraft(l) && l.mapId === id) ?? [];
  }

  /**
   * Loads the current map's image unless it is the one loaded (or loading) already, and shows the
   * view. The returned load fails when the image cannot be read; callers decide whether to say so.
   */
  private start(): Promise<void> {
    const map = this.map();
    const url = typeof map?.url === 'string' ? map.url : '';
    const key = `${map?.id ?? ''}\u0000${url}`;
    if (key !== this.imageKey) {
      this.imageKey = key;
      this.image = null;
      this.loadRun = !url ? Promise.resolve() : loadImage(url).then(
        (img) => {
          if (this.imageKey !== key) return;
          this.image = img;
          this.requestFrame();
        },
        (e) => {
          if (this.imageKey === key) console.warn('[map] 底图加载失败', e);
          throw e;
        },
      );
      this.loadRun.catch(() => undefined);
    }
    this.showView(false);
    return this.loadRun;
  }

  /** Restores the stored view of the current map, or fits it; runs once a canvas size is known. */
  private showView(force: boolean): void {
    const map = this.map();
    const size = this.canvasSize();
    if (!map || size.width <= 0 || size.height <= 0) {
      this.requestFrame();
      return;
    }
    if (!force && this.viewMapId === map.id) {
      this.requestFrame();
      return;
    }
    this.view = fitView(map, this.extent(), size, force);
    this.viewMapId = map.id;
    storeView(map.id, this.view);
    this.renderZoom();
    this.requestFrame();
  }

  private sized(): void {
    if (this.viewMapId === null) this.showView(false);
    this.requestFrame();
  }

  private refresh(): void {
    if (!this.host) return;
    const map = this.map();
    if (map && map.id !== this.viewMapId) this.viewMapId = null;
    void this.start().catch(() => undefined);
    this.renderMarkup();
  }

  // ---- frames --------------------------------------------------------------------------------

  private requestFrame(): void {
    if (this.frame || !this.host) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.drawFrame();
    });
  }

  /** Draws now (also what the benchmark times). */
  drawFrame(): void {
    const canvas = this.canvas();
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    const { width, height } = this.canvasSize();
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(width * dpr));
    const h = Math.max(1, Math.round(height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    drawScene(ctx, {
      width, height, view: this.view, extent: this.extent(), image: this.image, imageScale: imageScale(this.map()),
      grid: this.gridShown(), scale: activeScale(store.currentProject()), placed: this.placed(),
      sprites: this.sprites,
    }, dpr);
  }

  private textWidth(loc: Location, style: LabelStyle): number {
    const font = labelFont(style);
    const name = locName(loc);
    const key = `${font}\u0000${name}`;
    let w = this.widths.get(key);
    if (w === undefined) {
      this.measure ??= document.createElement('canvas').getContext('2d');
      if (!this.measure) return name.length * style.fontSize;
      this.measure.font = font;
      w = this.measure.measureText(name).width;
      if (this.widths.size > 5000) this.widths.clear();
      this.widths.set(key, w);
    }
    return w;
  }

  // ---- view changes --------------------------------------------------------------------------

  private setView(v: View, save: 'now' | 'later' | 'no'): void {
    this.view = v;
    this.requestFrame();
    this.renderZoom();
    const id = this.map()?.id;
    if (!id) return;
    if (save === 'now') {
      this.cancelZoomSave();
      storeView(id, v);
    } else if (save === 'later') {
      this.cancelZoomSave();
      this.zoomTimer = setTimeout(() => {
        this.zoomTimer = null;
        storeView(id, this.view);
      }, ZOOM_SAVE_MS);
    }
  }

  private cancelZoomSave(): void {
    if (this.zoomTimer !== null) clearTimeout(this.zoomTimer);
    this.zoomTimer = null;
  }

  private flushZoomSave(): void {
    if (this.zoomTimer === null) return;
    this.cancelZoomSave();
    const id = this.map()?.id;
    if (id) storeView(id, this.view);
  }

  private local(e: MouseEvent): { x: number; y: number } {
    const r = this.canvas()!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  private readonly wheel = (e: WheelEvent) => {
    e.preventDefault();
    if (this.zoomLocked || e.deltaY === 0) return;
    const p = this.local(e);
    this.setView(zoomAt(this.view, wheelFactor(e.deltaY), p.x, p.y), 'later');
  };

  private readonly pointerDown = (e: PointerEvent) => {
    if (e.button !== 0 || this.drag) return;
    this.closeStyleMenu();
    const p = this.local(e);
    const hit = hitLandmark(this.placed(), this.view, this.extent(), p.x, p.y, (l, s) => this.textWidth(l, s));
    const canvas = this.canvas()!;
    canvas.setPointerCapture?.(e.pointerId);
    if (hit) {
      const at = toMap(this.view, this.extent(), p.x, p.y);
      this.drag = { kind: 'landmark', id: e.pointerId, loc: hit, dx: locX(hit) - at.x, dy: locY(hit) - at.y, moved: false };
      canvas.classList.add('is-dragging');
    } else {
      this.drag = { kind: 'pan', id: e.pointerId, startX: e.clientX, startY: e.clientY, view: this.view, moved: false };
      canvas.classList.add('is-panning');
    }
  };

  private readonly pointerMove = (e: PointerEvent) => {
    const d = this.drag;
    if (!d || d.id !== e.pointerId) return;
    if (d.kind === 'pan') {
      const dx = e.clientX - d.startX;
      const dy = e.clientY - d.startY;
      if (dx !== 0 || dy !== 0) d.moved = true;
      this.setView({ scale: d.view.scale, offsetX: d.view.offsetX + dx, offsetY: d.view.offsetY + dy }, 'no');
      return;
    }
    const p = this.local(e);
    const at = toMap(this.view, this.extent(), p.x, p.y);
    const to = clampPoint(at.x + d.dx, at.y + d.dy, this.extent());
    d.loc.x = to.x;
    d.loc.y = to.y;
    d.moved = true;
    this.requestFrame();
  };

  private readonly pointerUp = (e: PointerEvent) => {
    const d = this.drag;
    if (!d || d.id !== e.pointerId) return;
    this.drag = null;
    const canvas = this.canvas();
    canvas?.classList.remove('is-dragging', 'is-panning');
    if (canvas?.hasPointerCapture?.(e.pointerId)) canvas.releasePointerCapture(e.pointerId);
    if (d.kind === 'landmark' && d.moved) {
      this.setView(this.view, 'now');
      moveLocation(d.loc.id, locX(d.loc), locY(d.loc));
    } else if (d.kind === 'pan' && d.moved) {
      this.setView(this.view, 'now');
    }
  };

  private zoomFromSlider(percent: number): void {
    if (this.zoomLocked) return;
    const size = this.canvasSize();
    this.setView(zoomTo(this.view, percent / 100, size.width / 2, size.height / 2), 'later');
  }

  private resetView(): void {
    this.cancelZoomSave();
    this.showView(true);
  }

  // ---- markup --------------------------------------------------------------------------------

  private renderMarkup(): void {
    if (!this.host) return;
    render(this.template(), this.host);
    this.renderSide();
    this.renderZoom();
    this.requestFrame();
  }

  /** Draws the side lists: the rows the panel's scroll position shows, between two spacers. A list's
   * place in the panel is known only once drawn, so a draw that moved one draws again. */
  private renderSide(): void {
    const aside = this.host?.querySelector<HTMLElement>('#mapSidebar');
    if (!aside) return;
    for (let pass = 0; pass < 2; pass += 1) {
      render(this.sidebarContent(aside.scrollTop, aside.clientHeight || window.innerHeight), aside);
      let moved = false;
      for (const list of aside.querySelectorAll<HTMLElement>('[data-window-list]')) {
        const key = list.dataset.windowList!;
        const top = list.offsetTop;
        if (this.sideTops.get(key) !== top) moved = true;
        this.sideTops.set(key, top);
      }
      if (!moved) break;
    }
  }

  private renderZoom(): void {
    const slot = this.host?.querySelector<HTMLElement>('#mapZoomSlot');
    if (!slot) return;
    const percent = clamp(Math.round(this.view.scale * 100), ZOOM_MIN * 100, ZOOM_MAX * 100);
    const locked = this.zoomLocked;
    render(html`<span class="map-bar__label" title="滚轮或拖动缩放条调整视图缩放">缩放</span>
      <input type="range" id="mapZoomSlider" min="20" max="800" step="5" .value=${String(percent)} ?disabled=${locked}
        @input=${(e: Event) => this.zoomFromSlider(Number((e.target as HTMLInputElement).value))} />
      <span class="map-bar__value" id="mapZoomValue">${percent}%</span>
      <button type="button" class="vl-btn vl-btn--ghost map-bar__lock ${locked ? 'is-on' : ''}" id="mapZoomLockBtn"
        title=${locked ? '解锁视图缩放' : '锁定视图缩放'} aria-pressed=${locked ? 'true' : 'false'}
        @click=${() => { this.zoomLocked = !locked; this.renderZoom(); }}>
        <i class="fa-solid ${locked ? 'fa-lock' : 'fa-lock-open'}" aria-hidden="true"></i></button>`, slot);
  }

  private template(): TemplateResult {
    const inPopout = pageParams().role.kind === 'module';
    return html`<div class="map-module" id="mapModule">
      <header class="module-header" data-vellam-drag-region>
        <h1 class="module-header__title">疆域舆图</h1>
        ${inPopout ? nothing : modulePopoutButton('map', 'map-detach')}
        <span class="module-header__spacer"></span>
        <button type="button" class="vl-btn" id="mapAddLocationBtn" @click=${() => this.openDialog(null, 0, 0)}>
          <i class="fa-solid fa-location-dot" aria-hidden="true"></i> 新增地标</button>
        ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
      </header>
      <div class="map-body">
        <div class="map-main">
          <div class="map-stage">
            <canvas id="mapCanvas" class="map-canvas" aria-label="地图画布"></canvas>
            ${this.mapMenu()}
          </div>
          ${this.bar()}
        </div>
        ${this.sidebar()}
      </div>
      <input type="file" id="mapImageInput" accept="image/*" hidden @change=${(e: Event) => this.upload(e.target as HTMLInputElement)} />
    </div>`;
  }

  private mapMenu(): TemplateResult {
    const current = this.map();
    const label = mapLabel(current);
    const maps = mapsOf();
    const run = (f: () => unknown) => () => {
      this.setMenu(false);
      void f();
    };
    return html`<div class="map-menu">
      <button type="button" class="map-menu__trigger" id="mapMenuBtn" title=${`当前：${label}（点击切换地图）`}
        aria-expanded=${this.menuOpen ? 'true' : 'false'} @click=${() => this.setMenu(!this.menuOpen)}>
        <i class="fa-solid fa-map" aria-hidden="true"></i><span>${label}</span><i class="fa-solid fa-caret-down" aria-hidden="true"></i></button>
      ${this.menuOpen ? html`<div class="map-menu__panel" id="mapMenuPanel" role="menu">
        <div class="map-menu__head">切换地图</div>
        <div class="map-menu__list">
          ${maps.length === 0 ? html`<div class="map-menu__empty">暂无地图</div>` : nothing}
          ${maps.map((m) => html`<div class="map-menu__row ${m.id === current?.id ? 'is-current' : ''}" data-map-id=${m.id}>
            <button type="button" class="map-menu__label" @click=${run(() => this.switchTo(m.id))}>${mapLabel(m)}</button>
            <button type="button" class="map-menu__op" @click=${run(() => openMapNameDialog(m.label ?? '', (n) => renameMap(m.id, n)))}>重命名</button>
            <button type="button" class="map-menu__op is-danger" @click=${run(() => this.deleteMap(m))}>删除</button>
          </div>`)}
        </div>
        <div class="map-menu__foot">
          <button type="button" class="vl-btn" id="mapNewBtn" @click=${run(() => this.newMap())}>新建地图</button>
          <button type="button" class="vl-btn" @click=${run(() => this.pickImage())}>上传底图</button>
        </div>
      </div>` : nothing}
    </div>`;
  }

  private bar(): TemplateResult {
    const grid = this.gridShown();
    const project = store.currentProject();
    const scale = activeScale(project);
    const stored = project?.mapCoordScale;
    return html`<div class="map-bar">
      <div class="map-bar__group">
        <button type="button" class="vl-btn map-bar__toggle ${grid ? 'is-on' : ''}" id="mapGridBtn" aria-pressed=${grid ? 'true' : 'false'}
          title="显示/隐藏坐标系（原点为底图中心，与地标 X/Y 一致）" @click=${() => this.toggleGrid()}>
          <i class="fa-solid fa-border-all" aria-hidden="true"></i> 坐标系</button>
        <div class="map-scale">
          <button type="button" class="vl-btn map-bar__toggle ${scale ? 'is-on' : ''}" id="mapScaleBtn"
            @click=${() => this.setScalePanel(!this.scaleOpen)}><i class="fa-solid fa-ruler-horizontal" aria-hidden="true"></i> 比例尺</button>
          ${this.scaleOpen ? html`<div class="map-scale__panel" id="mapScalePanel">
            <div class="map-scale__row">世界 <input type="number" id="mapScaleAmount" min="1" step="1"
              .value=${String(typeof stored?.worldPerUnit === 'number' ? stored.worldPerUnit : DEFAULT_WORLD_PER_UNIT)} /> = 1
              <input type="text" id="mapScaleUnit" maxlength="8"
                .value=${typeof stored?.unitLabel === 'string' ? stored.unitLabel : DEFAULT_UNIT} /> 单位</div>
            <div class="map-scale__chips">${UNIT_CHIPS.map((u) => html`<button type="button" class="map-scale__chip"
              @click=${() => { this.host!.querySelector<HTMLInputElement>('#mapScaleUnit')!.value = u; }}>${u}</button>`)}</div>
            <p class="map-scale__hint" id="mapScaleHint">${scaleHint(scale)}</p>
            <div class="map-scale__actions">
              <button type="button" class="vl-btn" @click=${() => setCoordScale(null)}>恢复默认</button>
              <button type="button" class="vl-btn vl-btn--primary" id="mapScaleApplyBtn" @click=${() => void this.applyScale()}>应用</button>
            </div>
          </div>` : nothing}
        </div>
      </div>
      <div class="map-bar__group map-bar__group--centre">
        <button type="button" class="vl-btn" id="mapResetViewBtn" @click=${() => this.resetView()}>
          <i class="fa-solid fa-crosshairs" aria-hidden="true"></i> 重置视图</button>
      </div>
      <div class="map-bar__group map-bar__group--right">
        <span class="map-bar__zoom" id="mapZoomSlot"></span>
        <button type="button" class="vl-btn" id="mapUploadBtn" @click=${() => this.pickImage()}>
          <i class="fa-solid fa-image" aria-hidden="true"></i> 上传底图</button>
        <button type="button" class="vl-btn" id="mapClearImageBtn" @click=${() => this.clearImage()}>清除底图</button>
      </div>
    </div>`;
  }

  private sidebar(): TemplateResult {
    return html`<aside class="map-side" id="mapSidebar" @click=${(e: MouseEvent) => this.sidebarClick(e)}
      @contextmenu=${(e: MouseEvent) => this.sidebarMenu(e)} @scroll=${this.onSideScroll}></aside>`;
  }

  private sidebarContent(scrollTop: number, height: number): TemplateResult {
    const project = store.currentProject();
    const all = project?.locations ?? [];
    const map = this.map();
    const confirmed = all.filter((l) => !isDraft(l));
    const current = confirmed.filter((l) => l.mapId === map?.id);
    const drafts = all.filter(isDraft);
    const labels = new Map(mapsOf(project).map((m) => [m.id, mapLabel(m)]));
    const rows = (key: string, list: Location[], withMap: boolean) => {
      const { start, end } = sideWindow(list.length, this.sideTops.get(key) ?? 0, scrollTop, height);
      const style = `padding-top:${start * SIDE_ROW_HEIGHT}px;padding-bottom:${(list.length - end) * SIDE_ROW_HEIGHT}px`;
      return html`<ul class="map-side__list map-side__list--windowed" data-window-list=${key} style=${style}>${
        list.slice(start, end).map((l) => this.row(l, withMap ? labels.get(String(l.mapId)) ?? '' : null))}</ul>`;
    };
    const section = (key: 'current' | 'all', title: string, list: Location[], empty: string, withMap: boolean) => html`
      <section class="map-side__section ${collapsed[key] ? 'is-collapsed' : ''}" data-section=${key}>
        <button type="button" class="map-side__head" aria-expanded=${collapsed[key] ? 'false' : 'true'}
          @click=${() => { collapsed[key] = !collapsed[key]; this.renderSide(); }}>
          <i class="fa-solid ${collapsed[key] ? 'fa-caret-right' : 'fa-caret-down'}" aria-hidden="true"></i>
          <span>${title}（${list.length}）</span></button>
        ${collapsed[key] ? nothing : list.length === 0 ? html`<p class="map-side__empty">${empty}</p>` : rows(key, list, withMap)}
      </section>`;
    return html`
      ${section('current', '当前地图地标', current, '当前地图暂无地标', false)}
      ${section('all', '全部地标', confirmed, '暂无地标', true)}
      <section class="map-side__section" data-section="drafts">
        <div class="map-side__head map-side__head--static"><span>待编辑地标</span></div>
        ${drafts.length === 0 ? html`<p class="map-side__empty">暂无待编辑地标</p>` : html`<ul class="map-side__list">
          ${drafts.map((l) => html`<li class="map-side__row map-side__row--draft" data-location-id=${l.id}>
            <span class="map-side__name">📍 ${locName(l)}</span>
            <button type="button" class="vl-btn map-side__place" data-act="place">放置</button>
            <button type="button" class="vl-btn vl-btn--ghost map-side__icon" data-act="delete" title="删除" aria-label="删除">
              <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
          </li>`)}</ul>`}
      </section>`;
  }

  /** One row of a landmark list; its clicks are handled by the sidebar (a thousand rows need no thousand listeners). */
  private row(l: Location, mapName: string | null): TemplateResult {
    const description = Array.from(typeof l.description === 'string' ? l.description : '').slice(0, DESCRIPTION_PREVIEW).join('');
    const coords = `(${Math.round(locX(l))}, ${Math.round(locY(l))})`;
    return html`<li class="map-side__row" data-location-id=${l.id}>
      <div class="map-side__text">
        <span class="map-side__line"><span class="map-side__name">${locName(l)}</span>${
          mapName !== null ? html`<span class="map-side__map">${mapName}</span>` : nothing}</span>
        <span class="map-side__meta">${description ? `${description} | ` : ''}${coords}</span>
      </div>
      <button type="button" class="vl-btn vl-btn--ghost map-side__icon" data-act="edit" title="编辑" aria-label="编辑">
        <i class="fa-solid fa-pen" aria-hidden="true"></i></button>
      <button type="button" class="vl-btn vl-btn--ghost map-side__icon" data-act="delete" title="删除" aria-label="删除">
        <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
    </li>`;
  }

  private rowTarget(e: Event): { loc: Location; act: string } | null {
    const t = e.target as Element | null;
    const row = t?.closest<HTMLElement>('[data-location-id]');
    const loc = row ? findLocation(row.dataset.locationId ?? '') : undefined;
    if (!loc) return null;
    return { loc, act: t?.closest<HTMLElement>('[data-act]')?.dataset.act ?? 'row' };
  }

  private sidebarClick(e: MouseEvent): void {
    const hit = this.rowTarget(e);
    if (!hit) return;
    const { loc, act } = hit;
    if (act === 'edit') this.openDialog(loc, locX(loc), locY(loc));
    else if (act === 'delete') void this.deleteLocation(loc);
    else if (act === 'place') placeDraft(loc.id);
    else if (!isDraft(loc)) this.centreOn(loc);
  }

  // ---- actions -------------------------------------------------------------------------------

  private setMenu(open: boolean): void {
    if (this.menuOpen === open) return;
    this.menuOpen = open;
    this.renderMarkup();
  }

  private setScalePanel(open: boolean): void {
    if (this.scaleOpen === open) return;
    this.scaleOpen = open;
    this.renderMarkup();
  }

  private toggleGrid(): void {
    writeKey(GRID_KEY, this.gridShown() ? '0' : '1');
    this.renderMarkup();
  }

  private async applyScale(): Promise<void> {
    const amount = this.host?.querySelector<HTMLInputElement>('#mapScaleAmount')?.value ?? '';
    const unit = this.host?.querySelector<HTMLInputElement>('#mapScaleUnit')?.value ?? '';
    const read = readScaleInput(amount, unit);
    if ('error' in read) {
      await showAlert(read.error);
      return;
    }
    setCoordScale(read);
  }

  private centreOn(l: Location): void {
    this.setView(centreOn(this.view, this.extent(), this.canvasSize(), locX(l), locY(l)), 'now');
  }

  /** Opens the landmark dialog for `loc` (or a new landmark) at the given point, shown clamped and rounded. */
  private openDialog(loc: Location | null, x: number, y: number): void {
    const at = clampPoint(x, y, this.extent());
    openLocationDialog(
      { name: loc ? locName(loc) : '', description: loc && typeof loc.description === 'string' ? loc.description : '', x: Math.round(at.x), y: Math.round(at.y) },
      (v) => {
        if (loc) updateLocation(loc.id, v);
        else addLocation(v);
      },
    );
  }

  private async deleteLocation(l: Location): Promise<void> {
    if (await showConfirm(isDraft(l) ? '删除该地标？' : '移除地点？', { danger: true })) removeLocation(l.id);
  }

  /** Right click in the sidebar: the delete menu over a row, else "新建地标" at 0, 0. */
  private sidebarMenu(e: MouseEvent): void {
    e.preventDefault();
    const hit = this.rowTarget(e);
    if (hit) {
      openDeleteMenu(e.clientX, e.clientY, locName(hit.loc) || '地标', () => this.deleteLocation(hit.loc));
      return;
    }
    openContextMenu(e.clientX, e.clientY, [
      { label: '新建地标', icon: 'fa-solid fa-location-dot', action: () => this.openDialog(null, 0, 0) },
    ]);
  }

  private readonly canvasMenu = (e: MouseEvent) => {
    e.preventDefault();
    const p = this.local(e);
    const hit = hitLandmark(this.placed(), this.view, this.extent(), p.x, p.y, (l, s) => this.textWidth(l, s));
    if (hit) {
      this.landmarkMenus(hit);
      return;
    }
    const at = toMap(this.view, this.extent(), p.x, p.y);
    openContextMenu(e.clientX, e.clientY, [
      { label: '新建地标', icon: 'fa-solid fa-location-dot', action: () => this.openDialog(null, at.x, at.y) },
    ]);
  };

  /** The style menu above-right of the label and the delete menu below-right of it. */
  private landmarkMenus(loc: Location): void {
    const canvasRect = this.canvas()!.getBoundingClientRect();
    const box = labelBox(this.view, this.extent(), loc, this.textWidth(loc, labelStyle(loc)));
    const label = { left: box.left + canvasRect.left, right: box.right + canvasRect.left, top: box.top + canvasRect.top, bottom: box.bottom + canvasRect.top };
    const name = Array.from(locName(loc)).slice(0, MENU_NAME_MAX).join('');
    const del = openDeleteMenu(0, 0, name, () => this.deleteLocation(loc));
    if (del) {
      const r = del.getBoundingClientRect();
      const pos = placeBeside(label, r.width, r.height, window.innerWidth, window.innerHeight, false);
      del.style.left = `${pos.left}px`;
      del.style.top = `${pos.top}px`;
    }
    this.openStyleMenu(loc, label);
  }

  private openStyleMenu(loc: Location, label: { left: number; right: number; top: number; bottom: number }): void {
    this.closeStyleMenu();
    const el = mountOverlay('div', { className: 'map-style-menu', id: 'mapStyleMenu', role: 'dialog' });
    const draw = () => {
      const s = labelStyle(loc);
      const set = (patch: Partial<LabelStyle>) => {
        setLocationStyle(loc.id, patch);
        draw();
      };
      render(html`<div class="map-style-menu__row">
          <select id="mapStyleFont" @change=${(e: Event) => set({ fontFamily: (e.target as HTMLSelectElement).value })}>
            ${FONTS.map((f) => html`<option value=${f.id} ?selected=${f.id === s.fontFamily}>${f.label}</option>`)}</select>
          <button type="button" class="map-style-menu__toggle ${s.fontWeight === 'bold' ? 'is-on' : ''}" title="加粗"
            @click=${() => set({ fontWeight: s.fontWeight === 'bold' ? 'normal' : 'bold' })}><i class="fa-solid fa-bold"></i></button>
          <button type="button" class="map-style-menu__toggle ${s.fontStyle === 'italic' ? 'is-on' : ''}" title="斜体"
            @click=${() => set({ fontStyle: s.fontStyle === 'italic' ? 'normal' : 'italic' })}><i class="fa-solid fa-italic"></i></button>
          <button type="button" class="map-style-menu__toggle ${s.fontUnderline ? 'is-on' : ''}" title="下划线"
            @click=${() => set({ fontUnderline: !s.fontUnderline })}><i class="fa-solid fa-underline"></i></button>
        </div>
        <div class="map-style-menu__row">
          <input type="range" id="mapStyleSize" min="10" max="56" step="1" .value=${String(clamp(s.fontSize, 10, 56))}
            @input=${(e: Event) => set({ fontSize: Number((e.target as HTMLInputElement).value) })} />
          <span class="map-style-menu__size">${s.fontSize}px</span>
        </div>
        <div class="map-style-menu__swatches">
          ${SWATCHES.map((c) => html`<button type="button" class="map-style-menu__swatch ${c === s.fontColor ? 'is-on' : ''}"
            style=${`background:${c}`} title=${c} @click=${() => set({ fontColor: c })}></button>`)}
          <input type="color" title="自定义颜色" .value=${/^#[0-9a-f]{6}$/i.test(s.fontColor) ? s.fontColor : '#3c2a1b'}
            @input=${(e: Event) => set({ fontColor: (e.target as HTMLInputElement).value })} />
        </div>
        <div class="map-style-menu__foot"><button type="button" class="vl-btn" @click=${() => this.closeStyleMenu()}>完成</button></div>`, el);
    };
    draw();
    const r = el.getBoundingClientRect();
    const pos = placeBeside(label, r.width, r.height, window.innerWidth, window.innerHeight, true);
    el.style.left = `${pos.left}px`;
    el.style.top = `${pos.top}px`;
    const undismiss = dismissOn({
      escape: () => this.closeStyleMenu(),
      outside: { inside: () => [el, document.querySelector('.vellam-context-menu')], run: () => this.closeStyleMenu() },
    });
    this.styleMenu = { el, undismiss, id: loc.id };
  }

  private closeStyleMenu(): void {
    if (!this.styleMenu) return;
    this.styleMenu.undismiss();
    this.styleMenu.el.remove();
    this.styleMenu = null;
  }

  /** Shows the current map anew, fitted; says so when its base image cannot be loaded. */
  private async showFitted(): Promise<void> {
    this.viewMapId = null;
    const loaded = this.start();
    this.showView(true);
    try {
      await loaded;
    } catch {
      await showAlert('底图加载失败');
    }
  }

  /** Keeps the view of the map being left. */
  private storeLeftView(): void {
    this.flushZoomSave();
    const from = this.map();
    if (from) storeView(from.id, this.view);
  }

  private async switchTo(id: string): Promise<void> {
    if (this.map()?.id === id) return;
    this.storeLeftView();
    switchMap(id);
    await this.showFitted();
  }

  private newMap(): void {
    this.storeLeftView();
    addMap();
    void this.showFitted();
  }

  private async deleteMap(m: ProjectMap): Promise<void> {
    if (mapsOf().length <= 1) {
      await showAlert('至少保留一张地图');
      return;
    }
    if (!await showConfirm(`删除地图「${mapLabel(m)}」？该地图下的所有地标也将被删除。`, { danger: true })) return;
    const wasCurrent = this.map()?.id === m.id;
    const result = removeMap(m.id);
    if (!result.ok) {
      if (result.message) await showAlert(result.message);
      return;
    }
    if (wasCurrent) await this.showFitted();
  }

  private pickImage(): void {
    const input = this.host?.querySelector<HTMLInputElement>('#mapImageInput');
    if (!input) return;
    input.value = '';
    input.click();
  }

  private async upload(input: HTMLInputElement): Promise<void> {
    const file = input.files?.[0];
    const map = this.map();
    if (!file || !map) return;
    let image;
    try {
      image = await readUpload(file);
    } catch {
      await showAlert(UNREADABLE_IMAGE);
      return;
    }
    setBaseImage(map.id, image.url, image.width, image.height);
    await this.showFitted();
    const notice = downscaleNotice(image);
    if (notice) showToast(notice);
  }

  private clearImage(): void {
    const map = this.map();
    if (!map) return;
    clearBaseImage(map.id);
    this.image = null;
    this.imageKey = `${map.id}\u0000`;
    this.showView(true);
  }
}
