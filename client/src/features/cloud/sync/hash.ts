// The content hash of a project: SHA-256 of its canonical JSON (object keys sorted, no blanks,
// whole numbers without a fraction), the same form the service hashes, so equal content gives
// equal hashes on both sides.

function canonical(value: unknown, out: string[]): void {
  if (value === null || value === undefined || typeof value === 'function') {
    out.push('null');
  } else if (Array.isArray(value)) {
    out.push('[');
    value.forEach((item, i) => {
      if (i) out.push(',');
      canonical(item === undefined ? null : item, out);
    });
    out.push(']');
  } else if (typeof value === 'object') {
    const rec = value as Record<string, unknown>;
    const keys = Object.keys(rec).filter((k) => rec[k] !== undefined && typeof rec[k] !== 'function').sort();
    out.push('{');
    keys.forEach((k, i) => {
      if (i) out.push(',');
      out.push(JSON.stringify(k), ':');
      canonical(rec[k], out);
    });
    out.push('}');
  } else if (typeof value === 'number') {
    out.push(Number.isFinite(value) ? JSON.stringify(value) : 'null');
  } else {
    out.push(JSON.stringify(value));
  }
}

export function canonicalJson(value: unknown): string {
  const out: string[] = [];
  canonical(value, out);
  return out.join('');
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

export function contentHash(project: unknown): Promise<string> {
  return sha256Hex(canonicalJson(project));
}

/**
 * The hash that tells whether a project was edited since it was synced: its content without the
 * `modifiedAt` stamp, which views also renew when they only tidy derived data.
 */
export function editHash(project: unknown): Promise<string> {
  return contentHash(project && typeof project === 'object' ? { ...(project as object), modifiedAt: undefined } : project);
}
