/**
 * The layers behind the body text: find matches (`novelFindHighlightMirror`), highlighter marks
 * (`novelMarkerMirror`) and the reserved correction layer (`novelCorrectHighlightMirror`, kept
 * empty). They hold the same text with transparent glyphs, so only the mark backgrounds show.
 */
import { html, nothing, render } from 'lit-html';
import { findSegments, markerSegments, normaliseMarkers } from '../markers';
import type { Marker } from '../types';

export interface LayerElements {
  textarea: HTMLTextAreaElement;
  find: HTMLElement;
  marker: HTMLElement;
  correct: HTMLElement;
}

export const FIND_MODE_CLASS = 'novel-textarea--find-mode';
export const MARKER_MODE_CLASS = 'novel-textarea--marker-mode';

/** Redraws the find and marker layers for the text area's text, the find term and the marks. */
export function refreshLayers(el: LayerElements, term: string, markers: readonly Marker[]): void {
  const ta = el.textarea;
  // Nothing to show and nothing shown (the mode classes are on whenever a layer shows text):
  // only the scroll offsets follow, the usual case while typing.
  if (!term && markers.length === 0 && !el.correct.firstChild
    && !ta.classList.contains(FIND_MODE_CLASS) && !ta.classList.contains(MARKER_MODE_CLASS)) {
    syncLayerScroll(el);
    return;
  }
  const text = ta.value;
  if (term) {
    const segments = findSegments(text, term, ta.selectionStart, ta.selectionEnd);
    render(
      html`${segments.map((s) =>
        s.match ? html`<mark class="novel-find-mark ${s.active ? 'novel-find-mark-active' : ''}">${s.text}</mark>` : s.text,
      )}${'\n'}`,
      el.find,
    );
    render(nothing, el.marker);
  } else {
    render(nothing, el.find);
    const marks = normaliseMarkers(markers).filter((m) => m.start < text.length);
    if (marks.length) {
      render(
        html`${markerSegments(text, marks).map((s) =>
          s.color ? html`<mark class="novel-body-marker novel-body-marker--${s.color}">${s.text}</mark>` : s.text,
        )}${'\n'}`,
        el.marker,
      );
    } else render(nothing, el.marker);
  }
  ta.classList.toggle(FIND_MODE_CLASS, Boolean(term));
  ta.classList.toggle(MARKER_MODE_CLASS, !term && el.marker.childNodes.length > 0 && el.marker.textContent !== '');
  clearCorrectionLayer(el);
  syncLayerScroll(el);
}

export function clearCorrectionLayer(el: Pick<LayerElements, 'correct'>): void {
  if (el.correct.firstChild) el.correct.replaceChildren();
}

/**
 * Moves the layers that show something with the text area's scroll offsets. An empty layer has
 * nothing to scroll (setting its offsets would only make the browser lay out and clamp them on
 * every key press); a layer is moved when it is drawn.
 */
export function syncLayerScroll(el: LayerElements): void {
  const ta = el.textarea;
  const shown: HTMLElement[] = [];
  if (ta.classList.contains(FIND_MODE_CLASS)) shown.push(el.find);
  if (ta.classList.contains(MARKER_MODE_CLASS)) shown.push(el.marker);
  if (el.correct.firstChild) shown.push(el.correct);
  if (!shown.length) return;
  const { scrollTop, scrollLeft } = ta;
  for (const layer of shown) {
    if (layer.scrollTop !== scrollTop) layer.scrollTop = scrollTop;
    if (layer.scrollLeft !== scrollLeft) layer.scrollLeft = scrollLeft;
  }
}

/** The layers copy the text area's font and line height. */
export function copyFontToLayers(el: LayerElements, style: { fontSize: string; fontFamily: string; lineHeight: string }): void {
  for (const layer of [el.find, el.marker, el.correct]) {
    layer.style.fontSize = style.fontSize;
    layer.style.fontFamily = style.fontFamily;
    layer.style.lineHeight = style.lineHeight;
  }
}
