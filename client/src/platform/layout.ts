// Layout pass of the window chrome: decides where the control strip docks and sets its classes.
// Requests are coalesced: any number within one animation frame give a single pass.

import { HostBridge } from './bridge';
import { controlStrip, ensureDragRails, stripButton } from './chrome-dom';
import { isSubWindowLabel, refreshPin } from './pin';

export type DockMode = 'toolbar' | 'pm' | 'sidebar' | 'floating';
export interface DockChoice { dockId: string | null; mode: DockMode }

/** What the dock decision looks at; the DOM implements it, tests give a table. */
export interface DockProbe {
  rootHas(cls: string): boolean;
  bodyHas(cls: string): boolean;
  exists(id: string): boolean;
  shown(id: string): boolean;
}

const TOOLBAR_DOCKS: [rootClass: string, slotId: string][] = [
  ['char-draft-popout-active', 'charDraftChromeSlot'],
  ['correct-popout-active', 'novelCorrectChromeSlot'],
  ['module-popout-active', 'modulePopoutChromeSlot'],
];

export function chooseDock(p: DockProbe): DockChoice {
  for (const [cls, slot] of TOOLBAR_DOCKS) {
    if (p.rootHas(cls) && p.exists(slot)) return { dockId: slot, mode: 'toolbar' };
  }
  if (p.shown('projectManager') && !p.bodyHas('standalone-user-center-open') && p.exists('pmWindowChromeSlot')) {
    return { dockId: 'pmWindowChromeSlot', mode: 'pm' };
  }
  if (p.shown('appContainer') && p.exists('sidebarWindowChromeSlot')) {
    return { dockId: 'sidebarWindowChromeSlot', mode: 'sidebar' };
  }
  return { dockId: null, mode: 'floating' };
}

/** Coalesces calls of `run` to one per scheduled frame. */
export function createCoalescer(run: () => void, schedule: (cb: () => void) => unknown): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    schedule(() => {
      pending = false;
      run();
    });
  };
}

export function isShown(el: HTMLElement | null): boolean {
  if (!el || el.hidden || !el.isConnected) return false;
  return getComputedStyle(el).display !== 'none';
}

const domProbe: DockProbe = {
  rootHas: (cls) => document.documentElement.classList.contains(cls),
  bodyHas: (cls) => document.body.classList.contains(cls),
  exists: (id) => document.getElementById(id) !== null,
  shown: (id) => isShown(document.getElementById(id)),
};

let popoutReapplier: (() => void) | undefined;

/** The popout mode of a sub-window re-applies itself on every layout pass. */
export function setPopoutModeReapplier(fn: (() => void) | undefined): void {
  popoutReapplier = fn;
}

const MODE_CLASSES: Record<DockMode, string> = {
  toolbar: 'desktop-window-controls--on-toolbar',
  pm: 'desktop-window-controls--on-pm',
  sidebar: 'desktop-window-controls--on-sidebar',
  floating: 'desktop-window-controls--floating',
};

export function runLayoutPass(): void {
  if (!HostBridge.isDesktop) return;
  if (popoutReapplier) {
    try { popoutReapplier(); } catch (e) { console.warn('[window] 子窗口模式应用失败', e); }
  }
  ensureDragRails();
  const strip = controlStrip();
  if (!strip) return;
  const choice = chooseDock(domProbe);
  const dock = choice.dockId ? document.getElementById(choice.dockId)! : document.body;
  if (strip.parentElement !== dock) dock.append(strip);
  strip.classList.toggle('desktop-window-controls--docked', choice.mode !== 'floating');
  for (const [mode, cls] of Object.entries(MODE_CLASSES)) strip.classList.toggle(cls, mode === choice.mode);
  const navCollapsed = document.getElementById('appContainer')?.classList.contains('nav-collapsed') ?? false;
  strip.classList.toggle('desktop-window-controls--nav-collapsed', choice.mode === 'sidebar' && navCollapsed);
  const pin = stripButton('pin');
  if (pin) pin.hidden = !isSubWindowLabel(HostBridge.currentLabel);
  void refreshPin();
}

const frame = (cb: () => void) =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(cb) : setTimeout(cb, 16);

/** Asks for a layout pass in the next frame; repeated requests in the same frame merge. */
export const scheduleLayoutPass = createCoalescer(runLayoutPass, frame);
