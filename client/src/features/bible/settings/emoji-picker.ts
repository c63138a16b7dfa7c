/**
 * The one shared emoji pop-up (`globalEmojiPopup`): a grid of 30 emoji drawn 4 px below the button
 * that opened it. A pick sets the button's emoji and closes it; any other click closes it.
 */
import { html, render } from 'lit-html';
import { dismissOn, singletonOverlay } from '../../../core/overlay';

export const EMOJI_CHOICES = [
  '📦', '⚔️', '🛡️', '🏰', '🌍', '🗺️', '📜', '🔮', '💎', '🧪', '🌿', '🔥', '💧', '🌪️', '⭐',
  '🌀', '🏹', '⚗️', '📿', '👑', '🗡️', '🐉', '🦅', '🐺', '👤', '🧙', '🧝', '🧚', '👹', '🤖',
] as const;

const POPUP_ID = 'globalEmojiPopup';
const GAP = 4;
let undismiss: (() => void) | null = null;

export function closeEmojiPicker(): void {
  undismiss?.();
  undismiss = null;
  const el = document.getElementById(POPUP_ID);
  if (el) el.hidden = true;
}

/** Opens the pop-up below `button`; `onPick` gets the chosen emoji after the button shows it. */
export function openEmojiPicker(button: HTMLElement, onPick: (emoji: string) => void): void {
  closeEmojiPicker();
  const popup = singletonOverlay(POPUP_ID, 'setting-emoji-popup');
  const pick = (emoji: string) => {
    closeEmojiPicker();
    button.textContent = emoji;
    onPick(emoji);
  };
  render(html`${EMOJI_CHOICES.map((e) => html`<button type="button" class="setting-emoji-popup__item" @click=${() => pick(e)}>${e}</button>`)}`, popup);
  const r = button.getBoundingClientRect();
  popup.style.left = `${Math.round(r.left)}px`;
  popup.style.top = `${Math.round(r.bottom + GAP)}px`;
  popup.hidden = false;
  undismiss = dismissOn({
    outside: { inside: () => [popup, button], run: () => closeEmojiPicker() },
    escape: () => closeEmojiPicker(),
  });
}
