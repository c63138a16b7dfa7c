/**
 * The floating 快速取名 window: the form (kind, gender, style, surname, requirement), the request
 * to the assistant, and ten name cards that copy on click. The form starts afresh each time the
 * window opens, and a reply that arrives after it was closed or opened again is dropped.
 */
import { html, nothing, render } from 'lit-html';
import { showToast } from '../../../core/shell';
import { requireFeature } from '../../../services';
import { aiChat, aiGate } from '../../assistant/transport';
import {
  GENDERS, KINDS, STYLES, initialForm, namesFromReply, namingMessage, randomSurname, type NamingForm,
} from './names';
import './naming.css';

export const WINDOW_ID = 'namingFloatWindow';
export const TEMPERATURE = 0.9;
export const MAX_TOKENS = 500;

type Result = { names: string[] } | { error: string } | null;

/** Left, top and width of the window below its button, kept inside the viewport. */
export function namingWindowBox(button: { left: number; bottom: number }, viewport: { width: number; height: number }): { left: number; top: number; width: number } {
  const width = Math.min(620, viewport.width - 24);
  const left = Math.max(12, Math.min(button.left, viewport.width - width - 12));
  const top = Math.min(button.bottom + 10, viewport.height - 120);
  return { left, top, width };
}

export class NamingWindow {
  private el: HTMLElement | null = null;
  private form: NamingForm = initialForm();
  /** Changes on every open and close; a reply for an older session is dropped. */
  private session = 0;
  private busy = false;
  private result: Result = null;

  isOpen(): boolean {
    return this.el !== null && !this.el.hidden;
  }

  /** Opens the window below `anchor` (when the 起名 switch is on), with a fresh form. */
  open(anchor: HTMLElement): void {
    if (!requireFeature('ai.naming')) return;
    this.session += 1;
    this.form = initialForm();
    this.busy = false;
    this.result = null;
    if (!this.el || !this.el.isConnected) {
      this.el = document.createElement('div');
      this.el.id = WINDOW_ID;
      this.el.className = 'naming-float-window';
      this.el.setAttribute('role', 'dialog');
      this.el.setAttribute('aria-label', '快速取名');
      document.body.append(this.el);
    }
    const r = anchor.getBoundingClientRect();
    const box = namingWindowBox(r, { width: window.innerWidth, height: window.innerHeight });
    Object.assign(this.el.style, { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px` });
    this.el.hidden = false;
    this.draw();
  }

  close(): void {
    this.session += 1;
    if (this.el) this.el.hidden = true;
  }

  private set<K extends keyof NamingForm>(key: K, value: NamingForm[K]): void {
    this.form = { ...this.form, [key]: value };
    this.draw();
  }

  async generate(): Promise<void> {
    if (this.busy || !aiGate()) return;
    const session = this.session;
    this.busy = true;
    this.result = null;
    this.draw();
    let result: Result;
    try {
      const reply = await aiChat([{ role: 'user', content: namingMessage(this.form) }], {
        feature: 'ai.naming', temperature: TEMPERATURE, maxTokens: MAX_TOKENS,
      });
      result = { names: namesFromReply(reply) };
    } catch (e) {
      result = { error: e instanceof Error ? e.message : String(e) };
    }
    if (session !== this.session) return;
    this.busy = false;
    this.result = result;
    this.draw();
  }

  private async copy(name: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(name);
      showToast(`已复制：${name}`);
    } catch {
      showToast('复制失败，请手动选择复制', 'error');
    }
  }

  private choices<T extends string>(key: 'kind' | 'gender' | 'style', options: readonly T[], label: string) {
    return html`<div class="nm-row"><span class="nm-label">${label}</span>
      <div class="nm-choices" role="radiogroup" aria-label=${label}>
        ${options.map((o) => html`<button type="button" role="radio" class="nm-choice ${this.form[key] === o ? 'is-on' : ''}"
          aria-checked=${this.form[key] === o ? 'true' : 'false'} data-group=${key} data-value=${o}
          @click=${() => this.set(key, o as never)}>${o}</button>`)}
      </div></div>`;
  }

  private draw(): void {
    if (!this.el) return;
    const f = this.form;
    const person = f.kind === '人物';
    const r = this.result;
    render(html`<div class="nm-head"><h3 class="nm-title">快速取名</h3>
        <button type="button" class="nm-close" id="namingCloseBtn" title="关闭" aria-label="关闭" @click=${() => this.close()}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button></div>
      <div class="nm-body">
        ${this.choices('kind', KINDS, '类型')}
        ${person ? this.choices('gender', GENDERS, '性别') : nothing}
        ${this.choices('style', STYLES, '风格')}
        ${person ? html`<div class="nm-row"><span class="nm-label">姓氏</span>
          <input type="text" id="namingSurname" class="nm-input" placeholder="选填" maxlength="20" .value=${f.surname}
            @input=${(e: Event) => { this.form = { ...this.form, surname: (e.target as HTMLInputElement).value }; }} />
          <button type="button" class="vl-btn" id="namingRandomSurnameBtn" @click=${() => this.set('surname', randomSurname(f.style))}>随机姓氏</button>
        </div>` : nothing}
        <div class="nm-row nm-row--top"><span class="nm-label">要求</span>
          <textarea id="namingRequirement" class="nm-input nm-textarea" rows="2" placeholder="例如：冷峻霸气" maxlength="200" .value=${f.requirement}
            @input=${(e: Event) => { this.form = { ...this.form, requirement: (e.target as HTMLTextAreaElement).value }; }}></textarea>
        </div>
        <button type="button" class="vl-btn vl-btn--primary nm-go" id="namingGenerateBtn" ?disabled=${this.busy}
          @click=${() => void this.generate()}>${this.busy
            ? html`<i class="fa-solid fa-spinner fa-spin" aria-hidden="true"></i> 生成中`
            : html`<i class="fa-solid fa-wand-magic-sparkles" aria-hidden="true"></i> 随机取名`}</button>
        <div class="nm-grid" id="namingResults">
          ${this.busy ? html`<p class="nm-wait"><i class="fa-solid fa-spinner fa-spin" aria-hidden="true"></i></p>`
            : r && 'error' in r ? html`<p class="nm-error">${r.error}</p>`
            : r ? r.names.map((n) => html`<button type="button" class="nm-card" title="点击复制" @click=${() => void this.copy(n)}>${n}</button>`)
            : nothing}
        </div>
      </div>`, this.el);
  }
}
