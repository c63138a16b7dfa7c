/**
 * The questionnaire the assistant shows inside the composer before it works: yes/no, pick-one and
 * checkbox steps, with ◀ / ▶ between the steps already reached. Messages are built from text parts
 * (bold ones marked), so nothing in them is ever read as markup.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { showToast } from '../../../core/shell';

export const CHOICE_VISIBILITY_EVENT = 'vellam:xiaoqi-choice-visibility';
export const NO_CHIP_TICKED = '请至少勾选一枚芯片，或选择「保持当前芯片」';

/** A piece of a message: plain text, or text shown in bold. A "\n\n" in text starts a new paragraph. */
export type MessagePart = string | { bold: string };

export interface ChoiceOption { id: string; label: string; tagline?: string; checked?: boolean }

export type ChoiceAnswer = boolean | { picked: string } | { applied: true; chipIds: string[] } | { applied: false };
export type ChoiceResults = Record<string, ChoiceAnswer>;

export interface ChoiceStep {
  id?: string;
  /** The question: plain text or parts with bold spans. */
  message: string | MessagePart[];
  type?: 'pickone' | 'checkbox';
  options?: ChoiceOption[];
  yesLabel?: string;
  noLabel?: string;
  confirmLabel?: string;
  skipLabel?: string;
  /** False (the default) gives the first button the primary style. */
  equalOptions?: boolean;
  /** Refuses the yes answer by returning false (the step stays). */
  beforeYes?: () => boolean;
  /** Skips the step for the answers so far. */
  skipWhen?: (results: ChoiceResults) => boolean;
}

export interface ChoiceRequest {
  steps: (ChoiceStep | null | undefined | false)[];
  onComplete: (results: ChoiceResults) => void;
  onCancel?: () => void;
}

const hasMessage = (s: ChoiceStep) => (typeof s.message === 'string' ? s.message.trim() !== '' : s.message.length > 0);

function usable(s: ChoiceStep | null | undefined | false): s is ChoiceStep {
  if (!s || !hasMessage(s)) return false;
  if (s.type === 'pickone') return (s.options?.length ?? 0) >= 2;
  if (s.type === 'checkbox') return (s.options?.length ?? 0) >= 1;
  return true;
}

/** A message as paragraphs of text and bold spans (every part escaped by the template). */
export function messageTemplate(message: string | MessagePart[]): TemplateResult {
  const parts = typeof message === 'string' ? [message] : message;
  const paragraphs: MessagePart[][] = [[]];
  for (const part of parts) {
    if (typeof part !== 'string') { paragraphs[paragraphs.length - 1].push(part); continue; }
    part.split('\n\n').forEach((chunk, i) => {
      if (i > 0) paragraphs.push([]);
      if (chunk) paragraphs[paragraphs.length - 1].push(chunk);
    });
  }
  return html`${paragraphs.filter((p) => p.length).map((p) => html`<p>${p.map((x) => (typeof x === 'string' ? x : html`<strong>${x.bold}</strong>`))}</p>`)}`;
}

export class ChoicePrompt {
  private host: HTMLElement | null = null;
  private steps: ChoiceStep[] = [];
  private index = 0;
  private furthest = 0;
  private results: ChoiceResults = {};
  private ticks = new Map<string, Set<string>>();
  private request: ChoiceRequest | null = null;

  get visible(): boolean {
    return this.request !== null;
  }

  /** The step shown now (tests and the workbench read it). */
  get current(): { index: number; furthest: number; total: number; id: string } | null {
    if (!this.request) return null;
    return { index: this.index, furthest: this.furthest, total: this.steps.length, id: this.stepId(this.index) };
  }

  /** Shows the steps; false (after calling `onComplete` with no answers) when there is nothing to ask. */
  open(host: HTMLElement, request: ChoiceRequest): boolean {
    this.close();
    const steps = request.steps.filter(usable);
    if (!steps.length) {
      request.onComplete({});
      return false;
    }
    this.host = host;
    this.steps = steps;
    this.request = request;
    this.index = 0;
    this.furthest = 0;
    this.results = {};
    this.ticks.clear();
    this.index = this.nextShown(-1);
    if (this.index >= steps.length) {
      this.finish();
      return true;
    }
    this.furthest = this.index;
    window.dispatchEvent(new CustomEvent(CHOICE_VISIBILITY_EVENT, { detail: { visible: true } }));
    this.draw();
    return true;
  }

  /** Moves the prompt into another host element (the workbench drew itself again). */
  attach(host: HTMLElement | null): void {
    if (!host || host === this.host) return;
    if (this.host) render(nothing, this.host);
    this.host = host;
    this.draw();
  }

  /** Closes without answering anything. */
  close(): void {
    if (!this.request) return;
    this.request = null;
    if (this.host) render(nothing, this.host);
    this.host = null;
    window.dispatchEvent(new CustomEvent(CHOICE_VISIBILITY_EVENT, { detail: { visible: false } }));
  }

  /** The stop button: closes and calls `onCancel`. */
  cancel(): void {
    const r = this.request;
    if (!r) return;
    this.close();
    r.onCancel?.();
  }

  private stepId(i: number): string {
    return this.steps[i]?.id ?? `step_${i}`;
  }

  private skipped(i: number): boolean {
    return Boolean(this.steps[i]?.skipWhen?.(this.results));
  }

  private nextShown(from: number): number {
    let i = from + 1;
    while (i < this.steps.length && this.skipped(i)) i += 1;
    return i;
  }

