#!/usr/bin/env python3
"""Writes the main form's "PlaylistGlyphs" list: the pictures the list
panel's glyph column draws for its codes, by position in the list:
0 the way back, 1 a list, 2 none, 3 a radio station.

The pictures are plain 16 x 16 light-grey line drawings made by this
script; artwork can replace them entry by entry.

  tools/playlist_glyphs/glyph_images.py player/app/fmx/UnitMain.fmx
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fmx_image_list  # noqa: E402

SIZE = 16
INK = (224, 224, 224, 255)


def picture(points):
    pixels = [[0, 0, 0, 0] * SIZE for _ in range(SIZE)]
    for x, y in points:
        pixels[y][x * 4:x * 4 + 4] = INK
    return fmx_image_list.png(SIZE, SIZE, pixels)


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
    pictures = (("back", back()), ("list", list_rows()), ("none", picture(())), ("station", station()))
    return fmx_image_list.items(pictures, SIZE, SIZE, indent)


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
