/**
 * A TrueType subsetter for the PDF font. Glyph ids stay as they are: the glyphs a document uses
 * (with the parts of composite glyphs) keep their outlines and advance widths, every other glyph
 * becomes empty, and the character map lists only the document's characters. The result is a
 * small, valid font that any PDF reader draws; only the tables a PDF needs are kept.
 */

interface Table { offset: number; length: number }

const KEPT_TABLES = ['OS/2', 'cmap', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'name', 'post'];

export class TrueTypeFont {
  readonly bytes: Uint8Array;
  private readonly view: DataView;
  private readonly tables = new Map<string, Table>();
  readonly numGlyphs: number;
  private readonly longLoca: boolean;
  private readonly numberOfHMetrics: number;
  private readonly cmap: Map<number, number>;

  constructor(bytes: Uint8Array) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const version = this.view.getUint32(0);
    if (version !== 0x00010000 && version !== 0x74727565) throw new Error('PDF 字体不是 TrueType 字体');
    const count = this.view.getUint16(4);
    for (let i = 0; i < count; i += 1) {
      const rec = 12 + i * 16;
      const tag = String.fromCharCode(...bytes.subarray(rec, rec + 4));
      this.tables.set(tag, { offset: this.view.getUint32(rec + 8), length: this.view.getUint32(rec + 12) });
    }
    for (const tag of ['head', 'maxp', 'hhea', 'hmtx', 'loca', 'glyf', 'cmap']) {
      if (!this.tables.has(tag)) throw new Error(`PDF 字体缺少 ${tag} 表`);
    }
    this.numGlyphs = this.view.getUint16(this.table('maxp').offset + 4);
    this.longLoca = this.view.getInt16(this.table('head').offset + 50) === 1;
    this.numberOfHMetrics = this.view.getUint16(this.table('hhea').offset + 34);
    this.cmap = this.readCmap();
  }

  private table(tag: string): Table {
    return this.tables.get(tag)!;
  }

  /** The glyph of a code point (0 when the font has none). */
  glyphOf(codePoint: number): number {
    return this.cmap.get(codePoint) ?? 0;
  }

  private readCmap(): Map<number, number> {
    const { offset } = this.table('cmap');
    const v = this.view;
    const count = v.getUint16(offset + 2);
    let best = -1;
    let bestRank = -1;
    for (let i = 0; i < count; i += 1) {
      const rec = offset + 4 + i * 8;
      const platform = v.getUint16(rec);
      const encoding = v.getUint16(rec + 2);
      const sub = offset + v.getUint32(rec + 4);
      const format = v.getUint16(sub);
      const rank = format === 12 && (platform === 3 || platform === 0) ? 2 : format === 4 && (platform === 3 || platform === 0) && encoding <= 4 ? 1 : -1;
      if (rank > bestRank) {
        best = sub;
        bestRank = rank;
      }
    }
    if (best < 0) throw new Error('PDF 字体没有可用的字符映射');
    const map = new Map<number, number>();
    if (v.getUint16(best) === 12) {
      const groups = v.getUint32(best + 12);
      for (let g = 0; g < groups; g += 1) {
        const at = best + 16 + g * 12;
        const start = v.getUint32(at);
        const end = v.getUint32(at + 4);
        const glyph = v.getUint32(at + 8);
        for (let c = start; c <= end && c <= 0x10ffff; c += 1) map.set(c, glyph + (c - start));
      }
      return map;
    }
    const segX2 = v.getUint16(best + 6);
    const ends = best + 14;
    const starts = ends + segX2 + 2;
    const deltas = starts + segX2;
    const rangeOffsets = deltas + segX2;
    for (let s = 0; s < segX2; s += 2) {
      const end = v.getUint16(ends + s);
      const start = v.getUint16(starts + s);
      const delta = v.getInt16(deltas + s);
      const ro = v.getUint16(rangeOffsets + s);
      for (let c = start; c <= end && c !== 0xffff; c += 1) {
        let glyph: number;
        if (ro === 0) glyph = (c + delta) & 0xffff;
        else {
          const g = v.getUint16(rangeOffsets + s + ro + (c - start) * 2);
          glyph = g === 0 ? 0 : (g + delta) & 0xffff;
        }
        if (glyph) map.set(c, glyph);
      }
    }
    return map;
  }

  private glyphRange(gid: number): [number, number] {
    const loca = this.table('loca').offset;
    const glyf = this.table('glyf').offset;
    const at = (i: number) => (this.longLoca ? this.view.getUint32(loca + i * 4) : this.view.getUint16(loca + i * 2) * 2);
    return [glyf + at(gid), glyf + at(gid + 1)];
  }

  /** The glyph ids of composite glyph `gid`'s parts. */
  private components(gid: number): number[] {
    const [start, end] = this.glyphRange(gid);
    if (end - start < 10 || this.view.getInt16(start) >= 0) return [];
    const out: number[] = [];
    let p = start + 10;
    for (;;) {
      const flags = this.view.getUint16(p);
      out.push(this.view.getUint16(p + 2));
      p += 4 + (flags & 0x0001 ? 4 : 2);
      if (flags & 0x0008) p += 2;
      else if (flags & 0x0040) p += 4;
      else if (flags & 0x0080) p += 8;
      if (!(flags & 0x0020)) break;
    }
    return out;
  }

  /** A font holding the glyphs of `text`'s characters (see the file comment). */
  subset(text: string): Uint8Array {
    const codes = new Map<number, number>();
    for (const ch of text) {
      const cp = ch.codePointAt(0)!;
      const gid = this.glyphOf(cp);
      if (gid) codes.set(cp, gid);
    }
    const keep = new Set<number>([0]);
    const pending = [...codes.values()];
    while (pending.length) {
      const gid = pending.pop()!;
      if (gid >= this.numGlyphs || keep.has(gid)) continue;
      keep.add(gid);
      pending.push(...this.components(gid));
    }

    // glyf and loca (long offsets)
    const order = [...keep].sort((a, b) => a - b);
    let glyfSize = 0;
    for (const gid of order) {
      const [s, e] = this.glyphRange(gid);
      glyfSize += (e - s + 3) & ~3;
    }
    const glyf = new Uint8Array(Math.max(glyfSize, 4));
    const loca = new DataView(new ArrayBuffer((this.numGlyphs + 1) * 4));
    let pos = 0;
    let next = 0;
    for (let gid = 0; gid < this.numGlyphs; gid += 1) {
      loca.setUint32(gid * 4, pos);
      if (gid === order[next]) {
        next += 1;
        const [s, e] = this.glyphRange(gid);
        glyf.set(this.bytes.subarray(s, e), pos);
        pos += (e - s + 3) & ~3;
      }
    }
    loca.setUint32(this.numGlyphs * 4, pos);

    // hmtx: advance widths and side bearings of kept glyphs only
    const hmtxIn = this.table('hmtx').offset;
    const hmtx = new DataView(new ArrayBuffer(this.numberOfHMetrics * 4 + (this.numGlyphs - this.numberOfHMetrics) * 2));
    for (const gid of order) {
      if (gid < this.numberOfHMetrics) hmtx.setUint32(gid * 4, this.view.getUint32(hmtxIn + gid * 4));
      else hmtx.setInt16(this.numberOfHMetrics * 4 + (gid - this.numberOfHMetrics) * 2,
        this.view.getInt16(hmtxIn + this.numberOfHMetrics * 4 + (gid - this.numberOfHMetrics) * 2));
    }
    // a glyph past the long metrics takes the last long advance: keep that advance
    if (order.some((g) => g >= this.numberOfHMetrics)) {
      const last = this.numberOfHMetrics - 1;
      hmtx.setUint16(last * 4, this.view.getUint16(hmtxIn + last * 4));
    }

    const head = this.bytes.slice(this.table('head').offset, this.table('head').offset + this.table('head').length);
    new DataView(head.buffer).setInt16(50, 1);
    new DataView(head.buffer).setUint32(8, 0);

    const out = new Map<string, Uint8Array>();
    for (const tag of KEPT_TABLES) {
      const t = this.tables.get(tag);
      if (t) out.set(tag, this.bytes.subarray(t.offset, t.offset + t.length));
    }
    out.set('head', head);
    out.set('glyf', glyf.subarray(0, Math.max(pos, 4)));
    out.set('loca', new Uint8Array(loca.buffer));
    out.set('hmtx', new Uint8Array(hmtx.buffer));
    out.set('cmap', cmap12(codes));
    return assemble(out);
  }
}

