// Context menus: opened at a pointer position, kept inside the viewport with a 4 px margin,
// closed by a click outside or Escape; opening one closes every other. Also the shared one-item
// delete menu and the suppression of the platform's own menu outside editable fields.

import { html, nothing, render } from 'lit-html';
import { dismissOn, mountOverlay } from '../overlay';

export type MenuItem =
  | { label: string; icon?: string; danger?: boolean; disabled?: boolean; action: () => void | Promise<void> }
  | { separator: true };

export const MENU_MARGIN = 4;
const DELETE_LABEL_MAX = 40;

/** Top-left corner of a menu of size w×h opened at (x, y) in a viewport vw×vh. */
export function placeMenu(x: number, y: number, w: number, h: number, vw: number, vh: number, margin = MENU_MARGIN) {
  let left = x;
  let top = y;
  if (left + w > vw - margin) left = vw - w - margin;
  if (top + h > vh - margin) top = vh - h - margin;
  return { left: Math.max(margin, left), top: Math.max(margin, top) };
}

const openMenus = new Set<HTMLElement>();
let undismiss: (() => void) | null = null;

export function closeAllContextMenus(): void {
  for (const menu of [...openMenus]) closeMenu(menu);
}

function closeMenu(menu: HTMLElement): void {
  openMenus.delete(menu);
  menu.remove();
  if (openMenus.size === 0) {
    undismiss?.();
    undismiss = null;
  }
}

export function openContextMenu(x: number, y: number, items: MenuItem[]): HTMLElement | null {
  closeAllContextMenus();
  if (items.length === 0) return null;
  const menu = mountOverlay('div', { className: 'vellam-context-menu', role: 'menu' });
  const run = (item: Extract<MenuItem, { action: unknown }>) => {
    closeAllContextMenus();
    Promise.resolve()
      .then(() => item.action())
      .catch((e) => console.warn('[menu] 菜单操作失败', e));
  };
  render(
    html`${items.map((item) =>
      'separator' in item
        ? html`<div class="vellam-context-menu__sep" role="separator"></div>`
        : html`<button type="button" role="menuitem" class="vellam-context-menu__item ${item.danger ? 'is-danger' : ''}"
            ?disabled=${item.disabled} @click=${() => run(item)}>
            ${item.icon ? html`<i class=${item.icon} aria-hidden="true"></i>` : nothing}<span>${item.label}</span>
          </button>`,
    )}`,
    menu,
  );
  menu.style.left = '0px';
  menu.style.top = '0px';
  menu.style.visibility = 'hidden';
  const rect = menu.getBoundingClientRect();
  const pos = placeMenu(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight);
  menu.style.left = `${pos.left}px`;
  menu.style.top = `${pos.top}px`;
  menu.style.visibility = '';
  undismiss ??= dismissOn({
    escape: (e) => {
      e.stopPropagation();
      closeAllContextMenus();
    },
    outside: { inside: () => [...openMenus], run: () => closeAllContextMenus() },
    blur: closeAllContextMenus,
  });
  openMenus.add(menu);
  menu.querySelector<HTMLButtonElement>('.vellam-context-menu__item:not([disabled])')?.focus({ preventScroll: true });
  return menu;
}

/** Label of the shared delete menu: "删除「{label}」" with the label cut to 40 characters. */
export function deleteMenuLabel(label: string): string {
  const cut = Array.from(String(label ?? '')).slice(0, DELETE_LABEL_MAX).join('');
  return `删除「${cut}」`;
}

/** The shared one-item delete menu offered on right-click over deletable items. */
export function openDeleteMenu(x: number, y: number, label: string, onDelete: () => void | Promise<void>): HTMLElement | null {
  return openContextMenu(x, y, [{ label: deleteMenuLabel(label), icon: 'fa-solid fa-trash-can', danger: true, action: onDelete }]);
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]') !== null;
}

/** Suppresses the platform's context menu everywhere except in editable fields. */
export function installContextMenuSuppression(): void {
  document.addEventListener('contextmenu', (e) => {
    if (!isEditable(e.target)) e.preventDefault();
  });
}
