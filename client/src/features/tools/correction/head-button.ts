/** A tool button of the editor head for an AI feature: hidden while its switch is off, dimmed for guests. */
import { html, nothing, type TemplateResult } from 'lit-html';
import { featureEnabled, GUEST_LOCK_TITLE, signedIn } from '../../../services';

export interface HeadButton {
  id: string;
  feature: string;
  title: string;
  icon: string;
  label: string;
  run(button: HTMLElement): void;
}

export function aiHeadButton(b: HeadButton): TemplateResult {
  const off = !featureEnabled(b.feature);
  // The mark lets the switch's own handling show the button again once the switch is on.
  // drawn locked for a guest the way the sign-in lock marks it (and unmarks it after sign-in)
  const guest = !signedIn();
  return html`<button type="button" class="vl-btn novel-head-tool-btn ${guest ? 'ai-guest-locked' : ''}" id=${b.id}
    title=${guest ? GUEST_LOCK_TITLE : b.title} aria-disabled=${guest ? 'true' : nothing}
    data-vl-title-before-lock=${guest ? b.title : nothing} ?hidden=${off} data-vl-feature-hidden=${off ? '1' : ''}
    @click=${(e: Event) => b.run(e.currentTarget as HTMLElement)}><i class="${b.icon}" aria-hidden="true"></i> ${b.label}</button>`;
}