/** A character map (format 12, Windows Unicode full repertoire) of the given characters. */
function cmap12(codes: Map<number, number>): Uint8Array {
  const sorted = [...codes].sort((a, b) => a[0] - b[0]);
  const groups: [number, number, number][] = [];
  for (const [cp, gid] of sorted) {
    const last = groups[groups.length - 1];
    if (last && cp === last[1] + 1 && gid === last[2] + (cp - last[0])) last[1] = cp;
    else groups.push([cp, cp, gid]);
  }
  const size = 12 + 16 + groups.length * 12;
  const v = new DataView(new ArrayBuffer(size));
  v.setUint16(0, 0);
  v.setUint16(2, 1);
  v.setUint16(4, 3);
  v.setUint16(6, 10);
  v.setUint32(8, 12);
  v.setUint16(12, 12);
  v.setUint32(16, 16 + groups.length * 12);
  v.setUint32(24, groups.length);
  groups.forEach(([s, e, g], i) => {
    v.setUint32(28 + i * 12, s);
    v.setUint32(32 + i * 12, e);
    v.setUint32(36 + i * 12, g);
  });
  return new Uint8Array(v.buffer);
}

function checksum(data: Uint8Array): number {
  let sum = 0;
  const padded = data.length % 4 ? new Uint8Array((data.length + 3) & ~3) : data;
  if (padded !== data) padded.set(data);
  const v = new DataView(padded.buffer, padded.byteOffset, padded.byteLength);
  for (let i = 0; i < padded.length; i += 4) sum = (sum + v.getUint32(i)) >>> 0;
  return sum;
}

