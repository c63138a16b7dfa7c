/**
 * Reading JSON out of a model's reply without touching the text of its strings: the first
 * balanced object or array (brackets inside double-quoted strings, and escaped quotes, do not
 * count), commas left before a closing bracket dropped, and the places where one element of a
 * list ends. Every scan walks the text once, character by character.
 */

/** Calls `visit` for each character outside double-quoted strings (an opening quote included),
 * with its index; `visit` returning true stops the walk. */
function eachOutsideStrings(text: string, visit: (ch: string, i: number) => boolean | void): void {
  let inString = false;
  let escaped = false;
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
      continue;
    }
    if (visit(ch, i) === true) return;
    if (ch === '"') inString = true;
  }
}

/**
 * The first balanced `open`…`close` span of `text` ("{" and "}", or "[" and "]"), starting at the
 * first `open` outside strings; null when there is none or it never closes.
 */
export function firstBalanced(text: string, open: '{' | '[', close: '}' | ']'): string | null {
  let depth = 0;
  let start = -1;
  let found: string | null = null;
  eachOutsideStrings(text, (ch, i) => {
    if (ch === open) {
      if (depth === 0) start = i;
      depth += 1;
    } else if (ch === close && depth > 0) {
      depth -= 1;
      if (depth === 0) {
        found = text.slice(start, i + 1);
        return true;
      }
    }
    return false;
  });
  return found;
}

/** Drops every comma that stands (after white space only) before "]" or "}", outside strings. */
export function dropTrailingCommas(text: string): string {
  const drop = new Set<number>();
  let pendingComma = -1;
  eachOutsideStrings(text, (ch, i) => {
    if (ch === ',') pendingComma = i;
    else if (ch === ']' || ch === '}') {
      if (pendingComma >= 0) drop.add(pendingComma);
      pendingComma = -1;
    } else if (!/\s/.test(ch)) pendingComma = -1;
  });
  if (drop.size === 0) return text;
  let out = '';
  for (let i = 0; i < text.length; i += 1) if (!drop.has(i)) out += text[i];
  return out;
}

/** Indexes of "}" that are directly followed by "," (both outside strings): where a list element ends. */
export function elementEnds(text: string): number[] {
  const ends: number[] = [];
  eachOutsideStrings(text, (ch, i) => {
    if (ch === '}' && text[i + 1] === ',') ends.push(i);
  });
  return ends;
}
