/**
 * The map module's two edit dialogs, `locationModal` (a landmark's name, description and
 * position) and `mapNameModal` (renaming a map): page elements of class `modal`, made once,
 * shown by id and hidden through the shell's shared helper.
 */
import { html, render } from 'lit-html';
import { hideModal, showModal } from '../../../core/shell';
import { singletonOverlay } from '../../../core/overlay';
import { dismissOn } from '../../../core/overlay';

export const LOCATION_MODAL_ID = 'locationModal';
export const MAP_NAME_MODAL_ID = 'mapNameModal';

let undismiss: (() => void) | null = null;

function open(id: string, content: ReturnType<typeof html>, focus: string): HTMLElement {
  const el = singletonOverlay(id, 'modal map-modal', 'dialog');
  el.hidden = false;
  el.setAttribute('aria-modal', 'true');
  render(html`<div class="map-modal__backdrop" @click=${() => close(id)}></div>${content}`, el);
  showModal(id);
  undismiss?.();
  undismiss = dismissOn({ escape: (e) => { e.stopPropagation(); close(id); } });
  el.querySelector<HTMLInputElement>(focus)?.focus();
  el.querySelector<HTMLInputElement>(focus)?.select();
  return el;
}

export function close(id: string): void {
  hideModal(id);
  undismiss?.();
  undismiss = null;
}

export interface LocationDialogValues { name: string; description: string; x: number; y: number }

/**
 * Opens the landmark dialog with the given values (position already clamped and rounded). `save`
 * gets the entered values with X and Y read as numbers (0 when unreadable); nothing happens
 * while the trimmed name is empty.
 */
export function openLocationDialog(values: LocationDialogValues, save: (v: LocationDialogValues) => void): void {
  const submit = (e: Event) => {
    e.preventDefault();
    const form = (e.target as HTMLElement).closest('form')!;
    const field = (name: string) => (form.elements.namedItem(name) as HTMLInputElement).value;
    const name = field('name').trim();
    if (!name) return;
    const num = (v: string) => (v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : 0);
    close(LOCATION_MODAL_ID);
    save({ name, description: field('description'), x: num(field('x')), y: num(field('y')) });
  };
  open(LOCATION_MODAL_ID, html`<form class="map-modal__card" @submit=${submit}>
    <h2 class="map-modal__title">地点</h2>
    <p class="map-modal__text">名称、描述与坐标</p>
    <input class="map-modal__input" id="locationName" name="name" placeholder="地名" autocomplete="off" .value=${values.name} />
    <textarea class="map-modal__input" id="locationDescription" name="description" rows="4" placeholder="描述"
      .value=${values.description}></textarea>
    <div class="map-modal__coords">
      <label>X <input class="map-modal__input" id="locationX" name="x" type="number" step="1" .value=${String(values.x)} /></label>
      <label>Y <input class="map-modal__input" id="locationY" name="y" type="number" step="1" .value=${String(values.y)} /></label>
    </div>
    <div class="map-modal__actions">
      <button type="button" class="vl-btn" @click=${() => close(LOCATION_MODAL_ID)}>取消</button>
      <button type="submit" class="vl-btn vl-btn--primary" id="locationSaveBtn">保存地点</button>
    </div>
  </form>`, '#locationName');
}

/** Opens the rename dialog; `save` gets the trimmed name when it is not empty. */
export function openMapNameDialog(current: string, save: (name: string) => void): void {
  const submit = (e: Event) => {
    e.preventDefault();
    const input = (e.target as HTMLElement).closest('form')!.querySelector<HTMLInputElement>('input')!;
    const name = input.value.trim();
    close(MAP_NAME_MODAL_ID);
    if (name) save(name);
  };
  open(MAP_NAME_MODAL_ID, html`<form class="map-modal__card map-modal__card--small" @submit=${submit}>
    <h2 class="map-modal__title">重命名地图</h2>
    <p class="map-modal__text">修改地图在列表中的显示名称</p>
    <input class="map-modal__input" id="mapNameInput" placeholder="地图名称" maxlength="32" autocomplete="off" .value=${current} />
    <div class="map-modal__actions">
      <button type="button" class="vl-btn" @click=${() => close(MAP_NAME_MODAL_ID)}>取消</button>
      <button type="submit" class="vl-btn vl-btn--primary" id="mapNameSaveBtn">确认</button>
    </div>
  </form>`, '#mapNameInput');
}

export function closeMapDialogs(): void {
  close(LOCATION_MODAL_ID);
  close(MAP_NAME_MODAL_ID);
}
