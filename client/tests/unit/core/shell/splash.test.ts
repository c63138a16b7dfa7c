import { afterEach, describe, expect, it, vi } from 'vitest';
import { finishBootSplash, SPLASH_FADE_MS, SPLASH_FRAME_WAIT_MS, SPLASH_MIN_MS } from '../../../../src/core/shell/splash';

describe('boot splash finishing', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  // A window not shown yet never gets a frame: the splash must not wait for one.
  it('finishes without frames, usable from the start of the fade, and goes after the fade', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', () => 0);
    document.body.innerHTML = '<div id="vellamBootSplash"><div id="vellamBootSplashBar"></div></div>';
    let t = 0;
    let done = false;
    void finishBootSplash(() => t).then(() => { done = true; });
    t = SPLASH_MIN_MS;
    await vi.advanceTimersByTimeAsync(SPLASH_FRAME_WAIT_MS + 1);
    expect(done).toBe(true);
    expect(document.getElementById('vellamBootSplash')?.classList.contains('vellam-boot-splash--out')).toBe(true);
    expect(document.documentElement.classList.contains('vellam-boot-ready')).toBe(true);
    await vi.advanceTimersByTimeAsync(SPLASH_FADE_MS);
    expect(document.getElementById('vellamBootSplash')).toBeNull();
  });

  // The splash is static markup, on screen from the document's arrival: its minimum show time
  // counts from then, not from when the bundle got round to starting it.
  it('counts the minimum show time from when the splash went on screen', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', () => 0);
    vi.resetModules();
    const splash = await import('../../../../src/core/shell/splash');
    document.body.innerHTML = '<div id="vellamBootSplash"><div id="vellamBootSplashBar"></div></div>';
    let t = 400;
    splash.startBootSplash(() => t, 100);
    let done = false;
    void splash.finishBootSplash(() => t).then(() => { done = true; });
    t = 100 + SPLASH_MIN_MS;
    await vi.advanceTimersByTimeAsync(SPLASH_FRAME_WAIT_MS + 1);
    expect(done).toBe(true);

    vi.resetModules();
    const later = await import('../../../../src/core/shell/splash');
    document.body.innerHTML = '<div id="vellamBootSplash"><div id="vellamBootSplashBar"></div></div>';
    t = 400;
    later.startBootSplash(() => t, 900); // a stamp from the future is ignored
    let laterDone = false;
    void later.finishBootSplash(() => t).then(() => { laterDone = true; });
    t = 400 + SPLASH_MIN_MS - 100;
    await vi.advanceTimersByTimeAsync(SPLASH_FRAME_WAIT_MS + 1);
    expect(laterDone).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(laterDone).toBe(true);
  });
});
