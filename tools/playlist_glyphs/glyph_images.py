#!/usr/bin/env python3
"""Writes the main form's "PlaylistGlyphs" list: the pictures the list
panel's glyph column draws for its codes, by position in the list:
0 the way back, 1 a list, 2 none, 3 a radio station.

The pictures are plain 16 x 16 light-grey line drawings made by this
script; artwork can replace them entry by entry.

  tools/playlist_glyphs/glyph_images.py player/app/fmx/UnitMain.fmx
"""

import re
import struct
import sys
import zlib

SIZE = 16
INK = (224, 224, 224, 255)


def png(pixels):
    rows = b"".join(b"\x00" + bytes(value for pixel in row for value in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def picture(points):
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for x, y in points:
        pixels[y][x] = INK
    return png(pixels)


def box(left, top, right, bottom):
    return {(x, y) for x in range(left, right + 1) for y in range(top, bottom + 1)}


def back():
    # An arrow to the left whose shaft comes down from above on the right.
    points = box(5, 9, 12, 10) | box(11, 3, 12, 10)
    for i in range(4):
        points |= box(2 + i, 9 - i, 2 + i, 10 + i)
    return picture(points)


def list_rows():
    points = set()
    for top in (3, 7, 11):
        points |= box(2, top, 3, top + 1) | box(6, top, 13, top + 1)
    return picture(points)


def station():
    points = box(2, 7, 13, 7) | box(2, 13, 13, 13) | box(2, 7, 2, 13) | box(13, 7, 13, 13)
    points |= box(4, 9, 6, 11) | box(9, 9, 11, 9) | box(9, 11, 11, 11)
    for i in range(6):
        points.add((5 + i, 6 - i))
    return picture(points)


def entries(indent):
    pad = " " * indent
    lines = []
    for name, data in (("back", back()), ("list", list_rows()), ("none", picture(())), ("station", station())):
        text = data.hex().upper()
        lines.append(f"{pad}item")
        lines.append(f"{pad}  MultiResBitmap = <")
        lines.append(f"{pad}    item")
        lines.append(f"{pad}      Width = {SIZE}")
        lines.append(f"{pad}      Height = {SIZE}")
        lines.append(f"{pad}      PNG = {{")
        for start in range(0, len(text), 64):
            lines.append(f"{pad}        {text[start:start + 64]}" + ("}" if start + 64 >= len(text) else ""))
        lines.append(f"{pad}    end>")
        lines.append(f"{pad}  Name = '{name}'")
        lines.append(f"{pad}end")
    return "\n".join(lines)


def main(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    block = "  object PlaylistGlyphs: TImageList\n    Source = <\n" + entries(6) + ">\n  end\n"
    match = re.search(r"  object PlaylistGlyphs: TImageList\n.*?\n  end\n", text, re.S)
    if match is not None:
        text = text[:match.start()] + block + text[match.end():]
    else:
        last = text.rstrip("\n").rfind("\nend")
        if last < 0:
            sys.exit("no form object in " + path)
        text = text[:last + 1] + block + text[last + 1:]
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
