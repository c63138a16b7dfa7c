/**
 * Text operations of the body editor that need no DOM: the indented line break of Enter,
 * one-key formatting, and selection clamping. Each takes text and a selection and returns the
 * new text and caret; the text area adapter applies them.
 */

export const PARAGRAPH_INDENT = '\u3000\u3000';

export interface TextEdit {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

/** Enter (no modifier, not composing): a line break and two full-width spaces replace the selection. */
export function insertIndentedBreak(text: string, selectionStart: number, selectionEnd: number): TextEdit {
  const start = Math.min(selectionStart, selectionEnd);
  const end = Math.max(selectionStart, selectionEnd);
  const inserted = `\n${PARAGRAPH_INDENT}`;
  const caret = start + inserted.length;
  return { text: text.slice(0, start) + inserted + text.slice(end), selectionStart: caret, selectionEnd: caret };
}

export interface EnterKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing: boolean;
}

/** Whether a key event is the plain Enter that indents (Shift+Enter stays a plain line break). */
export function isIndentingEnter(e: EnterKey): boolean {
  return e.key === 'Enter' && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey && !e.isComposing;
}

export const FORMAT_CONFIRM_TEXT =
  '一键排版：按本软件规则重新整理正文——删除所有空白段落（含仅含空格/全角空格的空行）；去掉粘贴或手打的段首空白；段与段之间不再保留空行（行距由字体设置负责）；每段首行自动加两个全角空格，段内续行不加缩进。是否继续？';

const EDGE_SPACE = /^[\s\u00a0\u3000\u200b-\u200d\ufeff]+|[\s\u00a0\u3000\u200b-\u200d\ufeff]+$/g;

/**
 * One-key formatting: blank lines end paragraphs and disappear; a line opening with a full-width
 * space (after ASCII spaces / U+00A0) starts a new paragraph; other lines continue the current
 * one unindented. Each paragraph's first line gets two full-width spaces.
 */
export function formatManuscript(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const paragraphs: string[][] = [];
  let current: string[] = [];
  const close = () => {
    if (current.length) paragraphs.push(current);
    current = [];
  };
  for (const line of lines) {
    const stripped = line.replace(EDGE_SPACE, '');
    if (!stripped) {
      close();
      continue;
    }
    if (/^[ \u00a0]*\u3000/.test(line) && current.length) close();
    current.push(stripped);
  }
  close();
  const out = paragraphs.map((p) => PARAGRAPH_INDENT + p.join('\n')).join('\n');
  return out.replace(/^\n+/, '').replace(/\n+$/, '\n');
}

export function clampSelection(length: number, start: number, end: number): { start: number; end: number } {
  const s = Math.max(0, Math.min(start, length));
  return { start: s, end: Math.max(s, Math.min(end, length)) };
}
