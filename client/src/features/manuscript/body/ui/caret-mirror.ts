/**
 * Caret metrics of the body text area from one shared invisible copy of it: the top of the
 * caret and of its paragraph's first row inside the scrolled content, and the row height.
 *
 * The copy keeps the text before the caret's paragraph in blocks of whole paragraphs (see
 * text-chunks), so typing inside one paragraph re-lays out only that paragraph, and a new
 * paragraph, a paste or a caret moved elsewhere re-lays out only the blocks that changed, not
 * the whole chapter.
 */
import { planChunks } from '../text-chunks';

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
let paragraph: HTMLDivElement;
let paraText: Text;
let caretMark: HTMLSpanElement;
/** The text the blocks before the paragraph show (null: none), and the blocks themselves. */
let beforeText: string | null = null;
let blocks: { text: string; el: HTMLDivElement }[] = [];

function ensureMirror(): HTMLDivElement {
  if (mirror?.isConnected) return mirror;
  mirror = document.createElement('div');
  mirror.className = 'novel-caret-mirror';
  mirror.setAttribute('aria-hidden', 'true');
  Object.assign(mirror.style, {
    position: 'absolute', top: '0', left: '-10000px', visibility: 'hidden', overflow: 'hidden',
    height: 'auto', pointerEvents: 'none', border: '0', margin: '0',
  });
  paragraph = document.createElement('div');
  paraText = document.createTextNode('');
  caretMark = document.createElement('span');
  caretMark.textContent = '\u200b';
  paragraph.append(paraText, caretMark);
  mirror.append(paragraph);
  beforeText = null;
  blocks = [];
  styleKey = '';
  document.body.append(mirror);
  return mirror;
}

/** Shows `text` (null: nothing) before the caret's paragraph, re-creating only the blocks that changed. */
function showBefore(text: string | null): void {
  if (text === beforeText) return;
  beforeText = text;
  const plan = text === null ? { keep: 0, added: [] } : planChunks(blocks.map((b) => b.text), text);
  for (const gone of blocks.splice(plan.keep)) gone.el.remove();
  if (!plan.added.length) return;
  const fragment = document.createDocumentFragment();
  for (const chunk of plan.added) {
    const el = document.createElement('div');
    // A block ending in an empty paragraph needs a character to keep that row's height, as the
    // text area shows it.
    el.textContent = chunk === '' || chunk.endsWith('\n') ? `${chunk}\u200b` : chunk;
    blocks.push({ text: chunk, el });
    fragment.append(el);
  }
  paragraph.before(fragment);
}

/** What the copied style was taken from; the copy is taken again only when it changes. */
let styleKey = '';
/** Raised when the text area's look may have changed (font settings, theme, size). */
let styleGeneration = 0;

/** The next measurement copies the text area's style again. */
export function restyleCaretMirror(): void {
  styleGeneration++;
}
let copied: { lineHeight: number; fontSize: number } = { lineHeight: 0, fontSize: 16 };

function copyStyle(ta: HTMLTextAreaElement, el: HTMLDivElement): { lineHeight: number; fontSize: number } {
  // Font settings and themes raise the generation; classes (modes, themes) and the width are
  // read here.
  const key = [styleGeneration, ta.className, document.documentElement.className, document.body.className, ta.clientWidth].join('|');
  if (key === styleKey) return copied;
  styleKey = key;
  const cs = getComputedStyle(ta);
  for (const prop of COPIED) {
    if (el.style[prop] !== cs[prop]) el.style[prop] = cs[prop];
  }
  el.style.whiteSpace = 'pre-wrap';
  if (cs.overflowWrap === 'normal') el.style.overflowWrap = 'break-word';
  el.style.boxSizing = 'content-box';
  const width = `${Math.max(0, ta.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight))}px`;
  if (el.style.width !== width) el.style.width = width;
  copied = { lineHeight: parseFloat(cs.lineHeight), fontSize: parseFloat(cs.fontSize) || 16 };
  return copied;
}

/** Metrics of the caret at `caret` in the text area's current text. */
export function measureCaret(ta: HTMLTextAreaElement, caret: number): CaretMetrics {
  const el = ensureMirror();
  const style = copyStyle(ta, el);
  const text = ta.value;
  const pos = Math.max(0, Math.min(caret, text.length));
  const paraStart = pos <= 0 ? 0 : text.lastIndexOf('\n', pos - 1) + 1;
  // The blocks before end at the paragraph's line break.
  showBefore(paraStart > 0 ? text.slice(0, paraStart - 1) : null);
  const line = text.slice(paraStart, pos);
  if (paraText.data !== line) paraText.data = line;
  // A row is as tall as the line height; the marker's own box is only the font's height, set in
  // the middle of its row.
  const markHeight = caretMark.offsetHeight;
  const fixed = style.lineHeight;
  const lineHeight = fixed > 0 ? fixed : markHeight || 1.2 * style.fontSize;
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
  styleKey = '';
  beforeText = null;
  blocks = [];
}