  private previousShown(from: number): number {
    let i = from - 1;
    while (i >= 0 && this.skipped(i)) i -= 1;
    return i;
  }

  /** Records the answer of the shown step and moves on (answers of later steps are dropped). */
  answer(value: ChoiceAnswer): void {
    if (!this.request) return;
    const at = this.index;
    if (at < this.furthest) {
      for (let i = at + 1; i < this.steps.length; i += 1) {
        delete this.results[this.stepId(i)];
        this.ticks.delete(this.stepId(i));
      }
    }
    this.results[this.stepId(at)] = value;
    const next = this.nextShown(at);
    if (next >= this.steps.length) return this.finish();
    this.index = next;
    this.furthest = next;
    this.draw();
  }

  back(): void {
    const i = this.previousShown(this.index);
    if (i < 0) return;
    this.index = i;
    this.draw();
  }

  forward(): void {
    const i = this.nextShown(this.index);
    if (i > this.furthest || i >= this.steps.length) return;
    this.index = i;
    this.draw();
  }

  yes(): void {
    const step = this.steps[this.index];
    if (step?.beforeYes && step.beforeYes() === false) return;
    this.answer(true);
  }

  no(): void {
    this.answer(false);
  }

  pick(id: string): void {
    this.answer({ picked: id });
  }

  confirm(): void {
    const chipIds = [...this.ticksOf(this.index)];
    if (!chipIds.length) {
      showToast(NO_CHIP_TICKED);
      return;
    }
    const order = (this.steps[this.index].options ?? []).map((o) => o.id);
    this.answer({ applied: true, chipIds: order.filter((id) => chipIds.includes(id)) });
  }

  skip(): void {
    this.answer({ applied: false });
  }

  toggle(optionId: string, on: boolean): void {
    const set = this.ticksOf(this.index);
    if (on) set.add(optionId);
    else set.delete(optionId);
    this.draw();
  }

  private ticksOf(i: number): Set<string> {
    const id = this.stepId(i);
    let set = this.ticks.get(id);
    if (!set) {
      const before = this.results[id];
      const answered = before && typeof before === 'object' && 'applied' in before && before.applied ? before.chipIds : null;
      set = new Set((this.steps[i].options ?? []).filter((o) => (answered ? answered.includes(o.id) : o.checked !== false)).map((o) => o.id));
      this.ticks.set(id, set);
    }
    return set;
  }

  private finish(): void {
    const r = this.request;
    const results = this.results;
    this.close();
    r?.onComplete(results);
  }

  private draw(): void {
    if (!this.host || !this.request) return;
    render(this.template(), this.host);
  }

  private template(): TemplateResult {
    const step = this.steps[this.index];
    const n = this.steps.length;
    const i = this.index + 1;
    const primary = (first: boolean) => (first && !step.equalOptions ? 'vl-btn vl-btn--primary' : 'vl-btn');
    const nav = n > 1
      ? html`<nav class="xq-choice__nav" aria-label=${`第 ${i} 题，共 ${n} 题`}>
          <button type="button" class="xq-choice__prev" aria-label="上一题" ?disabled=${this.previousShown(this.index) < 0} @click=${() => this.back()}>◀</button>
          <span class="xq-choice__pos">${i}/${n}</span>
          <button type="button" class="xq-choice__next" aria-label="下一题"
            ?disabled=${!(this.nextShown(this.index) <= this.furthest && this.nextShown(this.index) < n)} @click=${() => this.forward()}>▶</button>
        </nav>`
      : html`<span class="xq-choice__pos">1/1</span>`;
    let buttons: TemplateResult;
    let rows: TemplateResult | typeof nothing = nothing;
    if (step.type === 'checkbox') {
      const ticked = this.ticksOf(this.index);
      rows = html`<ul class="xq-choice__options">${(step.options ?? []).map((o) => html`<li><label>
        <input type="checkbox" data-option-id=${o.id} .checked=${ticked.has(o.id)}
          @change=${(e: Event) => this.toggle(o.id, (e.target as HTMLInputElement).checked)}>
        <span class="xq-choice__label">${o.label}</span>${o.tagline ? html`<small>${o.tagline}</small>` : nothing}</label></li>`)}</ul>`;
      buttons = html`<button type="button" class=${primary(true)} data-choice="confirm" @click=${() => this.confirm()}>${step.confirmLabel ?? '应用所选'}</button>
        <button type="button" class="vl-btn" data-choice="skip" @click=${() => this.skip()}>${step.skipLabel ?? '跳过'}</button>`;
    } else if (step.type === 'pickone') {
      buttons = html`${(step.options ?? []).map((o, k) => html`<button type="button" class=${primary(k === 0)} data-choice=${o.id}
        @click=${() => this.pick(o.id)}>${o.label}</button>`)}`;
    } else {
      buttons = html`<button type="button" class=${primary(true)} data-choice="yes" @click=${() => this.yes()}>${step.yesLabel ?? '是的'}</button>
        <button type="button" class="vl-btn" data-choice="no" @click=${() => this.no()}>${step.noLabel ?? '不用了'}</button>`;
    }
    return html`<div class="xq-choice" role="group" data-step-id=${this.stepId(this.index)}>
      <header class="xq-choice__head"><i class="fa-solid fa-circle-question" aria-hidden="true"></i>
        <span class="xq-choice__title">小栖向你提问</span>${nav}</header>
      <div class="xq-choice__message">${messageTemplate(step.message)}</div>
      ${rows}
      <div class="xq-choice__buttons">${buttons}</div>
    </div>`;
  }
}
