// Inline editing in the chapter list: a chapter's title (number prefix and subtitle) and a
// volume's name. The open edit lives here until it is committed, discarded or forgotten.

import { composeChapterTitle, splitChapterTitle } from '../../chapter-number';
import { bookOrder, commitTitle, commitVolumeRename } from '../chapter-actions';
import type { Body } from '../context';
import { renderChapterPanel } from './list';

interface TitleEdit {
  chapterId: string;
  prefix: string;
  subtitle: string;
  hadPrefix: boolean;
  placeholder: string;
}

/** The inline edits open in the list (at most one title and one volume name). */
export const edits: { title: TitleEdit | null; volume: string | null } = { title: null, volume: null };

// ---- title editing ----

export function startTitleEdit(body: Body, chapterId: string, host: HTMLElement): void {
  const chapters = bookOrder(body);
  const position = chapters.findIndex((c) => c.id === chapterId);
  if (position < 0) return;
  const chapter = chapters[position];
  const parts = splitChapterTitle(chapter.title);
  edits.title = {
    chapterId,
    prefix: parts.prefix,
    subtitle: parts.subtitle,
    hadPrefix: parts.prefix !== '',
    placeholder: `第${position + 1}章`,
  };
  renderChapterPanel(body, host);
  const input = host.querySelector<HTMLInputElement>('.novel-chapter-prefix-input');
  input?.focus();
  input?.select();
}

/** Commits an open title edit of the list; true when one was open. Draws the module when the title changed. */
export function commitOpenTitleEdit(body: Body, opts: { render?: boolean } = {}): boolean {
  const edit = edits.title;
  if (!edit) return false;
  const root = [...document.querySelectorAll<HTMLElement>('.novel-chapter-row')].find((r) => r.dataset.id === edit.chapterId);
  const prefix = root?.querySelector<HTMLInputElement>('.novel-chapter-prefix-input')?.value ?? edit.prefix;
  const subtitle = root?.querySelector<HTMLInputElement>('.novel-chapter-subtitle-input')?.value ?? edit.subtitle;
  edits.title = null;
  const chapter = body.project()?.outlines.find((c) => c.id === edit.chapterId);
  // With no own prefix the placeholder shows the chapter's label; typing exactly that adds nothing.
  const title = composeChapterTitle(prefix, subtitle, edit.hadPrefix, edit.placeholder);
  if (chapter) commitTitle(body, edit.chapterId, title);
  if (opts.render !== false) body.render({ skipTitleCommit: true });
  return true;
}

export function discardTitleEdit(body: Body): void {
  edits.title = null;
  body.renderList();
}

export function titleEditOpen(): boolean {
  return edits.title !== null;
}

// ---- volume rename ----

export function commitVolumeEdit(body: Body, input: HTMLInputElement | null): void {
  const id = edits.volume;
  if (!id) return;
  edits.volume = null;
  if (input) commitVolumeRename(body, id, input.value);
  else body.renderList();
}

export function resetListEdits(): void {
  edits.title = null;
  edits.volume = null;
}
