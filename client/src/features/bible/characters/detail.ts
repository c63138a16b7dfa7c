/**
 * The character detail page (`characterModal`): name, affiliation, abilities and profile as typed,
 * the growth archive, the relation list, and binding relations from the profile being edited.
 * The typed text is kept in the page's own form state, so redrawing after a relation change never
 * loses it.
 */
import { html, nothing, render } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { dismissOn } from '../../../core/overlay';
import { hideModal, isModalShown, moduleModal, openDeleteMenu, showModal, showToast } from '../../../core/shell';
import type { Character, Relation } from '../../../core/model';
import { CHARACTERS_EVENT, bindFromProfile, deleteRelation, findCharacter, listRelations, updateCharacter } from './ops';
import { bindMessage, nameOf, otherEnd } from './records';

export const CHARACTER_MODAL_ID = 'characterModal';

interface Form { name: string; affiliation: string; abilities: string; description: string }

let openId: string | null = null;
let form: Form | null = null;
let undismiss: (() => void) | null = null;
/** While the page is open it follows changes to the cast, whichever view is shown under it. */
const onCastChanged = () => redrawCharacterDetail();

/** The id of the character the page shows, or null when it is closed. */
export function detailCharacterId(): string | null {
  return openId && isModalShown(CHARACTER_MODAL_ID) ? openId : null;
}

export function closeCharacterDetail(): void {
  window.removeEventListener(CHARACTERS_EVENT, onCastChanged);
  undismiss?.();
  undismiss = null;
  openId = null;
  form = null;
  hideModal(CHARACTER_MODAL_ID);
}

export function openCharacterDetail(id: string): void {
  const c = findCharacter(id);
  if (!c) return;
  openId = id;
  form = {
    name: nameOf(c), affiliation: String(c.affiliation ?? ''), abilities: String(c.abilities ?? ''), description: String(c.description ?? ''),
  };
  redrawCharacterDetail();
  window.removeEventListener(CHARACTERS_EVENT, onCastChanged);
  window.addEventListener(CHARACTERS_EVENT, onCastChanged);
  showModal(CHARACTER_MODAL_ID);
  undismiss?.();
  undismiss = dismissOn({ escape: () => closeCharacterDetail() });
  moduleModal(CHARACTER_MODAL_ID).querySelector<HTMLInputElement>('#characterNameInput')?.focus();
}

/** Redraws the open page from the records (after a change elsewhere); closes it when its character is gone. */
export function redrawCharacterDetail(): void {
  if (!openId || !form) return;
  const c = findCharacter(openId);
  if (!c) {
    closeCharacterDetail();
    return;
  }
  const el = moduleModal(CHARACTER_MODAL_ID);
  el.classList.add('char-modal');
  render(page(c, form), el);
}

function save(): void {
  if (!openId || !form) return;
  if (!form.name.trim()) return;
  if (findCharacter(openId)) updateCharacter(openId, { ...form });
  closeCharacterDetail();
}

function bind(): void {
  if (!openId || !form) return;
  const text = form.description;
  const result = text.trim() ? bindFromProfile(openId, text) : null;
  showToast(bindMessage(text, result ?? { added: 0, updated: 0, skipped: [], matched: 0 }));
}

function relationRow(c: Character, r: Relation) {
  const other = nameOf(findCharacter(otherEnd(r, c.id))) || '未知';
  const label = String(r.label ?? '').trim();
  const remove = () => { if (r.id) deleteRelation(r.id); };
  const menu = (e: MouseEvent) => {
    e.preventDefault();
    openDeleteMenu(e.clientX, e.clientY, label || other || '关系', remove);
  };
  return html`<li class="char-detail__relation" @contextmenu=${menu}>
    <span class="char-detail__relation-text">${other}${label ? ` · ${label}` : ''}</span>
    <button type="button" class="char-icon-btn is-danger" title="删除关系" aria-label="删除关系" @click=${remove}>
      <i class="fa-solid fa-trash-can" aria-hidden="true"></i></button>
  </li>`;
}

function page(c: Character, f: Form) {
  const set = (key: keyof Form) => (e: Event) => { f[key] = (e.target as HTMLInputElement | HTMLTextAreaElement).value; };
  const log = Array.isArray(c.changelog) ? c.changelog : [];
  const relations = listRelations().filter((r) => r.sourceId === c.id || r.targetId === c.id);
  return html`<div class="char-modal__panel char-detail" @click=${(e: Event) => e.stopPropagation()}>
    <div class="char-detail__eyebrow">角色详情页</div>
    <div class="char-detail__name-row">
      <input id="characterNameInput" class="char-input char-detail__name" type="text" placeholder="角色名称" .value=${live(f.name)} @input=${set('name')} />
      <button type="button" class="vl-btn" id="characterBindBtn" title="从简介识别关系，并绑定到关系网中已有角色卡" @click=${bind}>
        <i class="fa-solid fa-link" aria-hidden="true"></i> 一键绑定关系</button>
    </div>
    <div class="char-detail__grid">
      <label class="char-field"><span>所属</span>
        <textarea id="characterAffiliationInput" class="char-input" rows="3" placeholder="门派、势力、身份归属；长篇可逐章追加" .value=${live(f.affiliation)} @input=${set('affiliation')}></textarea></label>
      <label class="char-field"><span>能力</span>
        <textarea id="characterAbilitiesInput" class="char-input" rows="3" placeholder="功法、技能、特长；长篇可逐章追加" .value=${live(f.abilities)} @input=${set('abilities')}></textarea></label>
    </div>
    <label class="char-field"><span>简介</span>
      <textarea id="characterDescriptionInput" class="char-input" rows="7" placeholder="人物简介；小栖归纳会自动更新此处" .value=${live(f.description)} @input=${set('description')}></textarea></label>
    <section class="char-detail__section">
      <h3 class="char-detail__heading">成长档案（按章节）<span class="char-detail__count">共 ${log.length} 条</span></h3>
      ${log.length === 0
        ? html`<p class="char-detail__empty">暂无按章成长记录；归纳角色卡后「成长线」会自动收录于此</p>`
        : html`<div class="char-detail__log">${log.map((e) => html`<details class="char-detail__entry">
            <summary>${String(e?.chapterTitle ?? '') || '未标章节'} · ${String(e?.summary ?? '') || '更新'}</summary>
            <div class="char-detail__entry-body">${String(e?.description ?? '')}</div></details>`)}</div>`}
    </section>
    <section class="char-detail__section">
      <h3 class="char-detail__heading">关系</h3>
      ${relations.length === 0
        ? html`<p class="char-detail__empty">暂无关系</p>`
        : html`<ul class="char-detail__relations" id="characterRelationList">${relations.map((r) => relationRow(c, r))}</ul>`}
    </section>
    <div class="char-modal__actions">
      ${c.status === 'draft' ? html`<span class="char-detail__draft-note">待编辑角色</span>` : nothing}
      <span class="char-modal__spacer"></span>
      <button type="button" class="vl-btn" @click=${closeCharacterDetail}>取消</button>
      <button type="button" class="vl-btn vl-btn--primary" id="characterSaveBtn" @click=${save}>保存</button>
    </div>
  </div>`;
}
