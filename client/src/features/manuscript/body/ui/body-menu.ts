/**
 * The body text's context menu: highlighter colours and clearing, copy / cut / paste, drafts of
 * a setting, a character or a location named by the selected text, and a new chapter.
 */
import {
  getCurrentModule, moduleSpec, openContextMenu, openDraft, renderModuleView, showAlert, showToast, type MenuItem,
} from '../../../../core/shell';
import { newEntityId, resolveCurrentMapId } from '../../../../core/model';
import { openList, store } from '../../../../core/store';
import {
  MARKER_COLORS, MARKER_COLOR_LABELS, NEED_SELECTION_TO_CLEAR, NEED_SELECTION_TO_MARK, NOTHING_TO_CLEAR, addMarker,
  removeMarkersOverlapping,
} from '../markers';
import type { MarkerColor } from '../types';
import { newChapter } from './chapter-actions';
import type { Body } from './context';

export const CLIPBOARD_UNREADABLE = '无法读取剪贴板，请改用 Ctrl+V 或授予权限';
const NAME_MAX = 120;

/** The selected text as a draft's name: line breaks normalised, trimmed, whitespace runs collapsed, cut to 120. */
export function draftNameFrom(text: string): string {
  return text.replace(/\r\n?/g, '\n').trim().replace(/\s+/g, ' ').slice(0, NAME_MAX);
}

function selectedText(body: Body): { start: number; end: number; text: string } | null {
  const ta = body.editor.textarea;
  if (!ta) return null;
  const start = Math.min(ta.selectionStart, ta.selectionEnd);
  const end = Math.max(ta.selectionStart, ta.selectionEnd);
  return { start, end, text: ta.value.slice(start, end) };
}

function mark(body: Body, color: MarkerColor): void {
  const sel = selectedText(body);
  const chapter = body.editor.chapter();
  if (!sel || sel.end <= sel.start || !chapter) {
    void showAlert(NEED_SELECTION_TO_MARK).catch(() => undefined);
    return;
  }
  body.history.programEdit(() => {
    chapter.novelMarkers = addMarker(body.editor.markers(), sel.start, sel.end, color);
  }, { pause: false });
  store.touchProject();
  body.editor.refreshLayers();
}

function clearMarks(body: Body): void {
  const sel = selectedText(body);
  const chapter = body.editor.chapter();
  if (!sel || sel.end <= sel.start || !chapter) {
    void showAlert(NEED_SELECTION_TO_CLEAR).catch(() => undefined);
    return;
  }
  const { markers, removed } = removeMarkersOverlapping(body.editor.markers(), sel.start, sel.end);
  if (removed === 0) {
    void showAlert(NOTHING_TO_CLEAR).catch(() => undefined);
    return;
  }
  body.history.programEdit(() => { chapter.novelMarkers = markers; }, { pause: false });
  store.touchProject();
  body.editor.refreshLayers();
}

function platformCommand(body: Body, command: 'copy' | 'cut' | 'paste'): boolean {
  body.editor.textarea?.focus({ preventScroll: true });
  try {
    return document.execCommand(command);
  } catch {
    return false;
  }
}

async function paste(body: Body): Promise<void> {
  if (platformCommand(body, 'paste')) return;
  const ta = body.editor.textarea;
  if (!ta) return;
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    await showAlert(CLIPBOARD_UNREADABLE).catch(() => undefined);
    return;
  }
  ta.focus({ preventScroll: true });
  ta.setRangeText(text, ta.selectionStart, ta.selectionEnd, 'end');
  body.editor.handleInput({ program: false, inputType: 'insertFromPaste', inserted: text.length });
}

type DraftModule = 'setting' | 'character' | 'map';

/** Where a new draft went: its module, or, while that module is not open yet, that it waits there. */
export function draftNotice(kind: string, name: string, module: DraftModule): string {
  const spec = moduleSpec(module);
  const label = spec?.label ?? module;
  return spec?.renderer
    ? `已将「${name}」存为${kind}草稿，可在「${label}」中查看。`
    : `已将「${name}」存为${kind}草稿，「${label}」开放后可在其中查看。`;
}

function redrawIfShown(module: DraftModule, event: string | null): void {
  if (event) window.dispatchEvent(new CustomEvent(event));
  else if (getCurrentModule() === module) renderModuleView(module);
}

function newSettingDraft(body: Body, name: string): void {
  const roots = openList(store, 'settings').filter((s) => s.parentId === null || s.parentId === undefined).length;
  const setting = { id: newEntityId(), title: name || '新设定', content: '', parentId: null, order: roots + 1, emoji: '📦', status: 'draft' };
  openList(store, 'settings').push(setting);
  body.history.record({ kind: 'settingAdd', setting });
  store.touchProject();
  redrawIfShown('setting', 'vellam:settings-drafts-changed');
  showToast(draftNotice('设定', setting.title, 'setting'));
  openDraft('setting', setting.id);
}

function newCharacterDraft(body: Body, name: string): void {
  const char = {
    id: newEntityId(), name: name || '新角色', affiliation: '未知', abilities: '未知', description: '', changelog: [],
    status: 'draft', fontSize: 16,
  };
  openList(store, 'characters').push(char);
  body.history.record({ kind: 'characterAdd', char });
  store.touchProject();
  redrawIfShown('character', 'vellam:characters-drafts-changed');
  showToast(draftNotice('角色', char.name, 'character'));
  openDraft('character', char.id);
}

function newLocationDraft(body: Body, name: string): void {
  const mapId = resolveCurrentMapId(store.currentProject());
  const loc = { id: newEntityId(), name: name || '新地标', description: '', x: 150, y: 150, fontSize: 16, status: 'draft', ...(mapId ? { mapId } : {}) };
  openList(store, 'locations').push(loc);
  body.history.record({ kind: 'locationAdd', loc });
  store.touchProject();
  redrawIfShown('map', null);
  showToast(draftNotice('地名', loc.name, 'map'));
}

export function openBodyMenu(body: Body, x: number, y: number): void {
  if (!body.project()) return;
  const name = () => draftNameFrom(selectedText(body)?.text ?? '');
  const items: MenuItem[] = [
    { label: '马克笔', icon: 'fa-solid fa-highlighter', disabled: true, action: () => undefined },
    ...MARKER_COLORS.map((c): MenuItem => ({
      label: MARKER_COLOR_LABELS[c], icon: `fa-solid fa-circle novel-menu-swatch novel-menu-swatch--${c}`, action: () => mark(body, c),
    })),
    { label: '清除选区内马克笔', icon: 'fa-solid fa-eraser', action: () => clearMarks(body) },
    { separator: true },
    { label: '复制', icon: 'fa-regular fa-copy', action: () => { platformCommand(body, 'copy'); } },
    { label: '剪切', icon: 'fa-solid fa-scissors', action: () => { platformCommand(body, 'cut'); } },
    { label: '粘贴', icon: 'fa-regular fa-paste', action: () => paste(body) },
    { separator: true },
    { label: '新建设定', icon: 'fa-solid fa-earth-asia', action: () => newSettingDraft(body, name()) },
    { label: '新建角色', icon: 'fa-solid fa-id-card', action: () => newCharacterDraft(body, name()) },
    { label: '新建地名', icon: 'fa-solid fa-map-location-dot', action: () => newLocationDraft(body, name()) },
  ];
  if (getCurrentModule() === 'novelBody') {
    items.push({ separator: true }, { label: '新建章节', icon: 'fa-solid fa-plus', action: () => newChapter(body, 'vol_body') });
  }
  openContextMenu(x, y, items);
}
