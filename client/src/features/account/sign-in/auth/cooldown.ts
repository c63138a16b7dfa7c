// Code-sending cooldowns per button key, kept in session storage so a reload inside the wait keeps
// the button disabled for the rest of it. Each window has its own.

import { readKey, writeKey, removeKey } from '../../../../core/storage';

export const COOLDOWN_PREFIX = 'vellam:sendCooldown:';
export const DEFAULT_COOLDOWN_S = 120;
export const DEFAULT_SEND_LABEL = '发送验证码';

/** A button's cooldown key: its `data-send-code-key`, else its id. */
export function cooldownKey(btn: HTMLElement): string {
  return btn.dataset.sendCodeKey || btn.id;
}

/** Seconds to wait from a 429's `retry_after`: rounded up, 120 when missing or not positive. */
export function retryAfterSeconds(v: unknown): number {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? Math.ceil(n) : DEFAULT_COOLDOWN_S;
}

export function startCooldown(key: string, seconds: number, now: number = Date.now()): void {
  writeKey(COOLDOWN_PREFIX + key, String(now + seconds * 1000), 'session');
}

/** Whole seconds left (0 when the button may be used). */
export function cooldownLeft(key: string, now: number = Date.now()): number {
  const until = Number(readKey(COOLDOWN_PREFIX + key, 'session'));
  if (!Number.isFinite(until) || until <= now) {
    if (until) removeKey(COOLDOWN_PREFIX + key, 'session');
    return 0;
  }
  return Math.ceil((until - now) / 1000);
}

export function cooldownLabel(label: string, left: number): string {
  return left > 0 ? `${label}（${left}秒）` : label;
}

/** Shows a button's cooldown state (disabled, class, label); true while it cools down. */
export function paintCooldown(btn: HTMLButtonElement, label: string = DEFAULT_SEND_LABEL, now: number = Date.now()): boolean {
  const left = cooldownLeft(cooldownKey(btn), now);
  btn.disabled = left > 0 || btn.dataset.sending === '1' || btn.dataset.blocked === '1';
  btn.classList.toggle('btn-send-code--cooldown', left > 0);
  btn.textContent = cooldownLabel(label, left);
  return left > 0;
}

/** Repaints the given buttons every second while any cools down, and when the page is shown again. */
export class CooldownTicker {
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly onVisible = () => { if (document.visibilityState === 'visible') this.tick(); };

  constructor(private readonly buttons: () => Array<{ btn: HTMLButtonElement; label: string }>) {
    document.addEventListener('visibilitychange', this.onVisible);
  }

  tick(): void {
    const running = this.buttons().map(({ btn, label }) => paintCooldown(btn, label)).some(Boolean);
    if (running && this.timer === undefined) this.timer = setInterval(() => this.tick(), 1000);
    if (!running && this.timer !== undefined) {
      clearInterval(this.timer);
      this.timer = undefined;
    }
  }

  stop(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
    document.removeEventListener('visibilitychange', this.onVisible);
  }
}
