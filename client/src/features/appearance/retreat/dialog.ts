// The goal dialog: mounts `goalDialogView` into a container, switches modes, closes on Escape
// (captured before other handlers), a backdrop click or "取消", and starts the retreat.

import { render } from 'lit-html';
import { chooseTarget } from './goal';
import { readRetreatPrefs, type GoalType, type PrefsStorage } from './prefs';
import { goalDialogView, type GoalDialogState } from './views';

export const INPUT_FOCUS_DELAY_MS = 30;

export interface GoalDialogOptions {
  container: HTMLElement;
  desktop: boolean;
  storage: PrefsStorage | null;
  start(goalType: GoalType, target: number): void | Promise<void>;
}

/** Opens the dialog; resolves true when a retreat was started, false when the dialog was closed. */
export function openGoalDialog(o: GoalDialogOptions): Promise<boolean> {
  const prefs = readRetreatPrefs(o.storage);
  const stored = (m: GoalType) => String(m === 'minutes' ? prefs.targetMinutes : prefs.targetChars);
  let state: GoalDialogState = { mode: prefs.goalType, value: stored(prefs.goalType), desktop: o.desktop };
  let settle: (started: boolean) => void = () => {};
  const done = new Promise<boolean>((resolve) => { settle = resolve; });
  let closed = false;

  const close = (started: boolean) => {
    if (closed) return;
    closed = true;
    window.removeEventListener('keydown', onKey, true);
    render(null, o.container);
    settle(started);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close(false);
  };
  const draw = () => render(goalDialogView(state, {
    mode: (mode) => {
      if (mode === state.mode) return;
      state = { ...state, mode, value: stored(mode) };
      draw();
    },
    input: (value) => { state = { ...state, value }; },
    cancel: () => close(false),
    start: () => {
      if (closed) return;
      const target = chooseTarget(state.mode, state.value, readRetreatPrefs(o.storage));
      const mode = state.mode;
      close(true);
      void Promise.resolve(o.start(mode, target)).catch((e) => console.warn('[retreat] 开始闭关失败', e));
    },
  }), o.container);

  window.addEventListener('keydown', onKey, true);
  draw();
  setTimeout(() => {
    if (!closed) o.container.querySelector<HTMLInputElement>('#rtSingleInput')?.focus();
  }, INPUT_FOCUS_DELAY_MS);
  return done;
}
