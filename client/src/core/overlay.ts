// The layer every floating element of the page goes through: toast, app dialog, context menus,
// popovers, the export dialog and the cover editor. Elements are mounted in the overlay root (the
// desktop frame's content when there is one, so the window chrome stays above, else the body);
// `dismissOn` wires the ways an overlay is closed and hands back their removal.

/** Where floating elements are mounted. */
export function overlayRoot(): HTMLElement {
  return document.getElementById('desktopShellContent') ?? document.body;
}

/** A fresh element mounted in the overlay root. */
export function mountOverlay(tag: string, props: { id?: string; className: string; role?: string }): HTMLElement {
  const el = document.createElement(tag);
  if (props.id) el.id = props.id;
  el.className = props.className;
  if (props.role) el.setAttribute('role', props.role);
  overlayRoot().append(el);
  return el;
}

/** The one element with this id, mounted hidden in the overlay root on first use. */
export function singletonOverlay(id: string, className: string, role?: string): HTMLElement {
  let el = document.getElementById(id);
  if (!el) {
    el = mountOverlay('div', { id, className, role });
    el.hidden = true;
  }
  return el;
}

export interface DismissOptions {
  /** Escape pressed (capture phase); return false to let the key through untouched. */
  escape?(e: KeyboardEvent): boolean | void;
  /** A pointer pressed outside every element `inside` gives (capture phase). */
  outside?: { inside(): (Node | null | undefined)[]; run(e: Event): void; afterMs?: number };
  /** The window lost focus. */
  blur?(): void;
}

/** Wires the ways an overlay closes; the returned function removes them all. */
export function dismissOn(o: DismissOptions): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || !o.escape) return;
    if (o.escape(e) === false) return;
    e.preventDefault();
  };
  const onPointer = (e: Event) => {
    const t = e.target as Node | null;
    if (t && o.outside!.inside().some((n) => n?.contains(t))) return;
    o.outside!.run(e);
  };
  const blur = () => o.blur?.();
  if (o.escape) document.addEventListener('keydown', onKey, true);
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (o.outside) {
    if (o.outside.afterMs) timer = setTimeout(() => document.addEventListener('pointerdown', onPointer, true), o.outside.afterMs);
    else document.addEventListener('pointerdown', onPointer, true);
  }
  if (o.blur) window.addEventListener('blur', blur);
  return () => {
    clearTimeout(timer);
    document.removeEventListener('keydown', onKey, true);
    document.removeEventListener('pointerdown', onPointer, true);
    window.removeEventListener('blur', blur);
  };
}
