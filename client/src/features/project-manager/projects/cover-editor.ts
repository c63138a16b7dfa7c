// The cover editor: a project's name and its cover image, cropped by dragging and zooming inside
// the 220×260 cover frame, with the same translucent caption as the grid's cards. Also the form of
// the New Project flow. One session at a time; confirming bakes the crop into an 880×1040 JPEG
// (or keeps the uncropped image with its placement when baking fails) and saves the list.

import { html, nothing, render } from 'lit-html';
import type { CoverTransform } from '../../../core/model';
import { store } from '../../../core/store';
import { isDialogOpen, showAlert } from '../../../core/shell/dialogs';
import { bakeCover, loadImage, MSG_IMAGE_LOAD_FAILED } from './cover-bake';
import {
  boxPlacement, coverFit, dragStarted, FRAME_H, FRAME_W, rebase, sliderRange, sliderZoom, wheelZoom, type Size,
} from './cover-geometry';
import { localDate, PROJECT_NAME_MAX, UNNAMED_PROJECT } from './names';
import { pickFiles } from './pick-files';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { newProjectPanelList, safely, type NewProjectPanelSession } from '../../../core/shell';

export interface CoverEditorOptions {
  projectId: string;
  /** The project's cover (data URL), or null. */
  image: string | null;
  /** The stored placement; null for a baked cover or a new project. */
  placement: CoverTransform | null;
  name: string;
  modifiedAt?: string;
  showCloudActions: boolean;
  isNew: boolean;
  title?: string;
  /** Shows the panels features add to the New Project form. */
  panels?: boolean;
  /** `takenOver`: a panel took over after the confirm (the caller does not open the project). */
  onConfirm?(result: { takenOver: boolean }): void | Promise<void>;
  onCancel?(): void;
}

export const HINT_EDIT = '拖拽调整书封位置，滚轮或滑块缩放。下方半透明说明区与项目管理卡片一致；操作按钮仅作预览。在此编辑项目名称。';
export const HINT_WITH_PANELS = '在此设置项目名称与书封，也可在下方开启「导入正文」导入已有的小说文本。拖拽调整书封位置，滚轮或滑块缩放。';

interface Session {
  opts: CoverEditorOptions;
  image: { src: string; size: Size } | null;
  placement: CoverTransform;
  loading: boolean;
  busy: boolean;
  drag: { id: number; x: number; y: number; start: CoverTransform; moving: boolean } | null;
  host: HTMLElement;
  undismiss: () => void;
  panels: NewProjectPanelSession[];
}

let session: Session | null = null;

export function isCoverEditorOpen(): boolean {
  return session !== null;
}

/** Opens the editor; false when another session is open. */
export function openCoverEditor(opts: CoverEditorOptions): boolean {
  if (session) return false;
  const host = mountOverlay('div', { id: 'coverEditorBackdrop', className: 'cover-editor-backdrop' });
  const s: Session = {
    opts, image: null, placement: coverFit(null), loading: !!opts.image, busy: false, drag: null, host, panels: [],
    // the app dialog over the editor takes Escape itself
    undismiss: dismissOn({ escape: () => (s.busy || isDialogOpen() ? false : cancel(s)) }),
  };
  session = s;
  host.addEventListener('mousedown', (e) => { if (e.target === host && !s.busy) cancel(s); });
  draw(s);
  openPanels(s);
  const input = host.querySelector<HTMLInputElement>('#coverEditorName');
  input?.focus();
  input?.select();
  if (opts.image) {
    void loadImage(opts.image).then((r) => {
      if (session !== s) return;
      s.loading = false;
      if (r.ok) {
        s.image = { src: opts.image!, size: r.size };
        s.placement = rebase(opts.placement, r.size);
      } else {
        console.warn('[cover] 书封图片加载失败');
      }
      draw(s);
    });
  }
  return true;
}

function openPanels(s: Session): void {
  const slot = s.host.querySelector<HTMLElement>('#coverEditorPanels');
  if (!slot) return;
  for (const panel of newProjectPanelList()) {
    const el = document.createElement('div');
    el.className = 'cover-editor__panel';
    slot.append(el);
    safely('新建项目面板', () => { s.panels.push(panel.open(el, s.opts.projectId)); });
  }
}

async function panelsAllowConfirm(s: Session): Promise<boolean> {
  for (const p of s.panels) {
    try {
      if (p.canConfirm && !(await p.canConfirm())) return false;
    } catch (e) {
      console.warn('[cover] 面板检查失败', e);
    }
  }
  return true;
}

async function panelsTakeOver(s: Session, projectId: string): Promise<boolean> {
  let takenOver = false;
  for (const p of s.panels) {
    try {
      if (p.afterConfirm && (await p.afterConfirm(projectId))) takenOver = true;
    } catch (e) {
      console.warn('[cover] 面板接管失败', e);
    }
  }
  return takenOver;
}

