#!/usr/bin/env python3
"""Draws the updater's icon: a blue rounded square with a white arrow
pointing down onto a bar, in 32-bit colour at 16, 24, 32, 48, 64, 72, 96
and 128 pixels.

    gen_icon.py --out FILE.ico [--png128 FILE.png]

Only the standard library is used and the output is deterministic.
"""

import argparse
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
SAMPLES = 4  # per axis, for smooth edges

TOP = (0x3C, 0x8C, 0xDC)
BOTTOM = (0x1E, 0x5A, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y):
    """Unit coordinates (0..1); corner radius 0.2, margin 0.03."""
    m, r = 0.03, 0.2
    lo, hi = m + r, 1 - m - r
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and m <= x <= 1 - m and m <= y <= 1 - m


def inside_arrow(x, y):
    # Shaft, head and the bar beneath.
    if 0.42 <= x <= 0.58 and 0.18 <= y <= 0.52:
        return True
    if 0.50 <= y <= 0.70:
        half = (0.70 - y) * 1.1
        if abs(x - 0.5) <= half:
            return True
    return 0.24 <= x <= 0.76 and 0.76 <= y <= 0.84


def pixel(size, px, py):
    covered = arrow = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y):
                covered += 1
                if inside_arrow(x, y):
                    arrow += 1
    total = SAMPLES * SAMPLES
    if covered == 0:
        return (0, 0, 0, 0)
    t = py / max(size - 1, 1)
    base = tuple(round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3))
    w = arrow / covered
    rgb = tuple(round(base[i] * (1 - w) + WHITE[i] * w) for i in range(3))
    return rgb + (round(255 * covered / total),)


def draw(size):
    return [[pixel(size, x, y) for x in range(size)] for y in range(size)]


def dib(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # the alpha channel decides
    return header + bytes(colour) + mask


def png(size, rows):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--png128")
    args = parser.parse_args()
    images = {size: draw(size) for size in SIZES}
    entries = [dib(size, images[size]) for size in SIZES]
    offset = 6 + 16 * len(SIZES)
    out = bytearray(struct.pack("<HHH", 0, 1, len(SIZES)))
    for size, data in zip(SIZES, entries):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    with open(args.out, "wb") as f:
        f.write(out)
    if args.png128:
        with open(args.png128, "wb") as f:
            f.write(png(128, images[128]))


if __name__ == "__main__":
    main()
