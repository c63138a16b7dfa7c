/**
 * The `character` module view: the cards of the cast with their relations, the header actions
 * (new card, binding relations from every profile), linking two cards, and the list of drafts
 * waiting for review. Drawn with lit-html; redrawn on `vellam:characters-drafts-changed`.
 */
import { html, nothing, render } from 'lit-html';
import { migrateCharacterChangelogs, type Character, type Relation } from '../../../core/model';
import { dismissOn } from '../../../core/overlay';
import { modulePopoutButton, closeAllContextMenus, confirmThenRun, openContextMenu, openDeleteMenu, pageParams, showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { closeCharacterDetail, detailCharacterId, openCharacterDetail, redrawCharacterDetail } from './detail';
import {
  CHARACTERS_EVENT, addCharacter, bindAllFromProfiles, deleteCharacter, findCharacter, listCharacters, listRelations, placeDraft,
} from './ops';
import { closeRelationDialog, linkCharacters } from './relation-dialog';
import { bindAllMessage, isDraft, nameOf, otherEnd } from './records';
import './characters.css';

export const MODULE_TITLE = '角色卡';
const CHIPS_SHOWN = 6;
const NO_DRAFTS = '暂无待编辑角色。正文右键「新建角色」或智能归纳写入后会出现在此。';

/** Asks, then deletes a character with its relations; clears what pointed at it. */
export async function confirmDeleteCharacter(id: string, after?: () => void): Promise<void> {
  const c = findCharacter(id);
  if (!c) return;
  await confirmThenRun(`确定删除角色「${nameOf(c)}」及其所有关系？`, () => {
    if (detailCharacterId() === id) closeCharacterDetail();
    deleteCharacter(id);
    after?.();
  }, { danger: true, confirmText: '删除' }).catch(() => false);
}

export class CharactersModule {
  private host: HTMLElement | null = null;
  /** The first card of a link being made. */
  private linkFrom: string | null = null;
  private unlinkKeys: (() => void) | null = null;
  private readonly onChange = () => this.refresh();

  mount(host: HTMLElement): void {
    this.host = host;
    this.linkFrom = null;
    const project = store.currentProject();
    if (project && migrateCharacterChangelogs(project)) store.touchProject();
    window.addEventListener(CHARACTERS_EVENT, this.onChange);
    this.render();
  }

  leave(): void {
    window.removeEventListener(CHARACTERS_EVENT, this.onChange);
    this.stopLink();
    closeAllContextMenus();
    closeRelationDialog();
    closeCharacterDetail();
    this.host = null;
  }

  /** Records changed here or in another window. */
  refresh(): void {
    if (this.linkFrom && !findCharacter(this.linkFrom)) this.stopLink();
    redrawCharacterDetail();
    this.render();
  }

  private render(): void {
    if (!this.host) return;
    render(this.template(), this.host);
  }

  // ---- actions ---------------------------------------------------------------------------

  private addCard(): void {
    const c = addCharacter({ x: 300 + Math.random() * 200, y: 300 + Math.random() * 200 });
    if (c) requestAnimationFrame(() => this.host?.querySelector(`[data-character-id="${CSS.escape(c.id)}"]`)?.scrollIntoView({ block: 'nearest' }));
  }

  private bindAll(): void {
    const r = bindAllFromProfiles();
    if (r) showToast(bindAllMessage(r));
  }

  private startLink(id: string): void {
    this.linkFrom = id;
    this.unlinkKeys?.();
    this.unlinkKeys = dismissOn({ escape: () => { this.stopLink(); this.render(); } });
    this.render();
  }

  private stopLink(): void {
    this.linkFrom = null;
    this.unlinkKeys?.();
    this.unlinkKeys = null;
  }

  private cardClick(id: string): void {
    const from = this.linkFrom;
    if (!from) return;
    this.stopLink();
    this.render();
    if (from !== id) void linkCharacters(from, id);
  }

  private cardMenu(e: MouseEvent, c: Character): void {
    e.preventDefault();
    openContextMenu(e.clientX, e.clientY, [
      { label: '角色详情', icon: 'fa-solid fa-id-card', action: () => openCharacterDetail(c.id) },
      { label: '关联角色', icon: 'fa-solid fa-link', action: () => this.startLink(c.id) },
      { separator: true },
      { label: '删除角色', icon: 'fa-solid fa-trash-can', danger: true, action: () => this.deleteCard(c.id) },
    ]);
  }

  private deleteCard(id: string): void {
    void confirmDeleteCharacter(id, () => { if (this.linkFrom === id) this.stopLink(); });
  }

  private place(c: Character): void {
    if (placeDraft(c.id)) showToast(`「${nameOf(c)}」已加入关系网`);
  }

  // ---- markup ----------------------------------------------------------------------------

  private template() {
    const inPopout = pageParams().role.kind === 'module';
    const all = listCharacters();
    const cast = all.filter((c) => !isDraft(c));
    const drafts = all.filter(isDraft);
    const names = new Map(all.map((c) => [c.id, nameOf(c)]));
    const byCharacter = new Map<string, Relation[]>();
    for (const r of listRelations()) {
      for (const end of [r.sourceId, r.targetId]) {
        const list = byCharacter.get(end);
        if (list) list.push(r);
        else byCharacter.set(end, [r]);
      }
    }
    const linking = this.linkFrom ? names.get(this.linkFrom) ?? '' : null;
    return html`<div class="char-module" id="characterModule">
      <header class="module-header" data-vellam-drag-region>
        <h1 class="module-header__title">${MODULE_TITLE}</h1>
        ${inPopout ? nothing : modulePopoutButton('character', 'char-detach')}
        <span class="module-header__spacer"></span>
        <div class="char-actions">
          <button type="button" class="vl-btn" id="characterAddBtn" @click=${() => this.addCard()}>
            <i class="fa-solid fa-user-plus" aria-hidden="true"></i> 新增角色</button>
          <button type="button" class="vl-btn" id="characterBindAllBtn" title="根据各角色简介，绑定关系网中已有角色卡的关系" @click=${() => this.bindAll()}>
            <i class="fa-solid fa-link" aria-hidden="true"></i> 一键绑定关系</button>
        </div>
        ${inPopout ? html`<div id="modulePopoutChromeSlot" class="module-popout-chrome-slot desktop-window-chrome-slot"></div>` : nothing}
      </header>
      ${linking !== null ? html`<div class="char-link-banner" role="status">
          <i class="fa-solid fa-link" aria-hidden="true"></i> 点选另一张角色卡，与「${linking}」建立关系 · 按 Esc 取消
          <button type="button" class="vl-btn vl-btn--ghost" @click=${() => { this.stopLink(); this.render(); }}>取消</button></div>` : nothing}
      <div class="char-body">
        <section class="char-cast" aria-label="角色卡">
          ${cast.length === 0
            ? html`<p class="char-empty">关系网上暂无角色卡。点击「新增角色」，或把待编辑角色加入关系网。</p>`
            : html`<div class="char-grid">${cast.map((c) => this.card(c, byCharacter.get(c.id) ?? [], names))}</div>`}
        </section>
        <aside class="char-drafts" aria-label="待编辑角色">
          <h2 class="char-drafts__title">待编辑角色 <span class="char-badge" ?hidden=${drafts.length === 0}>${drafts.length}</span></h2>
          ${drafts.length === 0
            ? html`<p class="char-drafts__empty">${NO_DRAFTS}</p>`
            : html`<ul class="char-drafts__list">${drafts.map((c) => this.draftRow(c))}</ul>`}
        </aside>
      </div>
    </div>`;
  }

  private card(c: Character, relations: Relation[], names: Map<string, string>) {
    const linking = this.linkFrom !== null;
    const chips = relations.slice(0, CHIPS_SHOWN).map((r) => {
      const label = String(r.label ?? '').trim();
      return html`<li class="char-chip">${names.get(otherEnd(r, c.id)) || '未知'}${label ? html`<span class="char-chip__label"> · ${label}</span>` : nothing}</li>`;
    });
    return html`<article class="char-card ${this.linkFrom === c.id ? 'is-link-source' : ''} ${linking ? 'is-linking' : ''}" data-character-id=${c.id}
        @click=${() => this.cardClick(c.id)} @dblclick=${() => { if (!linking) openCharacterDetail(c.id); }}
        @contextmenu=${(e: MouseEvent) => this.cardMenu(e, c)}>
      <h3 class="char-card__name">${nameOf(c) || '未命名'}</h3>
      <dl class="char-card__traits">
        <dt>所属</dt><dd>${String(c.affiliation ?? '') || '—'}</dd>
        <dt>能力</dt><dd>${String(c.abilities ?? '') || '—'}</dd>
      </dl>
      ${relations.length > 0
        ? html`<ul class="char-card__chips">${chips}${relations.length > CHIPS_SHOWN ? html`<li class="char-chip char-chip--more">+${relations.length - CHIPS_SHOWN}</li>` : nothing}</ul>`
        : html`<p class="char-card__none">暂无关系</p>`}
      <div class="char-card__actions">
        <button type="button" class="vl-btn vl-btn--ghost" data-action="detail" @click=${(e: Event) => { if (!linking) { e.stopPropagation(); openCharacterDetail(c.id); } }}>
          <i class="fa-solid fa-pen-to-square" aria-hidden="true"></i> 详情</button>
        <button type="button" class="vl-btn vl-btn--ghost" data-action="link" @click=${(e: Event) => { if (!linking) { e.stopPropagation(); this.startLink(c.id); } }}>
          <i class="fa-solid fa-link" aria-hidden="true"></i> 关联</button>
      </div>
    </article>`;
  }

  private draftRow(c: Character) {
    const menu = (e: MouseEvent) => {
      e.preventDefault();
      openDeleteMenu(e.clientX, e.clientY, nameOf(c) || '角色', () => confirmDeleteCharacter(c.id));
    };
    return html`<li class="char-draft" data-character-id=${c.id} @contextmenu=${menu}>
      <span class="char-draft__name">${nameOf(c) || '未命名'}</span>
      <button type="button" class="vl-btn vl-btn--ghost" data-action="detail" @click=${() => openCharacterDetail(c.id)}>详情</button>
      <button type="button" class="vl-btn vl-btn--ghost" data-action="place" @click=${() => this.place(c)}>加入关系网</button>
    </li>`;
  }
}
