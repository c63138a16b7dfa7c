// Serialises the project list in time slices, so that saving a book of millions of characters
// never blocks the page for more than a few milliseconds at a time. For plain records the text
// is exactly what `JSON.stringify(projects)` gives: keys in the same order, undefined values
// left out of objects and written as null in lists.

export type Yield = () => Promise<void>;

/** Yields to the event loop without the timer clamping of background pages. */
export const yieldToPage: Yield = typeof MessageChannel === 'function'
  ? () => new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  })
  : () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return (proto === Object.prototype || proto === null) && typeof (value as { toJSON?: unknown }).toJSON !== 'function';
}

/**
 * Resolves the JSON text of `projects`, or null when `stop()` turned true at a pause between
 * slices (a newer save replaces this one). Throws what JSON.stringify throws.
 */
export async function serialiseInSlices(
  projects: readonly unknown[],
  stop: () => boolean,
  budgetMs = 8,
  pause: Yield = yieldToPage,
): Promise<string | null> {
  const out: string[] = [];
  let sliceStart = performance.now();
  const breathe = async (): Promise<boolean> => {
    if (performance.now() - sliceStart < budgetMs) return true;
    await pause();
    sliceStart = performance.now();
    return !stop();
  };

  out.push('[');
  for (let i = 0; i < projects.length; i += 1) {
    if (i > 0) out.push(',');
    const project = projects[i];
    if (!isPlainRecord(project)) {
      out.push(JSON.stringify(project) ?? 'null');
      if (!(await breathe())) return null;
      continue;
    }
    out.push('{');
    let first = true;
    for (const key of Object.keys(project)) {
      const value = project[key];
      if (Array.isArray(value)) {
        out.push(first ? '' : ',', JSON.stringify(key), ':[');
        first = false;
        for (let j = 0; j < value.length; j += 1) {
          if (j > 0) out.push(',');
          out.push(JSON.stringify(value[j]) ?? 'null');
          if (!(await breathe())) return null;
        }
        out.push(']');
        continue;
      }
      const text = JSON.stringify(value);
      if (text === undefined) continue;
      out.push(first ? '' : ',', JSON.stringify(key), ':', text);
      first = false;
    }
    out.push('}');
    if (!(await breathe())) return null;
  }
  out.push(']');
  return out.join('');
}
