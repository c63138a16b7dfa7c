// Elements of the page-drawn window chrome: the control strip and the drag rails.
// Both are inserted at most once; the rails carry the host's drag-region attribute.

export const DRAG_REGION_ATTR = 'data-vellam-drag-region';
export const STRIP_CLASS = 'desktop-window-controls';

export type StripButton = 'min' | 'max' | 'pin' | 'close';

const BUTTONS: { kind: StripButton; title: string; icon: string }[] = [
  { kind: 'min', title: '最小化', icon: 'fa-solid fa-minus' },
  { kind: 'max', title: '最大化', icon: 'fa-regular fa-square' },
  { kind: 'pin', title: '窗口置顶', icon: 'fa-solid fa-thumbtack' },
  { kind: 'close', title: '关闭', icon: 'fa-solid fa-xmark' },
];

export function controlStrip(): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.${STRIP_CLASS}.desktop-window-controls--chrome`);
}

export function stripButton(kind: StripButton): HTMLButtonElement | null {
  return controlStrip()?.querySelector<HTMLButtonElement>(`.desktop-win-btn--${kind}`) ?? null;
}

/** Inserts the window-control strip at the end of the body unless it exists; returns it. */
export function ensureControlStrip(): HTMLElement {
  const existing = controlStrip();
  if (existing) return existing;
  const strip = document.createElement('div');
  strip.className = `${STRIP_CLASS} desktop-window-controls--chrome`;
  strip.setAttribute('role', 'group');
  strip.setAttribute('aria-label', '窗口控制');
  for (const b of BUTTONS) {
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.className = `desktop-win-btn desktop-win-btn--${b.kind}`;
    btn.title = b.title;
    btn.setAttribute('aria-label', b.title);
    if (b.kind === 'pin') {
      btn.hidden = true;
      btn.setAttribute('aria-pressed', 'false');
    }
    const icon = document.createElement('i');
    icon.className = b.icon;
    icon.setAttribute('aria-hidden', 'true');
    btn.append(icon);
    strip.append(btn);
  }
  document.body.append(strip);
  return strip;
}

function insertRail(container: Element | null): void {
  if (!container || container.querySelector(':scope > .desktop-drag-rail')) return;
  const rail = document.createElement('div');
  rail.className = 'desktop-drag-rail';
  rail.setAttribute(DRAG_REGION_ATTR, '');
  rail.setAttribute('aria-hidden', 'true');
  container.prepend(rail);
}

/** Puts a drag rail into each chrome container present; safe to call repeatedly. */
export function ensureDragRails(): void {
  const pmHeader = document.querySelector('.project-manager-header');
  insertRail(pmHeader);
  pmHeader?.querySelector('.project-manager-header__start')?.setAttribute(DRAG_REGION_ATTR, '');
  insertRail(document.querySelector('.sidebar-top-bar') ?? document.querySelector('.sidebar'));
  insertRail(document.querySelector('.ai-xq-topbar'));
}
