/**
 * The text before the caret's paragraph, cut into blocks of whole paragraphs for the caret
 * mirror. Blocks that still match the new text are kept (their layout is reused by the browser);
 * only the text from the first block that changed on is cut again.
 */

/** Blocks aim at this many characters; a longer paragraph is a block of its own. */
export const CHUNK_CHARS = 4096;

export interface ChunkPlan {
  /** How many of the previous blocks stay, from the start. */
  keep: number;
  /** The blocks that follow them. */
  added: string[];
}

/**
 * The blocks for `text` (whole paragraphs joined by line breaks; a block boundary stands for
 * one line break), given the blocks shown before. A kept last block shorter than `size` is cut
 * again together with what follows, so paragraphs added one by one do not leave tiny blocks.
 */
export function planChunks(previous: readonly string[], text: string, size = CHUNK_CHARS): ChunkPlan {
  let keep = 0;
  let at = 0;
  let ended = false;
  for (const block of previous) {
    if (ended || !text.startsWith(block, at)) break;
    const end = at + block.length;
    if (end === text.length) ended = true;
    else if (text.charCodeAt(end) !== 10) break;
    keep++;
    at = ended ? end : end + 1;
  }
  if (ended) return { keep, added: [] };
  if (keep > 0 && previous[keep - 1].length < size) {
    keep--;
    at -= previous[keep].length + 1;
  }
  return { keep, added: cutChunks(text, at, size) };
}

/** Cuts `text` from `from` (a paragraph start) on; a text ending in a line break ends in an empty block. */
function cutChunks(text: string, from: number, size: number): string[] {
  const out: string[] = [];
  let at = from;
  while (at <= text.length) {
    const wanted = at + size;
    const nl = wanted >= text.length ? -1 : text.indexOf('\n', wanted);
    if (nl < 0) {
      out.push(text.slice(at));
      break;
    }
    out.push(text.slice(at, nl));
    at = nl + 1;
  }
  return out;
}
