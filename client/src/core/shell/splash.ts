// Boot splash (`vellamBootSplash`, static in the page). Progress creeps towards 86 % while the
// application starts; finishing waits for fonts (at most 2800 ms), two frames and a minimum show
// time of 520 ms since it went on screen, then fades the splash out and removes it 320 ms later.
//
// A window that is not shown yet gets no frames (the desktop host shows it once the page says it
// is ready), so the wait for frames is bounded by SPLASH_FRAME_WAIT_MS. The fading splash lets
// every pointer event through, so the page is usable from the start of the fade: finishing
// resolves then, and the splash is removed when the fade has run.

export const SPLASH_TICK_MS = 48;
export const SPLASH_MIN_MS = 520;
export const SPLASH_FONT_WAIT_MS = 2800;
export const SPLASH_FADE_MS = 320;
export const SPLASH_FRAME_WAIT_MS = 50;

/** Progress (percent) shown after `elapsedMs` of start-up, before finishing begins. */
export function splashProgress(elapsedMs: number): number {
  return Math.min(86, 10 + Math.max(0, elapsedMs) / 42);
}

interface SplashState { start: number; progress: number; timer?: ReturnType<typeof setInterval>; finishing: boolean; finished?: Promise<void> }
let state: SplashState | undefined;

function el(id: string): HTMLElement | null {
  return document.getElementById(id);
}

function setProgress(p: number): void {
  if (!state) return;
  state.progress = Math.max(state.progress, Math.min(100, p));
  const bar = el('vellamBootSplashBar');
  if (bar) bar.style.width = `${state.progress.toFixed(1)}%`;
  el('vellamBootSplashProgress')?.setAttribute('aria-valuenow', String(Math.round(state.progress)));
}

function setStatus(text: string): void {
  const s = el('vellamBootSplashStatus');
  if (s) s.textContent = text;
}

/**
 * When the splash went on screen, on the `performance.now()` clock: it is static markup, the first
 * of the page, so it shows from the arrival of the document (the bundle runs later). Undefined
 * where navigation timing is missing.
 */
export function splashShownAt(): number | undefined {
  const nav = performance.getEntriesByType?.('navigation')[0] as PerformanceNavigationTiming | undefined;
  return nav && nav.responseEnd > 0 ? nav.responseEnd : undefined;
}

/** Starts the splash; its minimum show time counts from `shownAt` when it was on screen earlier. */
export function startBootSplash(now: () => number = () => performance.now(), shownAt?: number): void {
  if (state) return;
  const root = document.documentElement;
  root.classList.add('vellam-booting');
  root.classList.remove('vellam-boot-ready');
  const t = now();
  state = { start: shownAt !== undefined && shownAt < t ? shownAt : t, progress: 0, finishing: false };
  setStatus('正在准备创作界面…');
  setProgress(8);
  state.timer = setInterval(() => {
    if (state && !state.finishing) setProgress(splashProgress(now() - state.start));
  }, SPLASH_TICK_MS);
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
const nextFrame = () =>
  new Promise<void>((r) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => r()) : setTimeout(r, 16)));

/** Finishes the splash once; resolves when the page is usable (the fade has started). */
export function finishBootSplash(now: () => number = () => performance.now()): Promise<void> {
  if (!state) startBootSplash(now);
  const s = state!;
  s.finished ??= (async () => {
    s.finishing = true;
    clearInterval(s.timer);
    setStatus('正在整理书稿与设定…');
    setProgress(72);
    const fonts = document.fonts?.ready ?? Promise.resolve();
    await Promise.race([fonts.catch(() => undefined), sleep(SPLASH_FONT_WAIT_MS)]);
    await Promise.race([nextFrame().then(nextFrame), sleep(SPLASH_FRAME_WAIT_MS)]);
    performance.mark?.('vellam:frames-drawn'); // two frames (or the wait for them) since the first screen
    const left = SPLASH_MIN_MS - (now() - s.start);
    if (left > 0) await sleep(left);
    setStatus('即将进入…');
    setProgress(100);
    el('vellamBootSplash')?.classList.add('vellam-boot-splash--out');
    document.documentElement.classList.replace('vellam-booting', 'vellam-boot-ready') ||
      document.documentElement.classList.add('vellam-boot-ready');
    setTimeout(() => el('vellamBootSplash')?.remove(), SPLASH_FADE_MS);
  })();
  return s.finished;
}
