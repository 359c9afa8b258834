#!/usr/bin/python3
"""Builds resources/fonts/SSStandard.ttf, the program's icon font "SS Standard".

The glyphs are taken from the Material Icons font of Debian's fonts-material-design-icons-iconfont
(Apache License 2.0) and placed behind the code points and ligature words the custom button, the
drop-down caret and the account menu use. Needs python3-fonttools; run it by hand after changing
the table below and commit the result (the build itself never runs it).

    /usr/bin/python3 platform/fonts/tools/make-icon-font.py [source.ttf] [out.ttf]
"""
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
OUT = "resources/fonts/SSStandard.ttf"

# Our glyph name -> the source's ligature word naming the icon.
ICONS = {
    "icon_star": "star",                # U+EB01
    "icon_edit": "edit",                # U+270E
    "icon_note": "description",         # U+1F4DD
    "icon_check": "check",              # U+2713
    "icon_link": "link",                # U+1F517
    "icon_user": "person",              # U+1F464
    "icon_upload": "cloud_upload",      # U+E202
    "icon_download": "file_download",   # U+F501
    "icon_export": "file_upload",       # U+F500
    "icon_share": "share",              # U+EE00
    "icon_delete": "delete",            # U+2421
    "icon_settings": "settings",        # U+E100
    "icon_add": "add",                  # "+"
    "icon_pause": "pause",              # "pause"
    "icon_play": "play_arrow",          # "play"
    "icon_dropdown": "arrow_drop_down", # "dropdown"
}

CODEPOINTS = {
    0xEB01: "icon_star",
    0x270E: "icon_edit",
    0x1F4DD: "icon_note",
    0x2713: "icon_check",
    0x1F517: "icon_link",
    0x1F464: "icon_user",
    0xE202: "icon_upload",
    0xF501: "icon_download",
    0xF500: "icon_export",
    0xEE00: "icon_share",
    0x2421: "icon_delete",
    0xE100: "icon_settings",
    ord("+"): "icon_add",
}

# Glyphs drawn larger than in the source, about their own centre (the source's caret is tiny).
SCALE = {"icon_dropdown": 1.8}

LIGATURES = {"play": "icon_play", "pause": "icon_pause", "dropdown": "icon_dropdown"}


def ligature_map(font):
    cmap = font.getBestCmap()
    by_glyph = {glyph: chr(code) for code, glyph in cmap.items()}
    words = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            for first, ligs in getattr(sub, "ligatures", {}).items():
                for lig in ligs:
                    parts = [first] + list(lig.Component)
                    if all(p in by_glyph for p in parts):
                        words["".join(by_glyph[p] for p in parts)] = lig.LigGlyph
    return words


def main():
    source_path = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out_path = sys.argv[2] if len(sys.argv) > 2 else OUT
    src = TTFont(source_path)
    words = ligature_map(src)
    glyph_set = src.getGlyphSet()
    upm = src["head"].unitsPerEm

    letters = sorted({c for word in LIGATURES for c in word})
    order = [".notdef", "space"] + list(ICONS) + [f"letter_{c}" for c in letters]
    glyphs, metrics = {}, {}
    empty = TTGlyphPen(None).glyph()
    glyphs[".notdef"] = empty
    glyphs["space"] = empty
    metrics[".notdef"] = (upm, 0)
    metrics["space"] = (upm // 4, 0)
    for name, word in ICONS.items():
        pen = TTGlyphPen(glyph_set)
        scale = SCALE.get(name, 1.0)
        if scale != 1.0:
            bounds = BoundsPen(glyph_set)
            glyph_set[words[word]].draw(bounds)
            x0, y0, x1, y1 = bounds.bounds
            cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
            glyph_set[words[word]].draw(
                TransformPen(pen, (scale, 0, 0, scale, cx - scale * cx, cy - scale * cy)))
        else:
            glyph_set[words[word]].draw(pen)
        advance = src["hmtx"][words[word]][0]
        glyph = pen.glyph()
        glyph.recalcBounds(None)
        metrics[name] = (advance, glyph.xMin)  # the side bearing must match the outline's left edge
        glyphs[name] = glyph
    for c in letters:
        # Letters exist only so the ligature words shape inside this font; alone they draw nothing.
        glyphs[f"letter_{c}"] = empty
        metrics[f"letter_{c}"] = (0, 0)

    cmap = dict(CODEPOINTS)
    cmap[ord(" ")] = "space"
    for c in letters:
        cmap[ord(c)] = f"letter_{c}"

    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    ascent = src["hhea"].ascent
    descent = src["hhea"].descent
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({
        "familyName": "SS Standard",
        "styleName": "Regular",
        "uniqueFontIdentifier": "SS Standard Regular; korva-capture icon font",
        "fullName": "SS Standard",
        "psName": "SSStandard-Regular",
        "version": "Version 1.000",
        "copyright": "Glyphs: Copyright Material Design Authors. Licensed under the Apache License, Version 2.0.",
        "licenseDescription": "Licensed under the Apache License, Version 2.0",
        "licenseInfoURL": "http://www.apache.org/licenses/LICENSE-2.0",
    })
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=ascent,
                usWinDescent=abs(descent))
    fb.setupPost()
    rules = "\n".join(
        f"  sub {' '.join('letter_' + c for c in word)} by {glyph};" for word, glyph in LIGATURES.items())
    addOpenTypeFeaturesFromString(fb.font, f"feature liga {{\n{rules}\n}} liga;\n"
                                           f"feature rlig {{\n{rules}\n}} rlig;\n")
    fb.save(out_path)


if __name__ == "__main__":
    main()
