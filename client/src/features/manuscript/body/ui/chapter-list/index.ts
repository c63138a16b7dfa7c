// The chapter list beside the editor: volume groups with their chapter rows, the batch toolbar,
// inline title and volume-name editing, long-press batch mode with drag selection, and the list's
// context menus. `list` draws, `title-edit` holds the open edits, `menus` and `pointer` act.

export { refreshChapterFigures, renderChapterPanel, revealChapter, ROW_HEIGHT, EDIT_ROW_HEIGHT, HEADER_HEIGHT, EMPTY_HEIGHT } from './list';
export { commitOpenTitleEdit, resetListEdits, titleEditOpen } from './title-edit';
export { handleBatchEscape } from './pointer';
