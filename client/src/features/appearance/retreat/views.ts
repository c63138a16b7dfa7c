// Retreat views as lit-html templates: the toolbar button, the progress display and the goal
// dialog. They take state and callbacks and keep none of their own.

import { html, nothing, type TemplateResult } from 'lit-html';
import { GOAL_MODES, progressText, type Progress } from './goal';
import type { GoalType } from './prefs';
import type { RetreatView } from './controller';

export const INTRO_DESKTOP = '开启后主屏全屏置顶、副屏遮罩，隐藏侧栏与章节目录；完成目标或主动退出前无法切换模块。';
export const INTRO_BROWSER = '开启后隐藏侧栏与章节目录；在完成目标或主动退出前，无法切换到其它模块或返回项目管理。';
export const NOTE_DESKTOP = '桌面模式：主屏置顶写作，副屏仅遮罩（点击副屏不会抢焦点）。窗口控制待目标达成后解锁。紧急退出：Ctrl+Shift+Alt+Q';
export const NOTE_BROWSER = '说明：纯网页无法拦截系统 Alt+Tab，也无法单独遮盖副显示器；已尝试进入浏览器全屏以减少打扰。';

export interface RetreatButtonState { active: boolean; goalMet: boolean }

export function retreatButtonTitle(s: RetreatButtonState): string {
  if (!s.active) return '闭关写作：设定字数或时长目标，专注完成后再离开';
  return s.goalMet ? '退出闭关（目标已达成）' : '退出闭关（未完成目标将提示确认）';
}

/** The toolbar button `novelFocusBtn`. */
export function retreatButtonView(s: RetreatButtonState, onClick: () => void): TemplateResult {
  const title = retreatButtonTitle(s);
  return html`<button type="button" id="novelFocusBtn" class="novel-toolbar-btn ${s.active ? 'active' : ''}"
      title=${title} aria-label=${title} aria-pressed=${s.active ? 'true' : 'false'} @click=${onClick}>
    <i class=${s.active ? 'fa-solid fa-unlock' : 'fa-solid fa-lock'} aria-hidden="true"></i>
    <span>${s.active ? '退出闭关' : '闭关'}</span>
  </button>`;
}

/** The contents of the progress display `novelRetreatHud`; nothing while no retreat runs. */
export function retreatHudView(v: RetreatView): TemplateResult | typeof nothing {
  const p: Progress | null = v.progress;
  if (!v.active || !p) return nothing;
  const percent = Math.round(p.percent);
  return html`<div class="novel-retreat-hud__row">
      <i class="fa-solid fa-lock" aria-hidden="true"></i>
      <span class="novel-retreat-hud__text ${p.met ? 'is-met' : ''}">闭关 · ${progressText(p)}</span>
      <div class="novel-retreat-hud__bar" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow=${percent}>
        <div class="novel-retreat-hud__fill" style="width: ${percent}%"></div>
      </div>
    </div>
    <p class="novel-retreat-hud__note">${v.desktop ? NOTE_DESKTOP : NOTE_BROWSER}</p>`;
}

export interface GoalDialogState {
  mode: GoalType;
  /** The input's text (the stored target of the mode when the dialog opens or the mode changes). */
  value: string;
  desktop: boolean;
}

export interface GoalDialogCallbacks {
  mode(m: GoalType): void;
  input(value: string): void;
  cancel(): void;
  start(): void;
}

/** Backdrop `novelRetreatBackdrop` with the dialog `novelRetreatDialog`. */
export function goalDialogView(s: GoalDialogState, cb: GoalDialogCallbacks): TemplateResult {
  const m = GOAL_MODES[s.mode];
  const modeButton = (mode: GoalType) => html`<button type="button" class="novel-retreat-mode-btn ${s.mode === mode ? 'active' : ''}"
      aria-pressed=${s.mode === mode ? 'true' : 'false'} data-mode=${mode} @click=${() => cb.mode(mode)}>${GOAL_MODES[mode].modeLabel}</button>`;
  return html`<div id="novelRetreatBackdrop" class="novel-retreat-backdrop"
      @click=${(e: Event) => { if (e.target === e.currentTarget) cb.cancel(); }}>
    <div id="novelRetreatDialog" class="novel-retreat-dialog" role="dialog" aria-modal="true" aria-labelledby="novelRetreatTitle">
      <h2 id="novelRetreatTitle">闭关写作</h2>
      <p class="novel-retreat-dialog__intro">${s.desktop ? INTRO_DESKTOP : INTRO_BROWSER}</p>
      <div class="novel-retreat-dialog__modes">${modeButton('minutes')}${modeButton('chars')}</div>
      <label class="novel-retreat-dialog__field">
        <span>${m.label}</span>
        <input id="rtSingleInput" type="number" min=${m.min} step=${m.step} .value=${s.value}
          @input=${(e: Event) => cb.input((e.target as HTMLInputElement).value)}
          @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter') { e.preventDefault(); cb.start(); } }} />
        <span class="novel-retreat-dialog__unit">${m.unit}</span>
      </label>
      <div class="novel-retreat-dialog__actions">
        <button type="button" id="rtCancel" class="vl-btn" @click=${cb.cancel}>取消</button>
        <button type="button" id="rtStart" class="vl-btn vl-btn--primary" @click=${cb.start}>开始闭关</button>
      </div>
    </div>
  </div>`;
}
