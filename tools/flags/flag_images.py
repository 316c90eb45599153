#!/usr/bin/env python3
"""Writes the settings form's "ImageFlag" list: one small picture per
language flag code the menus and the language combos look up.

The pictures are plain 16 x 12 tricolours whose colours follow from the
code, drawn by this script; artwork can replace them entry by entry.

  tools/flags/flag_images.py player/app/fmx/UnitSetup.fmx
"""

import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fmx_image_list  # noqa: E402

# The flag codes of the track-language table, the user-interface language
# codes (without a region), the two region flags, and the form's own names.
CODES = """
za in az by bd ba ca zh et ph fo ie ge kk kh la lt lv mk mn my mt mm np lk
sq tz te tj ua pk uz hk hy is
pl en ar bg cs hr da nl es fi fr de el he hi hu id it ja ko no fa pt ro ru
sr sk sl sv th tr vi
pb tw xx TZ
""".split()

PALETTE = [
    (200, 16, 46), (255, 255, 255), (0, 56, 147), (0, 122, 61), (255, 205, 0),
    (0, 0, 0), (230, 120, 20), (110, 170, 220), (120, 20, 60), (40, 40, 120),
]
WIDTH, HEIGHT = 16, 12


def flag(code):
    digest = hashlib.md5(code.lower().encode()).digest()
    colours = []
    for byte in digest:
        colour = PALETTE[byte % len(PALETTE)]
        if not colours or colours[-1] != colour:
            colours.append(colour)
        if len(colours) == 3:
            break
    vertical = digest[-1] & 1
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            band = (x * 3) // WIDTH if vertical else (y * 3) // HEIGHT
            row.extend(colours[band] + (255,))
        pixels.append(row)
    return fmx_image_list.png(WIDTH, HEIGHT, pixels)


def entries(indent):
    return fmx_image_list.items(((code, flag(code)) for code in CODES), WIDTH, HEIGHT, indent)


def main(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    match = re.search(r"( *)object ImageFlag: TImageList\n( *)Source = <\n.*?end>\n", text, re.S)
    if match is None:
        sys.exit("no ImageFlag list in " + path)
    indent = len(match.group(2))
    block = (f"{match.group(1)}object ImageFlag: TImageList\n{match.group(2)}Source = <\n"
             + entries(indent + 2)[:-3] + "end>\n")
    text = text[:match.start()] + block + text[match.end():]
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