/** A font file of the given tables, sorted by tag, each on a four-byte boundary. */
function assemble(tables: Map<string, Uint8Array>): Uint8Array {
  const tags = [...tables.keys()].sort();
  const headerSize = 12 + tags.length * 16;
  let size = headerSize;
  for (const tag of tags) size += (tables.get(tag)!.length + 3) & ~3;
  const out = new Uint8Array(size);
  const v = new DataView(out.buffer);
  const n = tags.length;
  const pow = 2 ** Math.floor(Math.log2(n));
  v.setUint32(0, 0x00010000);
  v.setUint16(4, n);
  v.setUint16(6, pow * 16);
  v.setUint16(8, Math.log2(pow));
  v.setUint16(10, n * 16 - pow * 16);
  let offset = headerSize;
  let headOffset = 0;
  tags.forEach((tag, i) => {
    const data = tables.get(tag)!;
    const rec = 12 + i * 16;
    for (let k = 0; k < 4; k += 1) out[rec + k] = tag.charCodeAt(k);
    v.setUint32(rec + 4, checksum(data));
    v.setUint32(rec + 8, offset);
    v.setUint32(rec + 12, data.length);
    out.set(data, offset);
    if (tag === 'head') headOffset = offset;
    offset += (data.length + 3) & ~3;
  });
  v.setUint32(headOffset + 8, (0xb1b0afba - checksum(out)) >>> 0);
  return out;
}