function close(s: Session): void {
  if (session !== s) return;
  session = null;
  for (const p of s.panels) safely('关闭新建项目面板', () => p.close?.());
  s.undismiss();
  render(nothing, s.host);
  s.host.remove();
}

function cancel(s: Session): void {
  close(s);
  try { s.opts.onCancel?.(); } catch (e) { console.warn('[cover] 取消回调失败', e); }
}

// ---- confirming ----

function nameFromField(s: Session): string {
  const text = s.host.querySelector<HTMLInputElement>('#coverEditorName')?.value ?? s.opts.name;
  return Array.from(text.trim()).slice(0, PROJECT_NAME_MAX).join('') || UNNAMED_PROJECT;
}

async function confirm(s: Session): Promise<void> {
  if (s.busy || session !== s) return;
  const project = store.projects.find((p) => p.id === s.opts.projectId);
  if (!project) {
    close(s);
    await showAlert('项目不存在或已删除', { danger: true }).catch(() => undefined);
    return;
  }
  if (!(await panelsAllowConfirm(s)) || session !== s) return;
  const name = nameFromField(s);
  s.busy = true;
  draw(s);
  const now = () => new Date().toISOString();
  if (name !== project.name) {
    project.name = name;
    project.modifiedAt = now();
  }
  if (s.image) {
    const baked = await bakeCover(s.image.src, s.placement);
    if (baked.ok) {
      project.coverImage = baked.dataUrl;
      project.coverTransform = null;
    } else {
      console.warn('[cover] 书封裁剪失败，保留原图与位置', baked.message);
      project.coverImage = s.image.src;
      project.coverTransform = { ...s.placement };
    }
    project.modifiedAt = now();
  }
  store.saveProjects();
  close(s);
  try {
    const takenOver = await panelsTakeOver(s, project.id);
    await s.opts.onConfirm?.({ takenOver });
  } catch (e) {
    console.warn('[cover] 确认回调失败', e);
  }
}

// ---- the image ----

function readAsDataUrl(file: File): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(file);
  });
}

async function chooseImage(s: Session): Promise<void> {
  if (s.busy) return;
  const [file] = (await pickFiles({ accept: 'image/*' })) ?? [];
  if (!file || session !== s) return;
  const src = await readAsDataUrl(file);
  const loaded = src ? await loadImage(src) : null;
  if (session !== s) return;
  if (!src || !loaded?.ok) {
    await showAlert(MSG_IMAGE_LOAD_FAILED, { danger: true }).catch(() => undefined);
    return;
  }
  s.image = { src, size: loaded.size };
  s.placement = coverFit(loaded.size);
  draw(s);
}

function setPlacement(s: Session, placement: CoverTransform): void {
  s.placement = placement;
  draw(s);
}

/** Frame units per screen pixel (the frame may be shown larger or smaller than 220×260). */
function frameUnits(frame: Element): { kx: number; ky: number; rect: DOMRect } {
  const rect = frame.getBoundingClientRect();
  return { kx: FRAME_W / (rect.width || FRAME_W), ky: FRAME_H / (rect.height || FRAME_H), rect };
}

function onPointerDown(s: Session, e: PointerEvent): void {
  if (e.button !== 0 || !s.image || s.busy || (e.target as Element).closest('input, button')) return;
  const frame = e.currentTarget as HTMLElement;
  frame.setPointerCapture?.(e.pointerId);
  s.drag = { id: e.pointerId, x: e.clientX, y: e.clientY, start: s.placement, moving: false };
}

function onPointerMove(s: Session, e: PointerEvent): void {
  const d = s.drag;
  if (!d || d.id !== e.pointerId) return;
  const mx = e.clientX - d.x;
  const my = e.clientY - d.y;
  if (!d.moving && !dragStarted(mx, my)) return;
  d.moving = true;
  const { kx, ky } = frameUnits(e.currentTarget as Element);
  setPlacement(s, { ...d.start, dx: d.start.dx + mx * kx, dy: d.start.dy + my * ky });
}

function onPointerUp(s: Session, e: PointerEvent): void {
  if (s.drag?.id === e.pointerId) s.drag = null;
}

function onWheel(s: Session, e: WheelEvent): void {
  if (!s.image || s.busy) return;
  e.preventDefault();
  const { kx, ky, rect } = frameUnits(e.currentTarget as Element);
  setPlacement(s, wheelZoom(s.placement, e.deltaY, (e.clientX - rect.left) * kx, (e.clientY - rect.top) * ky));
}

// ---- drawing ----

function previewActions(cloud: boolean) {
  const icon = (cls: string, label: string) =>
    html`<span class="project-card__action cover-editor__preview-action" title=${`${label}（预览）`}><i class=${cls} aria-hidden="true"></i></span>`;
  return html`<div class="project-card__actions cover-editor__preview" aria-hidden="true">
    ${icon('fa-solid fa-folder-open', '打开项目')}
    ${cloud ? icon('fa-solid fa-cloud-arrow-up', '上传到云端') : nothing}
    ${icon('fa-solid fa-file-export', '导出项目文件')}
    ${icon('fa-solid fa-trash-can', '删除项目')}
  </div>`;
}

