/**
 * Case-insensitive literal matching over long texts without copying them: a term with no cased
 * letters (most Chinese text) is found with `indexOf`, any other with one escaped `i` RegExp.
 */

export interface Matcher {
  readonly term: string;
  /** Start of the first match at or after `from`, or -1. */
  indexIn(text: string, from: number): number;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function caseInsensitiveMatcher(term: string): Matcher {
  if (term.toLowerCase() === term.toUpperCase()) {
    return { term, indexIn: (text, from) => text.indexOf(term, from) };
  }
  const re = new RegExp(escapeRegExp(term), 'gi');
  return {
    term,
    indexIn(text, from) {
      re.lastIndex = from;
      const m = re.exec(text);
      return m ? m.index : -1;
    },
  };
}
