// Retreat mode in the page: the controller built over HostBridge, the window-control lock,
// document full screen and the layout pass, plus the progress display mounted into its element.
// The manuscript editor and the shell wire these in (toolbar button, HUD element, guards).

import { render } from 'lit-html';
import { HostBridge } from '../../../platform/bridge';
import { MAIN_WINDOW_LABEL } from '../../../platform/commands';
import { refreshMaximizedState } from '../../../platform/chrome';
import { scheduleLayoutPass } from '../../../platform/layout';
import { setRetreatLock } from '../../../platform/retreat-lock';
import { createRetreatController, endLeftoverRetreat, type RetreatController } from './controller';
import { fetchRetreatQuote, type FetchJson } from './quote';
import { retreatHudView } from './views';
import './retreat.css';

export interface PageRetreatOptions {
  bookLength(): number;
  confirm(message: string): Promise<boolean>;
  fetchJson: FetchJson | null;
}

const hostAvailable = () => HostBridge.isDesktop && HostBridge.invoke !== undefined;

export function createPageRetreat(o: PageRetreatOptions): RetreatController {
  return createRetreatController({
    hostAvailable,
    call: HostBridge.caller,
    bookLength: o.bookLength,
    now: () => Date.now(),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (id) => window.clearInterval(id as number),
    confirm: o.confirm,
    setLock: setRetreatLock,
    fetchJson: o.fetchJson,
    fullscreen: {
      isFullscreen: () => Boolean(document.fullscreenElement),
      request: () => document.documentElement.requestFullscreen({ navigationUI: 'hide' }),
      exit: () => (document.fullscreenElement ? document.exitFullscreen() : Promise.resolve()),
    },
    appContainer: () => document.getElementById('appContainer'),
    root: () => document.documentElement,
    layoutPass: scheduleLayoutPass,
    refreshMaximized: refreshMaximizedState,
    storage: (() => { try { return localStorage; } catch { return null; } })(),
  });
}

/** Boot of the main page: ends a retreat left by an earlier page and fetches the first quote. */
export async function bootRetreat(fetchJson: FetchJson | null): Promise<void> {
  await endLeftoverRetreat(hostAvailable(), HostBridge.currentLabel === MAIN_WINDOW_LABEL, HostBridge.caller);
  await fetchRetreatQuote(fetchJson);
}

/** Keeps the progress display `novelRetreatHud` in step with the controller; returns the unsubscribe. */
export function mountRetreatHud(el: HTMLElement, c: RetreatController): () => void {
  const draw = () => {
    const v = c.view();
    el.hidden = !v.active;
    el.classList.add('novel-retreat-hud');
    render(retreatHudView(v), el);
  };
  draw();
  return c.subscribe(draw);
}