function template(s: Session) {
  const { opts, image, placement } = s;
  const title = opts.title || (opts.isNew ? '裁剪书封' : '编辑书封');
  const range = image ? sliderRange(image.size) : null;
  const place = image ? boxPlacement(placement, image.size) : null;
  const wheel = { handleEvent: (e: WheelEvent) => onWheel(s, e), passive: false };
  return html`
    <div class="cover-editor" role="dialog" aria-modal="true" aria-labelledby="coverEditorTitle" aria-busy=${s.busy ? 'true' : 'false'}>
      <header class="cover-editor__head">
        <h2 id="coverEditorTitle" class="cover-editor__title">${title}</h2>
        <button type="button" class="cover-editor__close" title="关闭" aria-label="关闭" ?disabled=${s.busy}
          @click=${() => cancel(s)}><i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <p class="cover-editor__hint">${opts.panels && newProjectPanelList().length ? HINT_WITH_PANELS : HINT_EDIT}</p>
      <div class="cover-editor__body">
        <div class="cover-editor__frame project-card ${image ? 'has-image' : 'is-empty'} ${s.drag?.moving ? 'is-dragging' : ''}"
          id="coverEditorFrame"
          @pointerdown=${(e: PointerEvent) => onPointerDown(s, e)}
          @pointermove=${(e: PointerEvent) => onPointerMove(s, e)}
          @pointerup=${(e: PointerEvent) => onPointerUp(s, e)}
          @pointercancel=${(e: PointerEvent) => onPointerUp(s, e)}
          @wheel=${wheel}
          @click=${(e: MouseEvent) => { if (!image && !s.loading && !(e.target as Element).closest('input')) void chooseImage(s); }}>
          <div class="project-card__cover cover-editor__cover">
            ${image && place
              ? html`<img class="cover-editor__img" src=${image.src} alt="" draggable="false"
                  style=${`left:${place.left};top:${place.top};width:${place.width}`} />`
              : html`<div class="project-card__cover-empty cover-editor__empty">
                  <i class="fa-regular fa-image" aria-hidden="true"></i>
                  <span>${s.loading ? '正在载入…' : '点击选择书封图片'}</span></div>`}
          </div>
          <div class="project-card__info cover-editor__caption">
            <input id="coverEditorName" class="cover-editor__name" type="text" maxlength=${PROJECT_NAME_MAX}
              aria-label="项目名称" placeholder=${UNNAMED_PROJECT} .value=${opts.name} autocomplete="off" ?disabled=${s.busy}
              @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); void confirm(s); } }} />
            <time class="project-card__date">${localDate(opts.modifiedAt, true)}</time>
            ${previewActions(opts.showCloudActions)}
          </div>
        </div>
        <div class="cover-editor__controls">
          <label class="cover-editor__zoom">
            <span>缩放</span>
            <input id="coverEditorZoom" type="range" ?disabled=${!range || s.busy}
              min=${range ? range.min : 0} max=${range ? range.max : 1} step=${range ? range.step : 0.01}
              .value=${String(range ? placement.scale : 0.5)}
              @input=${(e: Event) => setPlacement(s, sliderZoom(s.placement, Number((e.target as HTMLInputElement).value)))} />
            <output id="coverEditorZoomLabel" class="cover-editor__zoom-label">${image ? `${Math.round(placement.scale * 100)}%` : '—'}</output>
          </label>
          <div class="cover-editor__tools">
            <button type="button" class="vl-btn" ?disabled=${!image || s.busy}
              @click=${() => image && setPlacement(s, coverFit(image.size))}><i class="fa-solid fa-rotate-left" aria-hidden="true"></i> 重置</button>
            <button type="button" class="vl-btn" id="coverEditorPick" ?disabled=${s.busy || s.loading}
              @click=${() => void chooseImage(s)}><i class="fa-regular fa-image" aria-hidden="true"></i> ${image ? '更换图片' : '选择图片'}</button>
          </div>
        </div>
      </div>
      ${opts.panels ? html`<div id="coverEditorPanels" class="cover-editor__panels"></div>` : nothing}
      <footer class="cover-editor__foot">
        <button type="button" class="vl-btn cover-editor__cancel" ?disabled=${s.busy} @click=${() => cancel(s)}>取消</button>
        <button type="button" class="vl-btn vl-btn--primary cover-editor__ok" ?disabled=${s.busy || s.loading}
          @click=${() => void confirm(s)}>${s.busy ? '正在保存…' : '确定'}</button>
      </footer>
    </div>`;
}

function draw(s: Session): void {
  if (session === s) render(template(s), s.host);
}
