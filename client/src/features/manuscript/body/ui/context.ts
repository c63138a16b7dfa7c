/**
 * What the parts of the body module reach of each other: the editor, the history and the
 * module's drawing and navigation. One instance per window, made by the module.
 */
import type { Project } from '../../../../core/model';
import type { ChapterRewriteKind } from '../../../../core/shell';
import type { EditHistory } from '../history';
import type { BodyEditor } from './editor';

export interface RenderOptions {
  /** Do not commit an open title edit of the list first (the commit itself renders). */
  skipTitleCommit?: boolean;
}

export interface Body {
  readonly editor: BodyEditor;
  readonly history: EditHistory;
  /** The open project, or null. */
  project(): Project | null;
  /** Whether the body module is the module shown now. */
  shown(): boolean;
  /** Draws the whole module again (after a structural change); nothing when it is not shown. */
  render(opts?: RenderOptions): void;
  /** Redraws the chapter list (or the search panel) only. */
  renderList(): void;
  /** Flushes the editor, opens a chapter and draws the module. */
  openChapter(id: string | null): void;
  /** Replaces the open chapter's whole text as one undoable step, announced as a rewrite first. */
  rewriteOpenChapter(kind: ChapterRewriteKind, text: string, selection?: { start: number; end: number }): boolean;
}
