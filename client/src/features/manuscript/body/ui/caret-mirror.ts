/**
 * Caret metrics of the body text area from one shared invisible copy of it: the top of the
 * caret and of its paragraph's first row inside the scrolled content, and the row height.
 *
 * The copy keeps the text before the caret's paragraph in a block of its own, so typing inside
 * one paragraph re-lays out only that paragraph, not the whole chapter.
 */

export interface CaretMetrics {
  /** Top of the caret's row inside the content (padding included), in pixels. */
  top: number;
  lineHeight: number;
  /** Top of the first visual row of the caret's paragraph. */
  paragraphTop: number;
}

const COPIED = [
  'boxSizing', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
  'fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontVariant', 'fontStretch',
  'letterSpacing', 'wordSpacing', 'tabSize', 'textIndent', 'textTransform', 'lineHeight',
  'wordBreak', 'overflowWrap', 'whiteSpace', 'direction',
] as const;

let mirror: HTMLDivElement | null = null;
let before: HTMLDivElement;
let paragraph: HTMLDivElement;
let paraText: Text;
let caretMark: HTMLSpanElement;
let beforeText = '';

function ensureMirror(): HTMLDivElement {
  if (mirror?.isConnected) return mirror;
  mirror = document.createElement('div');
  mirror.className = 'novel-caret-mirror';
  mirror.setAttribute('aria-hidden', 'true');
  Object.assign(mirror.style, {
    position: 'absolute', top: '0', left: '-10000px', visibility: 'hidden', overflow: 'hidden',
    height: 'auto', pointerEvents: 'none', border: '0', margin: '0',
  });
  before = document.createElement('div');
  paragraph = document.createElement('div');
  paraText = document.createTextNode('');
  caretMark = document.createElement('span');
  caretMark.textContent = '\u200b';
  paragraph.append(paraText, caretMark);
  mirror.append(before, paragraph);
  beforeText = '';
  document.body.append(mirror);
  return mirror;
}

function copyStyle(ta: HTMLTextAreaElement, el: HTMLDivElement): CSSStyleDeclaration {
  const cs = getComputedStyle(ta);
  for (const key of COPIED) {
    if (el.style[key] !== cs[key]) el.style[key] = cs[key];
  }
  el.style.whiteSpace = 'pre-wrap';
  if (cs.overflowWrap === 'normal') el.style.overflowWrap = 'break-word';
  el.style.boxSizing = 'content-box';
  const width = `${Math.max(0, ta.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight))}px`;
  if (el.style.width !== width) el.style.width = width;
  return cs;
}

/** Metrics of the caret at `caret` in the text area's current text. */
export function measureCaret(ta: HTMLTextAreaElement, caret: number): CaretMetrics {
  const el = ensureMirror();
  const cs = copyStyle(ta, el);
  const text = ta.value;
  const pos = Math.max(0, Math.min(caret, text.length));
  const paraStart = pos <= 0 ? 0 : text.lastIndexOf('\n', pos - 1) + 1;
  // The block before ends at the paragraph's line break; a blank line left at its end needs a
  // character to keep its height, as the text area shows it.
  let head = paraStart > 0 ? text.slice(0, paraStart - 1) : '';
  if (head.endsWith('\n')) head += '\u200b';
  if (head !== beforeText) {
    before.textContent = head;
    before.style.display = paraStart > 0 ? '' : 'none';
    beforeText = head;
  }
  paraText.data = text.slice(paraStart, pos);
  // A row is as tall as the line height; the marker's own box is only the font's height, set in
  // the middle of its row.
  const markHeight = caretMark.offsetHeight;
  const fixed = parseFloat(cs.lineHeight);
  const lineHeight = fixed > 0 ? fixed : markHeight || 1.2 * (parseFloat(cs.fontSize) || 16);
  const top = caretMark.offsetTop - (markHeight ? (lineHeight - markHeight) / 2 : 0);
  return { top, lineHeight, paragraphTop: paragraph.offsetTop };
}

/** Bottom of the text's last row inside the content, for the pointer shape below the text. */
export function measureTextBottom(ta: HTMLTextAreaElement): number {
  const m = measureCaret(ta, ta.value.length);
  return m.top + m.lineHeight;
}

/** Releases the copy (tests, and when the module is left). */
export function disposeCaretMirror(): void {
  mirror?.remove();
  mirror = null;
  beforeText = '';
}
