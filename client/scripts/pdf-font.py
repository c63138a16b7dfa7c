#!/usr/bin/python3
"""Builds the PDF chapter font (Noto Sans SC Regular) from the system's Noto CJK collection.

Writes static/assets/fonts/NotoSansSC-Regular.ttf and its licence OFL.txt (generated files, not
kept in version control); does nothing when both are newer than the collection. The face is
taken from the collection with its metrics and names, and its cubic outlines are converted to
TrueType outlines: the page cuts a per-document subset out of a TrueType font (see
src/features/tools/mirror/ttf-subset.ts). The conversion takes a minute or two, once.
"""
import os
import sys

COLLECTION = os.environ.get('VELLAM_NOTO_CJK_TTC', '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc')
COPYRIGHT = os.environ.get('VELLAM_NOTO_CJK_COPYRIGHT', '/usr/share/doc/fonts-noto-cjk/copyright')
FACE = 'Noto Sans CJK SC'


def to_truetype(font) -> None:
    """Replaces the CFF outlines by quadratic TrueType outlines (same glyph order and ids)."""
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import newTable

    order = font.getGlyphOrder()
    glyphs = font.getGlyphSet()
    glyf = newTable('glyf')
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyphs)
        glyphs[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyf[name] = pen.glyph()
    font['glyf'] = glyf
    font['loca'] = newTable('loca')
    maxp = font['maxp']
    maxp.tableVersion = 0x00010000
    for field in ('maxZones', 'maxTwilightPoints', 'maxStorage', 'maxFunctionDefs', 'maxInstructionDefs',
                  'maxStackElements', 'maxSizeOfInstructions', 'maxComponentElements'):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font['post'].formatType = 3.0
    for tag in ('CFF ', 'VORG'):
        if tag in font:
            del font[tag]
    font.sfntVersion = '\x00\x01\x00\x00'


def main() -> int:
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'static', 'assets', 'fonts')
    font_out = os.path.join(out_dir, 'NotoSansSC-Regular.ttf')
    licence_out = os.path.join(out_dir, 'OFL.txt')
    if not os.path.exists(COLLECTION):
        print(f'pdf-font: {COLLECTION} is missing (install fonts-noto-cjk)', file=sys.stderr)
        return 1
    newest = os.path.getmtime(COLLECTION)
    if all(os.path.exists(p) and os.path.getmtime(p) >= newest for p in (font_out, licence_out)):
        return 0
    from fontTools.ttLib import TTCollection

    os.makedirs(out_dir, exist_ok=True)
    collection = TTCollection(COLLECTION)
    face = next((f for f in collection.fonts if f['name'].getDebugName(1) == FACE
                 and f['name'].getDebugName(2) == 'Regular'), None)
    if face is None:
        print(f'pdf-font: no "{FACE}" face in {COLLECTION}', file=sys.stderr)
        return 1
    to_truetype(face)
    tmp = font_out + '.part'
    face.save(tmp)
    os.replace(tmp, font_out)
    with open(COPYRIGHT, encoding='utf-8') as src:
        notice = src.read()
    with open(licence_out, 'w', encoding='utf-8') as dst:
        dst.write('Noto Sans SC Regular (from Noto Sans CJK), SIL Open Font License 1.1.\n\n')
        dst.write(notice)
    return 0


if __name__ == '__main__':
    sys.exit(main())
