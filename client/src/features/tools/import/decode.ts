// Text decoding for imported files: a byte-order mark decides (and is dropped); otherwise valid
// UTF-8 is UTF-8; otherwise UTF-16 without a mark is recognised by its shape, and what remains is
// read as GB18030 (the superset of GBK and GB2312 in which most older Chinese novels circulate).

export type TextEncodingName = 'utf-8' | 'utf-16le' | 'utf-16be' | 'gb18030';

export interface DecodedText {
  text: string;
  encoding: TextEncodingName;
}

/** Bytes looked at when guessing an encoding without a mark. */
const SAMPLE_BYTES = 64 * 1024;

function bomEncoding(b: Uint8Array): { encoding: TextEncodingName; skip: number } | null {
  if (b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) return { encoding: 'utf-8', skip: 3 };
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return { encoding: 'utf-16le', skip: 2 };
  if (b.length >= 2 && b[0] === 0xfe && b[1] === 0xff) return { encoding: 'utf-16be', skip: 2 };
  return null;
}

function decodeWith(encoding: TextEncodingName, bytes: Uint8Array, fatal = false): string {
  return new TextDecoder(encoding, { fatal, ignoreBOM: true }).decode(bytes);
}

/** The text when the bytes are valid UTF-8, else null. */
function strictUtf8(bytes: Uint8Array): string | null {
  try {
    return decodeWith('utf-8', bytes, true);
  } catch {
    return null;
  }
}

/** Share of characters that ordinary Chinese or Western prose is made of. */
function plausibleShare(text: string): number {
  let good = 0;
  let total = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    total++;
    if (
      (c >= 0x20 && c < 0x7f) || c === 0x0a || c === 0x0d || c === 0x09 ||
      (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef) ||
      (c >= 0x2000 && c <= 0x206f) || (c >= 0x3400 && c <= 0x4dbf) || c === 0xa0 || c === 0xb7
    ) good++;
  }
  return total === 0 ? 0 : good / total;
}

/** UTF-16 without a mark: zero bytes on one side (Latin text) or plausible text on the other. */
function unmarkedUtf16(bytes: Uint8Array): TextEncodingName | null {
  const n = Math.min(bytes.length, SAMPLE_BYTES) & ~1;
  if (n < 2) return null;
  let zeroEven = 0;
  let zeroOdd = 0;
  for (let i = 0; i < n; i += 2) {
    if (bytes[i] === 0) zeroEven++;
    if (bytes[i + 1] === 0) zeroOdd++;
  }
  const pairs = n / 2;
  if (zeroOdd > pairs * 0.3 && zeroEven < pairs * 0.05) return 'utf-16le';
  if (zeroEven > pairs * 0.3 && zeroOdd < pairs * 0.05) return 'utf-16be';
  return null;
}

/** Decodes a text file's bytes; see the header for the order of the rules. */
export function decodeTextDetailed(bytes: Uint8Array): DecodedText {
  const bom = bomEncoding(bytes);
  if (bom) return { text: decodeWith(bom.encoding, bytes.subarray(bom.skip)), encoding: bom.encoding };
  const zeroShaped = unmarkedUtf16(bytes);
  if (zeroShaped) return { text: decodeWith(zeroShaped, bytes), encoding: zeroShaped };
  const utf8 = strictUtf8(bytes);
  if (utf8 !== null) return { text: utf8, encoding: 'utf-8' };
  // Not UTF-8: GB18030 unless a UTF-16 reading is clearly more like prose (Chinese UTF-16 has no
  // zero bytes to give it away). The sample is cut on an even offset so both readings align.
  const sample = bytes.subarray(0, Math.min(bytes.length, SAMPLE_BYTES) & ~1);
  let best: TextEncodingName = 'gb18030';
  let bestScore = plausibleShare(decodeWith('gb18030', sample));
  if (bytes.length % 2 === 0) {
    for (const enc of ['utf-16le', 'utf-16be'] as const) {
      const score = plausibleShare(decodeWith(enc, sample));
      if (score > bestScore + 0.1) {
        best = enc;
        bestScore = score;
      }
    }
  }
  return { text: decodeWith(best, bytes), encoding: best };
}

/** The text of a file's bytes (UTF-8, UTF-16 with or without a mark, else GB18030); a mark is dropped. */
export function decodeText(bytes: Uint8Array): string {
  return decodeTextDetailed(bytes).text;
}
