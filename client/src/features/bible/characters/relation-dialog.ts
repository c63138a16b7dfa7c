/**
 * The relation dialog (`relationModal`): a label for a new relation between two characters,
 * prefilled from their cards, or a new label for an existing relation. Linking a pair that is
 * already related offers to edit that relation instead of adding a second one.
 */
import { html, render } from 'lit-html';
import { dismissOn } from '../../../core/overlay';
import { hideModal, moduleModal, showConfirm, showModal } from '../../../core/shell';
import { store } from '../../../core/store';
import { addRelation, findCharacter, listRelations, setRelationLabel } from './ops';
import { nameOf, relationBetween, suggestRelationLabel } from './records';

export const RELATION_MODAL_ID = 'relationModal';

let undismiss: (() => void) | null = null;

export function closeRelationDialog(): void {
  undismiss?.();
  undismiss = null;
  hideModal(RELATION_MODAL_ID);
}

interface DialogSpec { title: string; text: string; value: string; placeholder: string; save: (label: string) => void }

function openDialog(spec: DialogSpec): void {
  const el = moduleModal(RELATION_MODAL_ID);
  el.classList.add('char-modal');
  const save = () => {
    const input = el.querySelector<HTMLInputElement>('#relationLabelInput');
    spec.save(input?.value ?? '');
    closeRelationDialog();
  };
  render(html`<div class="char-modal__panel char-modal__panel--small" @click=${(e: Event) => e.stopPropagation()}>
      <h2 class="char-modal__title">${spec.title}</h2>
      <p class="char-modal__text">${spec.text}</p>
      <input id="relationLabelInput" class="char-input" type="text" maxlength="40" .value=${spec.value} placeholder=${spec.placeholder}
        @keydown=${(e: KeyboardEvent) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); save(); } }} />
      <div class="char-modal__actions">
        <span class="char-modal__spacer"></span>
        <button type="button" class="vl-btn" @click=${closeRelationDialog}>取消</button>
        <button type="button" class="vl-btn vl-btn--primary" id="relationSaveBtn" @click=${save}>保存</button>
      </div>
    </div>`, el);
  showModal(RELATION_MODAL_ID);
  undismiss?.();
  undismiss = dismissOn({ escape: () => closeRelationDialog() });
  const input = el.querySelector<HTMLInputElement>('#relationLabelInput');
  input?.focus();
  input?.select();
}

/** The dialog for a new relation between two characters, prefilled from their cards. */
export function openNewRelationDialog(firstId: string, secondId: string): void {
  const project = store.currentProject();
  const first = findCharacter(firstId);
  const second = findCharacter(secondId);
  if (!project || !first || !second || first === second) return;
  const prefill = suggestRelationLabel(project, firstId, secondId);
  openDialog({
    title: '关系命名',
    text: `为「${nameOf(first)}」与「${nameOf(second)}」的关系添加标签（已从角色卡检索预填）`,
    value: prefill,
    placeholder: prefill ? '可修改预填的关系文案' : '如：朋友、恋人、师徒、敌对…',
    save: (label) => { addRelation(firstId, secondId, label); },
  });
}

/** The dialog that renames an existing relation. */
export function openEditRelationDialog(relationId: string): void {
  const relation = listRelations().find((r) => r.id === relationId);
  if (!relation) return;
  const first = findCharacter(relation.sourceId);
  const second = findCharacter(relation.targetId);
  openDialog({
    title: '修改关系',
    text: `修改「${nameOf(first) || '未知'}」与「${nameOf(second) || '未知'}」的关系标签`,
    value: String(relation.label ?? ''),
    placeholder: '如：朋友、恋人、师徒、敌对…',
    save: (label) => { setRelationLabel(relationId, label); },
  });
}

/** Links two characters: a new relation, or, when the pair is already related, an offer to edit that relation. */
export async function linkCharacters(firstId: string, secondId: string): Promise<void> {
  if (firstId === secondId) return;
  const existing = relationBetween(listRelations(), firstId, secondId);
  if (!existing?.id) {
    openNewRelationDialog(firstId, secondId);
    return;
  }
  const label = String(existing.label ?? '').trim();
  const names = `「${nameOf(findCharacter(firstId))}」与「${nameOf(findCharacter(secondId))}」`;
  const ok = await showConfirm(`${names}已有关系${label ? `「${label}」` : ''}，关系网中每对角色只显示一条关系。\n是否修改这条关系？`, {
    title: '已有关系', confirmText: '修改关系',
  }).catch(() => false);
  if (ok) openEditRelationDialog(existing.id);
}
