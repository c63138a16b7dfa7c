/**
 * The full-text search panel that replaces the chapter list while the search field holds text:
 * up to 120 hit cards with snippets, the footer line, and opening a hit in the editor.
 */
import { html, render } from 'lit-html';
import { showAlert } from '../../../../core/shell';
import { readBook } from '../book';
import { NOTHING_FOUND_ALERT, isActiveCard, searchBook, type HitRange, type SearchCard, type SearchResult } from '../search';
import type { Body } from './context';
import { state } from './state';

let last: { projectId: string; query: string; result: SearchResult } | null = null;

/** The search of the current text, computed again whenever the book may have changed. */
export function currentSearch(body: Body): SearchResult {
  const project = body.project();
  const query = state.searchText.trim();
  if (!project || !query) return { cards: [], totalHits: 0, footer: null };
  const result = searchBook(readBook(project).chapters, query);
  last = { projectId: project.id, query, result };
  return result;
}

function openSelection(body: Body): HitRange | null {
  const ta = body.editor.textarea;
  if (!ta || !body.editor.chapterId) return null;
  return { chapterId: body.editor.chapterId, start: ta.selectionStart, end: ta.selectionEnd };
}

function cardTemplate(body: Body, card: SearchCard, index: number, selection: HitRange | null) {
  const active = isActiveCard(card, state.activeHit, selection);
  const s = card.snippet;
  return html`<button type="button" class="novel-search-card ${active ? 'is-active' : ''}" data-card=${index}
      @click=${() => openCard(body, card)}>
    <span class="novel-search-card__head">${card.head}</span>
    <span class="novel-search-card__snippet">${s
      ? html`${s.cutStart ? '…' : ''}${s.before}<mark>${s.match}</mark>${s.after}${s.cutEnd ? '…' : ''}`
      : '（关键词在章节标题中）'}</span>
  </button>`;
}

export function renderSearchPanel(body: Body, host: HTMLElement, result: SearchResult = currentSearch(body)): void {
  const selection = openSelection(body);
  let panel = host.querySelector<HTMLElement>('.novel-search-panel');
  if (!panel) {
    panel = document.createElement('div');
    panel.className = 'novel-search-panel';
    host.append(panel);
  }
  render(
    html`${result.cards.map((c, i) => cardTemplate(body, c, i, selection))}
      ${result.footer ? html`<p class="novel-search-footer">${result.footer}</p>` : ''}`,
    panel,
  );
}

/** Re-marks the active card after the selection moved (no new search). */
export function refreshSearchPanel(body: Body): void {
  const host = document.getElementById('novelChapterList');
  const project = body.project();
  if (!host || !project || !state.searchText.trim()) return;
  if (last && last.projectId === project.id && last.query === state.searchText.trim()) renderSearchPanel(body, host, last.result);
  else renderSearchPanel(body, host);
}

export function openCard(body: Body, card: SearchCard): void {
  state.activeHit = { chapterId: card.chapterId, start: card.start, end: card.end };
  state.pendingSelection = { chapterId: card.chapterId, start: card.start, end: card.end };
  if (card.chapterId !== state.openChapterId) body.openChapter(card.chapterId);
  else {
    body.editor.select(card.start, card.end);
    state.pendingSelection = null;
    refreshSearchPanel(body);
  }
}

/** Enter in the search field: search and open the first card; none found gives the alert. */
export async function runSearchAndOpenFirst(body: Body): Promise<void> {
  const result = currentSearch(body);
  body.renderList();
  const first = result.cards[0];
  if (first) openCard(body, first);
  else await showAlert(NOTHING_FOUND_ALERT).catch(() => undefined);
}
