/**
 * The edit history of this window wired to the body editor: snapshots read the text area (so
 * typed text not yet autosaved is part of them), restores write the chapter and the text area,
 * and structural undo/redo redraw the module that shows the changed records.
 */
import { getCurrentModule, renderModuleView } from '../../../../core/shell';
import { store } from '../../../../core/store';
import { clampSelection } from '../editor-text';
import { EditHistory, type HistoryEffect, type HistoryHost, type TextSnapshot } from '../history';
import { normaliseMarkers } from '../markers';
import type { Body } from './context';
import { state } from './state';
import { outlineEntries } from '../selectors';

const DRAFT_EVENTS: Partial<Record<HistoryEffect['type'], string>> = {
  characterRemoved: 'vellam:characters-drafts-changed',
  settingRemoved: 'vellam:settings-drafts-changed',
};
const RESTORED_EVENTS = {
  characterAdd: 'vellam:characters-drafts-changed',
  settingAdd: 'vellam:settings-drafts-changed',
  locationAdd: null,
} as const;

export function createHistoryHost(body: () => Body): HistoryHost {
  const snapshot = (): TextSnapshot => {
    const b = body();
    const editor = b.editor;
    const ta = editor.textarea;
    if (!ta || !editor.chapterId || editor.projectId !== store.currentProjectId) {
      const chapter = state.openChapterId ? outlineEntries().find((c) => c.id === state.openChapterId) : undefined;
      if (!chapter) return { chapterId: null, content: '', markers: [] };
      return { chapterId: chapter.id, content: String(chapter.content ?? ''), markers: normaliseMarkers(chapter.novelMarkers) };
    }
    return { chapterId: editor.chapterId, content: ta.value, markers: editor.markers() };
  };

  return {
    project: () => store.currentProject(),
    snapshot,
    restore(s: TextSnapshot) {
      const b = body();
      const chapter = s.chapterId ? outlineEntries().find((c) => c.id === s.chapterId) : undefined;
      if (!chapter) return;
      chapter.content = s.content;
      chapter.novelMarkers = normaliseMarkers(s.markers);
      const ta = b.editor.textarea;
      if (ta && b.editor.chapterId === s.chapterId) {
        const sel = clampSelection(s.content.length, ta.selectionStart, ta.selectionEnd);
        ta.value = s.content;
        ta.setSelectionRange(sel.start, sel.end);
        b.editor.storeNow();
        b.editor.refreshLayers();
        ta.focus({ preventScroll: true });
        b.editor.programInput();
      }
      // The restored text equals the stored one by now, so the autosave reports nothing: the
      // list's counts are redrawn here.
      if (b.shown()) b.renderList();
    },
    openChapter(id: string | null) {
      const b = body();
      if (b.shown()) b.openChapter(id);
      else state.openChapterId = id;
    },
    touch: () => store.touchProject(),
    effect(effect: HistoryEffect) {
      const b = body();
      if (effect.type === 'chapterRemoved' && state.rememberedView?.chapterId === effect.id) state.rememberedView = null;
      if (effect.type === 'titlesRestored') {
        if (b.shown()) b.render();
        return;
      }
      const event = effect.type === 'recordRestored' ? RESTORED_EVENTS[effect.kind] : DRAFT_EVENTS[effect.type];
      if (event) window.dispatchEvent(new CustomEvent(event));
      const current = getCurrentModule();
      if (current === 'map' && (effect.type === 'locationRemoved' || (effect.type === 'recordRestored' && effect.kind === 'locationAdd'))) {
        renderModuleView('map');
      }
      if (current === 'outline' && (effect.type === 'chapterRemoved' || effect.type === 'chapterRestored')) renderModuleView('outline');
    },
  };
}

export function createEditHistory(body: () => Body): EditHistory {
  return new EditHistory(createHistoryHost(body));
}
