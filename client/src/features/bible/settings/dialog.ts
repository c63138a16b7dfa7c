/**
 * The entry dialog (`settingModal`, a static module dialog): emoji, title, description and the
 * parent ("归属") of a new tree entry or of the entry being edited.
 */
import { html, render } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { hideModal, showModal } from '../../../core/shell';
import { mountOverlay } from '../../../core/overlay';
import type { SettingEntry } from '../../../core/model';
import { closeEmojiPicker, openEmojiPicker } from './emoji-picker';
import { addSetting, settingList, updateSetting } from './operations';
import { DEFAULT_EMOJI, parentOf, parentOptions } from './tree';

export const SETTING_MODAL_ID = 'settingModal';

export interface DialogRequest {
  /** The entry to edit; none for a new tree entry. */
  editId?: string | null;
  /** The preselected parent of a new entry. */
  parentId?: string | null;
  /** Tree entries whose children the parent choice leaves out. */
  collapsed?: ReadonlySet<string>;
  /** Runs with the new entry after it was added. */
  onCreated?: (s: SettingEntry) => void;
}

function modalElement(): HTMLElement {
  const el = document.getElementById(SETTING_MODAL_ID) ?? mountOverlay('div', { id: SETTING_MODAL_ID, className: 'modal setting-modal' });
  el.style.display = el.style.display || 'none';
  return el;
}

export function closeSettingDialog(): void {
  closeEmojiPicker();
  hideModal(SETTING_MODAL_ID);
}

export const isSettingDialogOpen = (): boolean => document.getElementById(SETTING_MODAL_ID)?.style.display === 'flex';

/** Opens the dialog; false when the entry to edit does not exist. */
export function openSettingDialog(req: DialogRequest = {}): boolean {
  const list = settingList();
  const editing = req.editId ? list.find((s) => s.id === req.editId) : undefined;
  if (req.editId && !editing) return false;
  const el = modalElement();
  let emoji = editing?.emoji || DEFAULT_EMOJI;
  const parent = editing ? parentOf(editing) : (req.parentId ?? null);
  const options = parentOptions(list, editing?.id ?? null, req.collapsed ?? new Set());
  const selected = options.some((o) => o.value === (parent ?? '')) ? (parent ?? '') : '';
  const field = <T extends HTMLElement>(sel: string) => el.querySelector<T>(sel)!;

  const save = () => {
    const title = field<HTMLInputElement>('#settingModalTitle').value.trim();
    if (!title) return;
    const content = field<HTMLTextAreaElement>('#settingModalContent').value;
    const parentId = field<HTMLSelectElement>('#settingModalParent').value || null;
    if (editing) {
      if (!updateSetting(editing.id, { title, content, parentId, emoji })) return;
    } else {
      const created = addSetting({ title, content, parentId, emoji });
      if (created) req.onCreated?.(created);
    }
    closeSettingDialog();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      closeSettingDialog();
    }
  };

  render(html`<div class="setting-modal__panel" role="dialog" aria-labelledby="settingModalHead" @keydown=${onKey}>
    <h2 class="setting-modal__title" id="settingModalHead">设定条目</h2>
    <p class="setting-modal__text">名称、描述与归属</p>
    <div class="setting-modal__name">
      <button type="button" class="setting-emoji-btn" id="settingModalEmoji" title="选择图标" .textContent=${live(emoji)}
        @click=${(e: Event) => openEmojiPicker(e.currentTarget as HTMLElement, (x) => { emoji = x; })}></button>
      <input class="setting-input" id="settingModalTitle" placeholder="设定名称" maxlength="200" .value=${live(editing?.title ?? '')} />
    </div>
    <textarea class="setting-input setting-modal__content" id="settingModalContent" placeholder="详细描述" rows="6"
      .value=${live(editing?.content ?? '')}></textarea>
    <label class="setting-modal__parent"><span>归属</span>
      <select class="setting-input" id="settingModalParent" .value=${live(selected)}>
        ${options.map((o) => html`<option value=${o.value} ?selected=${o.value === selected}>${o.label}</option>`)}
      </select>
    </label>
    <div class="setting-modal__actions">
      <button type="button" class="vl-btn vl-btn--ghost" id="settingModalCancel" @click=${closeSettingDialog}>取消</button>
      <button type="button" class="vl-btn vl-btn--primary" id="settingModalSave" @click=${save}>保存</button>
    </div>
  </div>`, el);
  // Options are drawn after the select's value binding: set the choice again now that they exist.
  field<HTMLSelectElement>('#settingModalParent').value = selected;
  showModal(SETTING_MODAL_ID);
  field<HTMLInputElement>('#settingModalTitle').focus();
  return true;
}
